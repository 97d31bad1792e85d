/*
 * Checks the conversion between UTF-16 text and single-byte Windows-1252 text. ToAnsi maps each
 * character to its byte in the page or to '?', and FromAnsi maps every byte back to one character.
 * The tables pair wide and ansi strings, and a round trip over all 256 bytes must give back the
 * bytes it started with.
 */
#include "platform/sys/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::u16string wide;
  std::string ansi;
};

TEST(CodePage, ToAnsiUsesWindows1252AndQuestionMarksForTheRest) {
  const Case cases[] = {
      {u"", ""},
      {u"C:\\Music\\song.mp3", "C:\\Music\\song.mp3"},
      {u"caf\u00e9", "caf\xe9"},
      {u"\u20ac5",
       "\x80"
       "5"},
      {u"\u0152\u0178\u2122", "\x8c\x9f\x99"},
      {u"\u00ff", "\xff"},
      {u"\u97f3\u4e50.mp3", "??.mp3"},  // CJK
      {u"\uff3c", "?"},                 // full-width backslash: no look-alike
      {u"\u0100", "?"},                 // not Latin-1, not in the page
      {u"\U0001F3B5x", "?x"},           // a surrogate pair is one character
      {u"\xd800x", "?x"},               // lone surrogate
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::ToAnsi(c.wide), c.ansi) << c.ansi;
}

TEST(CodePage, FromAnsiMapsEveryByte) {
  const Case cases[] = {
      {u"", ""},
      {u"caf\u00e9", "caf\xe9"},
      {u"\u20ac", "\x80"},
      {u"\u2014\u0161", "\x97\x9a"},
      {u"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d"},  // undefined: C1 controls
  };
  for (const auto& c : cases) EXPECT_EQ(sys::FromAnsi(c.ansi), c.wide) << c.ansi;
}

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = sys::FromAnsi(all);
  // Every byte yields exactly one UTF-16 unit, even those the page leaves undefined. So the wide
  // string has 256 units and converting it back restores each byte.
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(sys::ToAnsi(wide), all);
}

}  // namespace
