#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/str_to_int.h"

namespace platform {
namespace {

class CodePageTest : public testing::Test {
 protected:
  ~CodePageTest() override { SetSystemCodePage(TCodePage::cpUtf8); }
};

TEST_F(CodePageTest, Utf8ModeKeepsValidUtf8AndReadsStrayBytesAsWindows1252) {
  SetSystemCodePage(TCodePage::cpUtf8);
  EXPECT_EQ(AnsiToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8("caf\xE9"), "caf\xC3\xA9");           // ISO-8859-1 e acute
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");             // Windows-1252 euro sign
  EXPECT_EQ(AnsiToUtf8("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");  // a 4-byte character stays
  EXPECT_EQ(AnsiToWide("\xF0\x9F\x8E\xB5"), (std::u16string{0xD83C, 0xDFB5}));
  EXPECT_EQ(WideToAnsi(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(WideToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");  // an unpaired surrogate
}

TEST_F(CodePageTest, SingleBytePagesRoundTripTheirCharacters) {
  for (TCodePage page : {TCodePage::cpWindows1251, TCodePage::cpWindows1252}) {
    SetSystemCodePage(page);
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
  }
  SetSystemCodePage(TCodePage::cpWindows1251);
  EXPECT_EQ(AnsiToUtf8("\xC0\xFF\xA8"), "\xD0\x90\xD1\x8F\xD0\x81");  // A, ya, Yo
  EXPECT_EQ(WideToAnsi(u"\u4e2d"), "?");
}

TEST(CodePageFromLocaleNameTest, RecognisesTheSupportedCharacterSets) {
  EXPECT_EQ(CodePageFromLocaleName("ru_RU.CP1251"), TCodePage::cpWindows1251);
  EXPECT_EQ(CodePageFromLocaleName("de_DE.ISO-8859-1@euro"), TCodePage::cpWindows1252);
  EXPECT_EQ(CodePageFromLocaleName("en_US.UTF-8"), TCodePage::cpUtf8);
  EXPECT_EQ(CodePageFromLocaleName("C"), TCodePage::cpUtf8);
  EXPECT_EQ(CodePageFromLocaleName("POSIX.ANSI_X3.4-1968"), TCodePage::cpUtf8);
}

TEST(StrToIntTest, StrictConversionTakesPlainDecimalsInRange) {
  EXPECT_EQ(StrToInt("0"), 0);
  EXPECT_EQ(StrToInt("-1"), -1);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", "2147483648", "3000000000", "12a", " 1", "$1F", "-"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

TEST(StrToIntTest, LenientConversionFallsBackToTheDefault) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  for (const Case& c : {Case{"2004", 2004}, Case{"abc", 0}, Case{" 12", 12}, Case{"$1F", 31}, Case{"x1f", 31},
                        Case{"0X10", 16}, Case{"-1", -1}, Case{"", 0}, Case{"12 ", 0}, Case{"4294967296", 0},
                        Case{"+7", 7}})
    EXPECT_EQ(StrToIntDef(c.text, 0), c.value) << c.text;
}

TEST(DateTimeTest, EncodesAndDecodesDays) {
  TDateTime date = -1;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, date));
  EXPECT_EQ(date, 0);
  ASSERT_TRUE(TryEncodeDate(1, 1, 1, date));
  EXPECT_EQ(date, -693593);
  ASSERT_TRUE(TryEncodeDate(2004, 5, 6, date));
  EXPECT_EQ(date, 38113);
  int y, m, d;
  DecodeDate(date, y, m, d);
  EXPECT_EQ((std::tuple{y, m, d}), (std::tuple{2004, 5, 6}));
  EXPECT_FALSE(TryEncodeDate(2003, 2, 29, date));
  EXPECT_FALSE(TryEncodeDate(2004, 13, 1, date));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, date));
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(7, 8, 9, 0, time));
  int h, mi, s, ms;
  DecodeTime(38113 + time, h, mi, s, ms);
  EXPECT_EQ((std::tuple{h, mi, s, ms}), (std::tuple{7, 8, 9, 0}));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, time));
}

}  // namespace
}  // namespace platform
