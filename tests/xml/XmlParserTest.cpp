/*
 * Tests TXmlParser, a pull scanner. LoadFromBuffer copies the text up to its terminator and
 * StartScan goes back to its start. Each Scan moves to the next part, and once none is left it
 * returns false with the kind None and the name empty. Parts turns a whole scan into one line per
 * part, so tables of documents and expected lines can be compared. The tables cover well-formed
 * markup, lenient input and text cut off inside markup, and a further test scans every prefix of
 * one document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml/XmlParser.h"

namespace {

using xml::TPartType;
using xml::TXmlParser;

// Short labels for the part kinds, used as the first word of each line that Parts builds.
const char* KindName(TPartType t) {
  switch (t) {
    case TPartType::None:
      return "None";
    case TPartType::XmlProlog:
      return "Prolog";
    case TPartType::PI:
      return "PI";
    case TPartType::Comment:
      return "Comment";
    case TPartType::Dtd:
      return "Dtd";
    case TPartType::StartTag:
      return "Start";
    case TPartType::EmptyTag:
      return "Empty";
    case TPartType::EndTag:
      return "End";
    case TPartType::Content:
      return "Text";
    case TPartType::CData:
      return "CData";
  }
  return "?";
}

// One line per part: kind, name, {content} when there is one, [attributes] when there are any.
std::vector<std::string> Parts(const char* doc) {
  TXmlParser p;
  p.LoadFromBuffer(doc);
  p.StartScan();
  std::vector<std::string> out;
  while (p.Scan()) {
    std::string line = KindName(p.CurPartType());
    if (!p.CurName().empty()) line += " " + p.CurName();
    if (!p.CurContent().empty()) line += " {" + p.CurContent() + "}";
    if (p.CurAttr().Count() > 0) {
      line += " [";
      for (size_t i = 0; i < p.CurAttr().Count(); ++i) {
        if (i > 0) line += ";";
        line += p.CurAttr().Item(i).first + "=" + p.CurAttr().Item(i).second;
      }
      line += "]";
    }
    out.push_back(line);
    if (out.size() > 1000) break;  // a scanner that stops moving
  }
  // After Scan returns false, the current kind must be back to None.
  EXPECT_EQ(p.CurPartType(), TPartType::None);
  return out;
}

struct Case {
  const char* what;
  const char* doc;
  std::vector<std::string> parts;
};

TEST(XmlParserTest, PartsOfADocument) {
  // A PI keeps its text, quotes included, as content, while the declaration's text becomes
  // attributes. A Dtd's content runs from DOCTYPE to the ] that closes its internal subset,
  // skipping any ] or > inside a comment or a quoted value. References in text and attribute
  // values are replaced, but an & that starts no known reference stays as written. CDATA keeps its
  // text untouched.
  const Case cases[] = {
      {"declaration",
       "<?xml version=\"1.0\" encoding='gb2312'?>",
       {"Prolog xml [version=1.0;encoding=gb2312]"}},
      {"processing instruction",
       "<?xml-stylesheet href=\"a.css\"?>",
       {"PI xml-stylesheet {href=\"a.css\"}"}},
      {"comment keeps markup as text", "<!-- a <b> & c -->", {"Comment { a <b> & c }"}},
      {"document type with an internal subset",
       "<!DOCTYPE vl [<!ELEMENT vl ANY><!-- ] > --><!ATTLIST vl a CDATA \"]>\">]><vl/>",
       {"Dtd vl {DOCTYPE vl [<!ELEMENT vl ANY><!-- ] > --><!ATTLIST vl a CDATA \"]>\">]}",
        "Empty vl"}},
      {"start, empty and end tags",
       "<a x=\"1\"><b y='2'/></a>",
       {"Start a [x=1]", "Empty b [y=2]", "End a"}},
      {"end tag with space before its close", "<a></a  >", {"Start a", "End a"}},
      {"text with references",
       "<a>x &lt; y &amp; z &gt; &quot;&apos;</a>",
       {"Start a", "Text {x < y & z > \"'}", "End a"}},
      {"cdata keeps references as written", "<![CDATA[<a>&amp;]]>", {"CData {<a>&amp;}"}},
      {"bare & in an address stays",
       "<host value=\"http://a/b.asp?x=1&y=2&amp;z=3&\"/>",
       {"Empty host [value=http://a/b.asp?x=1&y=2&z=3&]"}},
      {"either quote holds the other",
       "<a t=\"it's\" u='say \"hi\"'>",
       {"Start a [t=it's;u=say \"hi\"]"}},
      {"quoted > does not end the tag", "<a t=\"1>2\"/>", {"Empty a [t=1>2]"}},
      {"attribute without value, unquoted values, space around =",
       "<a checked v=3 w = \"4\" u=http://x/y/>",
       {"Empty a [checked=;v=3;w=4;u=http://x/y]"}},
      {"a < that starts no markup is text", "a < b <1> c", {"Text {a < b <1> c}"}},
      {"character references: ASCII only",
       "&#65;&#x42;&#200;&#;&#xZZ;&#x;&verylongnamehere;",
       {"Text {AB&#200;&#;&#xZZ;&#x;&verylongnamehere;}"}},
      {"names with digits, dots, dashes, colons",
       "<v:a-b.c_1 n:m='1'/>",
       {"Empty v:a-b.c_1 [n:m=1]"}},
      {"stray characters between attributes are skipped",
       "<a \"x\" = b='1' / c='2'>",
       {"Start a [b=1;c=2]"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parts(c.doc), c.parts) << c.what;
  }
}

TEST(XmlParserTest, MarkupCutOffByTheEndOfTheTextEndsThere) {
  // Markup cut off by the end of the text still yields its part with whatever was read. A lone <
  // or & becomes text.
  const Case cases[] = {
      {"start tag in an attribute value", "<a x=\"1", {"Start a [x=1]"}},
      {"start tag after its name", "<ver", {"Start ver"}},
      {"start tag after =", "<a x=", {"Start a [x=]"}},
      {"end tag", "</a", {"End a"}},
      {"comment", "<!-- abc", {"Comment { abc}"}},
      {"cdata", "<![CDATA[abc", {"CData {abc}"}},
      {"processing instruction", "<?pi abc", {"PI pi {abc}"}},
      {"declaration", "<?xml version='1", {"Prolog xml [version=1]"}},
      {"document type", "<!DOCTYPE x [ <!ELEMENT", {"Dtd x {DOCTYPE x [ <!ELEMENT}"}},
      {"lone <", "<", {"Text {<}"}},
      {"lone &", "&", {"Text {&}"}},
      {"unclosed reference", "a &amp", {"Text {a &amp}"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parts(c.doc), c.parts) << c.what;
  }
}

TEST(XmlParserTest, ValueOfAnAbsentAttributeIsEmpty) {
  TXmlParser p;
  p.LoadFromBuffer("<ver value=\"12\" other='x'/></ver>");
  p.StartScan();
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurAttr().Value("value"), "12");
  // Lookup is by exact name, so a name that differs only in case counts as absent.
  EXPECT_EQ(p.CurAttr().Value("Value"), "");
  EXPECT_EQ(p.CurAttr().Value("missing"), "");
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurName(), "ver");
  // The end tag carries no attributes, so the lookup that found "12" before now gives empty.
  EXPECT_EQ(p.CurAttr().Value("value"), "");
  EXPECT_FALSE(p.Scan());
  // Past the last part, the name is cleared.
  EXPECT_EQ(p.CurName(), "");
}

TEST(XmlParserTest, LoadTakesACopyUpToTheTerminatorAndStartScanGoesBack) {
  // The embedded NUL ends what is loaded, so <b/> is never seen.
  char buffer[] = "<a/>\0<b/>";
  TXmlParser p;
  p.LoadFromBuffer(buffer);
  // The parser holds its own copy, so changing the buffer after loading does not change the scan.
  buffer[1] = 'z';
  p.StartScan();
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurName(), "a");
  EXPECT_FALSE(p.Scan());
  // StartScan returns to the start, so the same parts come again.
  p.StartScan();
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurName(), "a");

  // A null buffer loads nothing, so the next Scan finds no part.
  p.LoadFromBuffer(nullptr);
  EXPECT_FALSE(p.Scan());
}

// Every prefix of a document that holds each kind of part ends cleanly: under the address
// sanitizer a read past the text would stop the test.
TEST(XmlParserTest, EveryPrefixOfADocumentScansToItsEnd) {
  const std::string doc =
      "<?xml version=\"1.0\"?><?pi data?><!DOCTYPE m [<!ELEMENT m ANY>]><!-- c --><m a='1' b=\"2\">"
      "t &amp; &#65; <![CDATA[x]]><e v=u/></m>";
  for (size_t n = 0; n <= doc.size(); ++n) {
    const std::string prefix = doc.substr(0, n);
    const auto parts = Parts(prefix.c_str());
    // Each part takes at least one character, so a prefix of n characters yields at most n parts.
    // More parts would mean the scanner stopped moving.
    EXPECT_LE(parts.size(), n) << prefix;
  }
}

}  // namespace
