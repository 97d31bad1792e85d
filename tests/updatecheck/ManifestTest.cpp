/*
 * Tests the text helpers behind the update check: lower-casing, the marker test, the value scan,
 * and how version numbers are joined and compared. Each body goes through the same two steps as
 * the check's own read, LowerAsciiLetters and then ToAnsi, before IsManifest and ScanManifest see
 * it. The version cases build the local text with VersionText and pass it to IsNewerVersion.
 * IsNewerVersion raises EConvertError when either side is not an integer in range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sys/CodePage.h"
#include "platform/sys/IntConv.h"
#include "update/Manifest.h"

namespace {

using update::TManifestValues;

// Only A to Z change. Ä, Ö, the dotted capital I, the CJK sign and the characters just next to the
// letter ranges (@, [, ` and {) come back as they were.
TEST(ManifestTest, LowerCasesOnlyTheLettersAToZ) {
  EXPECT_EQ(
      update::LowerAsciiLetters(u"VLMain HTTP://Host/A.ASP?X=1 \u00C4\u00D6 \u0130 \u4E2D Zz@[`{"),
      u"vlmain http://host/a.asp?x=1 \u00C4\u00D6 \u0130 \u4E2D zz@[`{");
}

// values holds the expected ver, newfile, host and murl, in that order.
struct ScanCase {
  const char* what;
  std::u16string body;  // as the server sends it
  bool manifest;
  TManifestValues values;
};

// The marker is the word vlmain anywhere in the lower-cased text, even inside a comment or an
// address, but not when markup splits it. Values come from self-closing tags at any depth and in
// any order. The last tag of a name wins, even a bare one that clears the value. A tag with a
// separate end tag leaves its value empty. Text, comments and CDATA set nothing. Values are
// scanned even when the marker is missing.
TEST(ManifestTest, MarkerAndValuesOfABody) {
  const ScanCase cases[] = {
      {"capitals everywhere",
       u"<?XML version=\"1.0\"?><VLMAIN><VER VALUE=\"1015\"/><NewFile "
       u"Value=\"HTTP://H/Setup.EXE\"/>"
       u"<HOST value='Http://H/Index.ASP'/><MURL value=\"HTTP://H/Music/\"/></VLMAIN>",
       true,
       {"1015", "http://h/setup.exe", "http://h/index.asp", "http://h/music/"}},
      {"any depth and any order",
       u"<a><b><murl value=\"m\"/></b><c><d><host value=\"h\"/></d></c></a><x><ver value=\"5\"/>"
       u"</x><newfile value=\"n\"/><vlmain/>",
       true,
       {"5", "n", "h", "m"}},
      {"separate end tags leave every value empty",
       u"<vlmain><ver value=\"5\"></ver><host value=\"h\"></host><newfile value=\"n\"></newfile>"
       u"<murl value=\"m\">text</murl></vlmain>",
       true,
       {}},
      {"the last tag of a name wins",
       u"<vlmain><host value=\"a\"/><host value=\"b\"/><murl value=\"m\"/><murl/></vlmain>",
       true,
       {"", "", "b", ""}},
      {"marker in a comment",
       u"<!-- vlmain --><r><host value=\"h\"/></r>",
       true,
       {"", "", "h", ""}},
      {"marker inside an address",
       u"<host value=\"http://VLMain.example/\"/>",
       true,
       {"", "", "http://vlmain.example/", ""}},
      {"text, comments and cdata change no value",
       u"<vlmain><host value=\"h\"/>host<!-- <host value=\"x\"/> --><![CDATA[<host value=\"y\"/>]]>"
       u"</vlmain>",
       true,
       {"", "", "h", ""}},
      {"a bare & in an address is kept",
       u"<vlmain><host value=\"http://h/Index.asp?A=1&B=2\"/></vlmain>",
       true,
       {"", "", "http://h/index.asp?a=1&b=2", ""}},
      {"no marker word", u"<manifest><host value=\"h\"/></manifest>", false, {"", "", "h", ""}},
      {"marker split by markup", u"<vl>main</vl>", false, {}},
      {"empty body", u"", false, {}},
  };
  for (const ScanCase& c : cases) {
    // As the check reads it: lower-cased, then in the ANSI code page.
    const std::string text = sys::ToAnsi(update::LowerAsciiLetters(c.body));
    EXPECT_EQ(update::IsManifest(text), c.manifest) << c.what;
    const TManifestValues v = update::ScanManifest(text);
    EXPECT_EQ(v.ver, c.values.ver) << c.what;
    EXPECT_EQ(v.newfile, c.values.newfile) << c.what;
    EXPECT_EQ(v.host, c.values.host) << c.what;
    EXPECT_EQ(v.murl, c.values.murl) << c.what;
  }
}

TEST(ManifestTest, VersionTextJoinsTheFourNumbersInPlainDecimal) {
  EXPECT_EQ(update::VersionText(1, 0, 1, 5), u"1015");
  EXPECT_EQ(update::VersionText(0, 0, 0, 0), u"0000");  // no version resource
  EXPECT_EQ(update::VersionText(1, 10, 0, 1), u"11001");
  EXPECT_EQ(update::VersionText(11, 0, 0, 1), u"11001");
  EXPECT_EQ(update::VersionText(65535, 65535, 65535, 65535), u"65535655356553565535");
}

struct VersionCase {
  const char* what;
  uint16_t local[4];
  std::u16string remote;
  std::optional<bool> newer;  // none: the conversion raises
};

// Both texts are read as integers. A negative remote is compared as unsigned, so "-1" counts as
// 4294967295. "2147483648" and the local "10101001000" are out of range and raise, as do empty and
// dotted texts.
TEST(ManifestTest, RemoteVersionAgainstTheLocalOne) {
  const VersionCase cases[] = {
      {"equal", {1, 0, 1, 5}, u"1015", false},
      {"one greater", {1, 0, 1, 5}, u"1016", true},
      {"one smaller", {1, 0, 1, 5}, u"1014", false},
      {"1.10.0.1 and 11.0.0.1 are equal", {1, 10, 0, 1}, u"11001", false},
      {"11.0.0.1 against 1.10.0.1", {11, 0, 0, 1}, u"11001", false},
      {"no version resource: any positive remote is newer", {0, 0, 0, 0}, u"1", true},
      {"no version resource against 0", {0, 0, 0, 0}, u"0", false},
      {"-1 is 4294967295 unsigned", {65535, 0, 0, 0}, u"-1", true},
      {"any negative beats a positive local", {1, 0, 0, 1}, u"-2147483648", true},
      {"leading zeros: 0101 is 101", {0, 1, 0, 0}, u"0101", true},
      {"leading zeros: 0101 is not 1010", {1, 0, 1, 0}, u"0101", false},
      {"largest remote", {1, 0, 0, 1}, u"2147483647", true},
      {"remote empty", {1, 0, 0, 1}, u"", std::nullopt},
      {"remote not an integer", {1, 0, 0, 1}, u"1.0.1", std::nullopt},
      {"remote out of range", {1, 0, 0, 1}, u"2147483648", std::nullopt},
      {"local out of range", {10, 10, 100, 1000}, u"1", std::nullopt},
  };
  for (const VersionCase& c : cases) {
    const std::u16string local =
        update::VersionText(c.local[0], c.local[1], c.local[2], c.local[3]);
    // An empty newer field marks a case where the conversion is expected to raise instead of
    // giving an answer.
    if (c.newer) {
      EXPECT_EQ(update::IsNewerVersion(local, c.remote), *c.newer) << c.what;
    } else {
      EXPECT_THROW(update::IsNewerVersion(local, c.remote), sys::EConvertError) << c.what;
    }
  }
}

}  // namespace
