// The song list's text pieces: splitting at a delimiter and URL decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/UrlDecode.h"
#include "player/StrFun.h"

namespace {

std::string Shown(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[12];
      snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

TEST(SplitString, Pieces) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> pieces;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a,b", {u"a", u"b"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u",a", {u"", u"a"}},
      {u"a,", {u"a"}},
      {u",", {u""}},
      {u"a,,", {u"a", u""}},
      {u",,", {u"", u""}},
      {u" a , b ", {u" a ", u" b "}},
      // Whole units are compared: a unit whose low byte is "," is no delimiter.
      {u"a\u012Cb", {u"a\u012Cb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitString(c.text, u','), c.pieces) << Shown(c.text);
  EXPECT_EQ(SplitString(u"p|t|1|x", u'|'), (std::vector<std::u16string>{u"p", u"t", u"1", u"x"}));
}

TEST(UrlDecode, Table) {
  struct Case {
    std::u16string text;
    std::u16string decoded;
  };
  const Case cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"%41%62", u"Ab"},
      {u"%4a%4A", u"JJ"},
      {u"a+b", u"a b"},
      {u"a%2Bb", u"a+b"},
      {u"a%2Cb", u"a,b"},
      {u"a%26b", u"a&b"},
      {u"a&b", u"a"},
      {u"&", u""},
      {u"%7C", u"|"},
      // UTF-8 escapes, and a byte that is no UTF-8 read in the ANSI code page (Windows-1252
      // where the tests run).
      {u"%C3%A9", u"\u00E9"},
      {u"%E9", u"\u00E9"},
      {u"%80", u"\u20AC"},
      {u"%E4%B8%AD%E6%96%87", u"\u4E2D\u6587"},
      {u"%F0%9F%8E%B5", u"\U0001F3B5"},
      // One stray byte makes the whole entry ANSI.
      {u"%C3%A9%E9", u"\u00C3\u00A9\u00E9"},
      // Overlong forms, encoded surrogates and lead bytes beyond U+10FFFF are no UTF-8.
      {u"%C0%AF", u"\u00C0\u00AF"},
      {u"%ED%A0%80", u"\u00ED\u00A0\u20AC"},
      {u"%F5%80%80%80", u"\u00F5\u20AC\u20AC\u20AC"},
      {u"%C3", u"\u00C3"},
      // A character above U+00FF counts by its low byte.
      {u"\u4E41", u"A"},
      {u"\u0125"
       u"41",
       u"A"},
      {u"\u4E26x", u"&x"},
      // A "%" without two hexadecimal digits stands for itself.
      {u"%", u"%"},
      {u"%4", u"%4"},
      {u"a%", u"a%"},
      {u"%zz", u"%zz"},
      {u"%4g", u"%4g"},
      {u"%%41", u"%A"},
      {u"100%", u"100%"},
      {u"%00", std::u16string(1, u'\0')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys::UrlDecode(c.text, sys::kCodePageAnsi, true), c.decoded) << Shown(c.text);
}

TEST(UrlDecode, DetectionOffReadsTheCodePage) {
  EXPECT_EQ(sys::UrlDecode(u"%C3%A9", sys::kCodePageAnsi, false), u"\u00C3\u00A9");
  EXPECT_EQ(sys::UrlDecode(u"%C3%A9", sys::kCodePageUtf8, false), u"\u00E9");
}

}  // namespace
