// Answer heads, Content-Length, addresses resolved against another and play-list entries.
#include "platform/bass/dsp/NetText.h"

#include <gtest/gtest.h>

namespace {

using bassdsp::kNoLength;

// Only decimal digits, with blanks around them, up to 2^48 are accepted. 281474976710656 is 2^48
// and is kept, while one more is refused. Signs, inner blanks, trailing letters and an empty
// string all give kNoLength.
TEST(NetText, ContentLengthIsDigitsWithinRange) {
  struct Case {
    const char* text;
    uint64_t value;
  };
  const Case cases[] = {{"0", 0},
                        {"34041", 34041},
                        {" 12 ", 12},
                        {"281474976710656", uint64_t(1) << 48},
                        {"281474976710657", kNoLength},
                        {"18446744073709551615", kNoLength},
                        {"99999999999999999999999", kNoLength},
                        {"-1", kNoLength},
                        {"+5", kNoLength},
                        {"12abc", kNoLength},
                        {"1 2", kNoLength},
                        {"", kNoLength}};
  for (const Case& c : cases) EXPECT_EQ(bassdsp::ParseContentLength(c.text), c.value) << c.text;
}

// Header names match in any case, and a value keeps the colons after its first one. Both CRLF and
// LF line ends are read.
TEST(NetText, AnswerHeads) {
  bassdsp::HttpHead h;
  ASSERT_TRUE(bassdsp::ParseHttpHead(
      "HTTP/1.1 302 Found\r\nlocation: /next.mp3\r\nContent-Type: audio/mpeg\r\n"
      "Content-Length: 500\r\nX-Other: a:b",
      h));
  EXPECT_EQ(h.status, 302);
  EXPECT_EQ(h.location, "/next.mp3");
  EXPECT_EQ(h.contentType, "audio/mpeg");
  EXPECT_EQ(h.contentLength, 500u);

  // An ICY status line is read like an HTTP one. With no Content-Length header, the length is
  // kNoLength.
  ASSERT_TRUE(bassdsp::ParseHttpHead("ICY 200 OK\ncontent-type: audio/mpeg\n", h));
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.contentLength, kNoLength);

  // Two different lengths, or a body in chunks: no length.
  ASSERT_TRUE(
      bassdsp::ParseHttpHead("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6", h));
  EXPECT_EQ(h.contentLength, kNoLength);
  ASSERT_TRUE(bassdsp::ParseHttpHead(
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", h));
  EXPECT_EQ(h.contentLength, kNoLength);

  // These fail for a missing status, one that is not exactly three digits, another protocol, or
  // text that is not a head.
  for (const char* bad : {"", "HTTP/1.0", "HTTP/1.0 20", "HTTP/1.0 2x0 OK", "HTTP/1.0 2000",
                          "SMTP 220 ready", "<html>"})
    EXPECT_FALSE(bassdsp::ParseHttpHead(bad, h)) << bad;
}

// A relative reference joins the base's folder and drops its query. A reference starting with //
// keeps the base's scheme, and an https address is kept as written. A colon after a slash belongs
// to the path, and blanks are trimmed. Windows and UNC paths, other schemes and blank references
// give an empty string.
TEST(NetText, AddressesResolveAgainstTheirBase) {
  const std::string base = "http://radio.example:8000/lists/today.pls?x=1";
  struct Case {
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"song.mp3", "http://radio.example:8000/lists/song.mp3"},
      {"  song.mp3 ", "http://radio.example:8000/lists/song.mp3"},
      {"/live", "http://radio.example:8000/live"},
      {"//other.example/a", "http://other.example/a"},
      {"HTTPS://secure.example/s", "HTTPS://secure.example/s"},
      {"sub/dir:x.mp3", "http://radio.example:8000/lists/sub/dir:x.mp3"},
      {"", ""},
      {"   ", ""},
      {"C:\\music\\a.mp3", ""},
      {"\\\\server\\share\\a.mp3", ""},
      {"ftp://files.example/a.mp3", ""},
      {"file:///etc/passwd", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bassdsp::ResolveAddress(base, c.ref), c.want) << c.ref;
  // A base with no path gets a slash before the name.
  EXPECT_EQ(bassdsp::ResolveAddress("http://host", "a.mp3"), "http://host/a.mp3");
  // A base that is not an address resolves nothing.
  EXPECT_EQ(bassdsp::ResolveAddress("not an address", "a.mp3"), "");
}

// The first PLS File entry with a non-blank value, or the first M3U line that is not a comment, is
// resolved against the list's address. A PLS entry is read even without the [playlist] line. When
// nothing usable is found, the result is an empty string.
TEST(NetText, FirstPlayListEntry) {
  const std::string base = "http://host/lists/radio.pls";
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"pls", "[playlist]\nNumberOfEntries=1\nFile1=http://a/s.mp3\nTitle1=x\n", "http://a/s.mp3"},
      {"no value, then a relative entry", "[playlist]\r\nFile1=\r\nFile2=s.mp3\r\n",
       "http://host/lists/s.mp3"},
      {"blanks around the value", "File1=   s.mp3  \n", "http://host/lists/s.mp3"},
      {"m3u", "#EXTM3U\n#EXTINF:-1,Song\n/live\n", "http://host/live"},
      {"only local paths", "C:\\a.mp3\n\\\\srv\\b.mp3\nfile:///c.mp3\n", ""},
      {"only blanks", "File1=\nFile2=  \n\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bassdsp::FirstPlaylistEntry(c.body, base), c.want) << c.name;
}

}  // namespace
