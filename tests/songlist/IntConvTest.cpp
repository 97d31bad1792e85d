// The platform's integer conversion, as the song ids and the update check's versions use it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sys/IntConv.h"

namespace {

struct Case {
  std::u16string text;
  std::optional<int32_t> value;
};

const Case kCases[] = {
    // Decimal, within the signed 32-bit range.
    {u"0", 0},
    {u"0101", 101},
    {u"42", 42},
    {u"+42", 42},
    {u"-1", -1},
    {u"   7", 7},
    {u"2147483647", 2147483647},
    {u"-2147483648", INT32_MIN},
    {u"000000000002147483647", 2147483647},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999", std::nullopt},
    // Nothing to convert, or something after the digits.
    {u"", std::nullopt},
    {u"   ", std::nullopt},
    {u"+", std::nullopt},
    {u"-", std::nullopt},
    {u"7 ", std::nullopt},
    {u"7a", std::nullopt},
    {u"1.5", std::nullopt},
    {u"- 7", std::nullopt},
    {u"--7", std::nullopt},
    {u"\t7", std::nullopt},
    {u"\uFF17", std::nullopt},  // a full-width digit is no digit
    // Hexadecimal after each prefix, either letter case, as a 32-bit pattern.
    {u"$1F", 31},
    {u"$1f", 31},
    {u"x1F", 31},
    {u"X1F", 31},
    {u"0x10", 16},
    {u"0X10", 16},
    {u"  $10", 16},
    {u"$FFFFFFFF", -1},
    {u"$80000000", INT32_MIN},
    {u"$7FFFFFFF", 2147483647},
    {u"$000000000FF", 255},
    {u"$100000000", std::nullopt},
    {u"$", std::nullopt},
    {u"x", std::nullopt},
    {u"0x", std::nullopt},
    {u"$1G", std::nullopt},
    {u"$1F ", std::nullopt},
    {u"$ 1F", std::nullopt},
    {u"0$1F", std::nullopt},
    // A sign before the prefix applies to the pattern.
    {u"-$1F", -31},
    {u"+$1F", 31},
    {u"-0x10", -16},
    {u"-$FFFFFFFF", 1},
    {u"-$80000000", INT32_MIN},
};

TEST(IntConv, TableOfTexts) {
  for (const Case& c : kCases) {
    const std::string shown(c.text.begin(), c.text.end());
    EXPECT_EQ(sys::TryStrToInt(c.text), c.value) << "text: '" << shown << "'";
    if (c.value) {
      EXPECT_EQ(sys::StrToInt(c.text), *c.value) << shown;
    } else {
      EXPECT_THROW(sys::StrToInt(c.text), sys::EConvertError) << shown;
    }
  }
}

}  // namespace
