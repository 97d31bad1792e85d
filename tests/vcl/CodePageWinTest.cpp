/*
 * Checks the conversion through the system's ANSI code page on Windows. ASCII, empty text and
 * embedded NULs must pass on any page; the Western cases run only where GetACP reports 1252.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/sys/CodePage.h"

namespace {

TEST(CodePageWin, ConvertsThroughTheAnsiCodePage) {
  EXPECT_EQ(sys::ToAnsi(u"C:\\Music\\a.mp3"), "C:\\Music\\a.mp3");
  EXPECT_EQ(sys::FromAnsi("C:\\Music\\a.mp3"), u"C:\\Music\\a.mp3");
  EXPECT_EQ(sys::ToAnsi(u""), "");
  EXPECT_EQ(sys::FromAnsi(""), u"");
  EXPECT_EQ(sys::ToAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePageWin, Western1252) {
  // The test is skipped rather than failed on other pages, since the expected bytes belong to
  // Windows-1252.
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << GetACP();
  EXPECT_EQ(sys::ToAnsi(u"caf\u00e9 \u20ac"), "caf\xe9 \x80");
  EXPECT_EQ(sys::FromAnsi("caf\xe9 \x80"), u"caf\u00e9 \u20ac");
  EXPECT_EQ(sys::ToAnsi(u"\u97f3\u4e50.mp3"), "??.mp3");
  EXPECT_EQ(sys::ToAnsi(u"..\uff3c"), "..?");  // no best fit to a backslash
  EXPECT_EQ(sys::ToAnsi(u"\u0100"), "?");
}

}  // namespace
