#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/console_text.h"
#include "platform/date_time.h"
#include "platform/exceptions.h"
#include "platform/str_to_int.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// ---------------------------------------------------------------- bytes as text

struct BytesCase {
  const char* name;
  std::string bytes;
  TCodePage code_page;
  std::string text;
};

class TextFromBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(TextFromBytesTest, TakesValidUtf8AsItIsAndDecodesAnyOtherStringWholeWithTheCodePage) {
  const BytesCase& c = GetParam();
  EXPECT_EQ(TextFromBytes(c.bytes, c.code_page), c.text);
  // The text is the fixed point: decoding it again changes nothing.
  EXPECT_EQ(TextFromBytes(c.text, TCodePage::cpWindows1251), c.text);
  EXPECT_EQ(TextFromBytes(c.text, TCodePage::cpWindows1252), c.text);
}

constexpr TCodePage k1251 = TCodePage::cpWindows1251;
constexpr TCodePage k1252 = TCodePage::cpWindows1252;

INSTANTIATE_TEST_SUITE_P(
    Strings, TextFromBytesTest,
    testing::Values(
        BytesCase{"Empty", "", k1251, ""}, BytesCase{"Ascii", "Band - Song", k1251, "Band - Song"},
        BytesCase{"Utf8StaysUnderWindows1251", "caf\xC3\xA9", k1251, "caf\xC3\xA9"},
        BytesCase{"FourByteCharacterStays", "\xF0\x9F\x8E\xB5", k1252, "\xF0\x9F\x8E\xB5"},
        BytesCase{"Windows1252Letter", "caf\xE9", k1252, "caf\xC3\xA9"},
        BytesCase{"Windows1252Euro", "\x80", k1252, "\xE2\x82\xAC"},
        BytesCase{"Windows1251Cyrillic", "\xCA\xE8\xED\xEE", k1251, "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"},
        BytesCase{"Windows1251Yo", "\xA8\xB8", k1251, "\xD0\x81\xD1\x91"},
        // "Syomga" in Windows-1251: its first two bytes alone are well-formed
        // UTF-8 (U+0478), the whole string is not, so every byte is a letter.
        BytesCase{"Windows1251PairThatLooksLikeUtf8", "\xD1\xB8\xEC\xE3\xE0", k1251,
                  "\xD0\xA1\xD1\x91\xD0\xBC\xD0\xB3\xD0\xB0"},
        BytesCase{"Utf8MixedWithALatin1Byte", "\xC3\xA9\xE9", k1252, "\xC3\x83\xC2\xA9\xC3\xA9"},
        BytesCase{"OverlongFormIsNotUtf8", "\xC0\xAF", k1252, "\xC3\x80\xC2\xAF"},
        BytesCase{"EncodedSurrogateIsNotUtf8", "\xED\xA0\x80", k1252, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        BytesCase{"CutShortSequenceIsNotUtf8", "\xE2\x82", k1252, "\xC3\xA2\xE2\x80\x9A"},
        BytesCase{"AboveU10FFFFIsNotUtf8", "\xF4\x90\x80\x80", k1252,
                  "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// Sets the program's code page for one test and puts the previous one back.
class CodePageTest : public testing::Test {
 protected:
  ~CodePageTest() override { SetSystemCodePage(saved_); }

 private:
  TCodePage saved_ = SystemCodePage();
};

TEST_F(CodePageTest, PathsAreReadOneNameAtATime) {
  SetSystemCodePage(TCodePage::cpWindows1251);
  EXPECT_EQ(PathToText("/m\xC3\xA9\x64ia/\xCA\xE8\xED\xEE/\xD0\x96.mp3"),
            "/m\xC3\xA9\x64ia/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE/\xD0\x96.mp3");
  EXPECT_EQ(PathToText("E:\\\xCA\\"), "E:\\\xD0\x9A\\");
  EXPECT_EQ(PathToText(""), "");
}

TEST_F(CodePageTest, BytesToUtf16FollowTheSameRule) {
  SetSystemCodePage(TCodePage::cpWindows1251);
  EXPECT_EQ(WideFromBytes("\xCF\xF0"), u"\u041F\u0440");
  EXPECT_EQ(WideFromBytes("\xD0\x9F\xF0\x9F\x8E\xB5"), (std::u16string{0x041F, 0xD83C, 0xDFB5}));
  SetSystemCodePage(TCodePage::cpWindows1252);
  EXPECT_EQ(WideFromBytes("\xCF\xF0"), u"\u00CF\u00F0");
}

TEST(UnicodeTest, ConvertsBetweenUtf8AndUtf16) {
  const std::string utf8 = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5";
  const std::u16string utf16 = {u'a', 0x00E9, 0x65E5, 0xD83C, 0xDFB5};
  EXPECT_EQ(Utf8ToWide(utf8), utf16);
  EXPECT_EQ(WideToUtf8(utf16), utf8);
  EXPECT_EQ(WideToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");            // an unpaired surrogate
  EXPECT_EQ(WideToUtf8(std::u16string{0xDC00, u'a'}), "\xEF\xBF\xBD" "a");  // a low one alone
  EXPECT_EQ(Utf8ToWide("a\xFF\xE2\x82"), (std::u16string{u'a', 0xFFFD, 0xFFFD, 0xFFFD}));
}

// Units stored as bytes in either order give what the same units give as UTF-16.
TEST(UnicodeTest, Utf16BytesInEitherOrderConvertAsTheirUnits) {
  const std::u16string cases[] = {{},
                                  {u'a', 0x00E9, 0x65E5, 0xD83C, 0xDFB5},
                                  {0xD800},
                                  {u'x', 0xD83C},
                                  {0xD83C, u'b', 0xDFB5},
                                  {0xDC00, 0xD800, 0xDC00, 0x0100}};
  for (const std::u16string& units : cases) {
    for (const bool big_endian : {false, true}) {
      std::vector<std::uint8_t> bytes;
      for (const char16_t unit : units) {
        const auto high = static_cast<std::uint8_t>(unit >> 8), low = static_cast<std::uint8_t>(unit & 0xFF);
        bytes.push_back(big_endian ? high : low);
        bytes.push_back(big_endian ? low : high);
      }
      std::string out = "left over";
      Utf16BytesToUtf8(bytes.data(), units.size(), big_endian, out);
      EXPECT_EQ(out, WideToUtf8(units)) << big_endian << " " << units.size();
    }
  }
}

TEST(UnicodeTest, CodePagesGetAQuestionMarkForEachCharacterTheyLack) {
  const std::string text = "Beyonc\xC3\xA9 & \xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5";
  EXPECT_EQ(TextToCodePage(text, TCodePage::cpWindows1251), "Beyonc? & ??d? ?? ?");
  EXPECT_EQ(TextToCodePage(text, TCodePage::cpWindows1252), "Beyonc\xE9 & ?\xF3\x64? ?? ?");
  EXPECT_EQ(TextToCodePage("\xD0\x9A\xD1\x91", TCodePage::cpWindows1251), "\xCA\xB8");
}

TEST(UnicodeTest, EveryByteOfBothCodePagesSurvivesTheRoundTrip) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  for (TCodePage page : {TCodePage::cpWindows1251, TCodePage::cpWindows1252})
    EXPECT_EQ(TextToCodePage(TextFromBytes(all, page), page), all);
}

TEST(CodePageNamesTest, OnlyWindows1251NamesGiveWindows1251) {
  for (const char* name : {"CP1251", "cp1251", "WINDOWS-1251", "windows_1251"})
    EXPECT_EQ(CodePageFromCharsetName(name), TCodePage::cpWindows1251) << name;
  for (const char* name : {"UTF-8", "CP1252", "ISO-8859-1", "ANSI_X3.4-1968", "KOI8-R", ""})
    EXPECT_EQ(CodePageFromCharsetName(name), TCodePage::cpWindows1252) << name;
  EXPECT_EQ(CodePageFromNumber("1251"), TCodePage::cpWindows1251);
  EXPECT_EQ(CodePageFromNumber("1252"), TCodePage::cpWindows1252);
  for (const char* number : {"", "866", "1251x", "01251", "utf8"}) EXPECT_EQ(CodePageFromNumber(number), std::nullopt);
}

struct ConsoleCase {
  const char* name;
  TConsoleEncoding encoding;
  std::string bytes;
};

class EncodeForConsoleTest : public CodePageTest, public testing::WithParamInterface<ConsoleCase> {};

// "Kino Beyonce <Han character>": Cyrillic, Latin-1 and a character neither page holds.
TEST_P(EncodeForConsoleTest, WritesTextInTheConsolesEncoding) {
  SetSystemCodePage(TCodePage::cpWindows1252);
  const std::string text = "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE Beyonc\xC3\xA9 \xE6\x97\xA5";
  EXPECT_EQ(EncodeForConsole(text, GetParam().encoding), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodeForConsoleTest,
    testing::Values(
        ConsoleCase{"Utf8", TConsoleEncoding::ceUtf8,
                    "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE Beyonc\xC3\xA9 \xE6\x97\xA5"},
        ConsoleCase{"Windows1251", TConsoleEncoding::ceWindows1251, "\xCA\xE8\xED\xEE Beyonc? ?"},
        ConsoleCase{"Windows1252", TConsoleEncoding::ceWindows1252, "???? Beyonc\xE9 ?"},
        ConsoleCase{"CodePage866", TConsoleEncoding::ceWindows1251AsCodePage866, "\x8A\xA8\xAD\xAE Beyonc? ?"}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

TEST_F(CodePageTest, ConsoleReadsBytesThatAreNotUtf8InTheCodePage) {
  // An error message naming a file whose name is in Windows-1251.
  SetSystemCodePage(TCodePage::cpWindows1251);
  EXPECT_EQ(EncodeForConsole("\"\xCA.mp3\"", TConsoleEncoding::ceUtf8), "\"\xD0\x9A.mp3\"");
  EXPECT_EQ(EncodeForConsole("\"\xCA.mp3\"", TConsoleEncoding::ceWindows1251), "\"\xCA.mp3\"");
}

TEST_F(CodePageTest, ConsoleShowsControlCharactersEscaped) {
  SetSystemCodePage(TCodePage::cpWindows1252);
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Evil \x1B]0;title\x07.mp3", "Evil \\x1B]0;title\\x07.mp3"},  // sets a terminal's title
      {"a\rb\nc\x01\x1F\x7F", "a\\x0Db\\x0Ac\\x01\\x1F\\x7F"},  // C0 and DEL
      {"tab\tstays", "tab\tstays"},
      {"csi \xC2\x9B" "2J, nel \xC2\x85", "csi \\x9B" "2J, nel \\x85"},  // C1 controls as UTF-8
      {"\xC2\xA0\xC3\xA9 \xD0\x9A \xE2\x82\xAC", "\xC2\xA0\xC3\xA9 \xD0\x9A \xE2\x82\xAC"},  // letters stay
      {"raw \x1B\xE9", "raw \\x1B\xC3\xA9"},  // bytes that are not UTF-8: decoded first, then escaped
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextForConsole(c.text), c.shown) << c.text;
}

// The console's short cut: a text it takes as it is must come out unchanged
// from the whole conversion in every encoding, and any other must not.
TEST_F(CodePageTest, OnlyTextsTheConversionLeavesAloneAreShownAsTheyAre) {
  SetSystemCodePage(TCodePage::cpWindows1251);
  const struct {
    const char* text;
    bool as_is;
  } cases[] = {
      {"", true},
      {"Band - Song.mp3", true},
      {"tab\there \"quoted\" back\\slash ~", true},
      {"/mobile/12345678901234567890 long ASCII name of many words.mp3", true},
      {"esc \x1B", false},
      {"del \x7F", false},
      {"nul \x01", false},
      {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", false},  // UTF-8 Cyrillic
      {"raw \xCA", false},                          // Windows-1251
      {"c1 \xC2\x85", false},
      // Past the first eight bytes, where words of eight are looked at together.
      {"12345678\tafter a tab", true},
      {"a long name, then \x1B", false},
      {"a long name, then DEL \x7F", false},
      {"a long name, then \xD0\x9A", false},
      {"a long name, then \x1F!", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsShownAsIs(c.text), c.as_is) << c.text;
    if (!c.as_is) continue;
    for (const TConsoleEncoding encoding :
         {TConsoleEncoding::ceUtf8, TConsoleEncoding::ceWindows1251, TConsoleEncoding::ceWindows1252,
          TConsoleEncoding::ceWindows1251AsCodePage866})
      EXPECT_EQ(EncodeForConsole(TextForConsole(c.text), encoding), c.text) << c.text;
  }
}

TEST(Utf8CheckTest, FindsABadByteWhereverItStandsInALongText) {
  // Eight bytes are looked at together, the last eight of a text also where
  // they overlap words already looked at: a bad byte (or a good sequence) at
  // each place in and around those words, in texts of lengths that leave every
  // kind of remainder, must be judged as one byte at a time would.
  for (const std::size_t length : {5u, 12u, 15u, 40u}) {
    const std::string ascii(length, 'a');
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::string before = ascii.substr(0, at);
      const std::string after = ascii.substr(at);
      EXPECT_FALSE(IsValidUtf8(before + "\xFF" + after)) << length << " " << at;
      EXPECT_FALSE(IsValidUtf8(before + "\xC3" + after)) << length << " " << at;  // cut short
      EXPECT_TRUE(IsValidUtf8(before + "\xC3\xA9" + after)) << length << " " << at;
      EXPECT_TRUE(IsValidUtf8(before + "\xF0\x9F\x8E\xB5" + after)) << length << " " << at;
      EXPECT_EQ(EscapeControls(before + "\x1B" + after, {}), before + "\\x1B" + after) << length << " " << at;
    }
    EXPECT_TRUE(IsValidUtf8(ascii));
    EXPECT_FALSE(IsValidUtf8(ascii + "\xD0"));
  }
}

TEST(ConsoleEncodingTest, FollowsTheLocalesCharacterSet) {
  EXPECT_EQ(ConsoleEncodingFromCharsetName("UTF-8"), TConsoleEncoding::ceUtf8);
  EXPECT_EQ(ConsoleEncodingFromCharsetName("ANSI_X3.4-1968"), TConsoleEncoding::ceUtf8);
  EXPECT_EQ(ConsoleEncodingFromCharsetName(""), TConsoleEncoding::ceUtf8);
  EXPECT_EQ(ConsoleEncodingFromCharsetName("CP1251"), TConsoleEncoding::ceWindows1251);
  for (const char* name : {"CP1252", "ISO-8859-1", "ISO-8859-15", "windows-1252"})
    EXPECT_EQ(ConsoleEncodingFromCharsetName(name), TConsoleEncoding::ceWindows1252) << name;
}

TEST(ToConsoleTextTest, MovesCyrillicLettersToTheConsoleCodePage) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string mapped = ToConsoleText(all);
  ASSERT_EQ(mapped.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    int expected = byte;
    if (byte >= 0xC0 && byte <= 0xEF) expected = byte - 0x40;
    if (byte >= 0xF0) expected = byte - 0x10;
    EXPECT_EQ(static_cast<unsigned char>(mapped[byte]), expected) << "byte " << byte;
  }
  // Capital A, small ya, and the letters yo stay apart as the console expects.
  EXPECT_EQ(ToConsoleText("\xC0\xFF\xA8\xB8"), "\x80\xEF\xA8\xB8");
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

// The scanner under every UTF-8 reading: the length and value of a well-formed
// sequence, and for any other the maximal subpart (the bytes that begin a
// well-formed sequence before it is cut short), at least one byte.
TEST(Utf8ScannerTest, GivesEachSequenceOrItsMaximalSubpart) {
  struct Case {
    std::string bytes;
    std::size_t length;
    bool valid;
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, true, U'A'},
      {"\xC3\xA9", 2, true, U'\u00E9'},
      {"\xE2\x82\xAC", 3, true, U'\u20AC'},
      {"\xF0\x9F\x8E\xB5", 4, true, U'\U0001F3B5'},
      {"\xF4\x8F\xBF\xBF", 4, true, U'\U0010FFFF'},
      {"\x80", 1, false, 0},                // a stray continuation byte
      {"\xC0\xAF", 1, false, 0},            // C0 and C1 begin only overlong forms
      {"\xF5\x80\x80\x80", 1, false, 0},    // above U+10FFFF
      {"\xE2\x82", 2, false, 0},            // cut short by the end
      {"\xE2\x82" "A", 2, false, 0},        // cut short by a letter
      {"\xE0\x80\x80", 1, false, 0},        // overlong
      {"\xED\xA0\x80", 1, false, 0},        // a surrogate
      {"\xF0\x9F\x8E", 3, false, 0},        // three of four
      {"\xF4\x90\x80\x80", 1, false, 0},    // above U+10FFFF
      {"\xFF" "ran", 1, false, 0},           // a byte that begins nothing swallows nothing
  };
  for (const Case& c : cases) {
    const TUtf8Sequence sequence = ScanUtf8(c.bytes, 0);
    EXPECT_EQ(sequence.Length, c.length) << TextForConsole(c.bytes);
    EXPECT_EQ(sequence.Valid, c.valid) << TextForConsole(c.bytes);
    if (c.valid) {
      EXPECT_EQ(sequence.CodePoint, c.code_point) << TextForConsole(c.bytes);
    }
  }
}

// The escaper the console and the dump share, with each one's choices.
TEST(EscapeControlsTest, EscapesControlsAndBadBytesAsEachReaderWants) {
  struct Case {
    std::string text;
    TControlEscapes escapes;
    std::string shown;
  };
  const TControlEscapes console{.KeepTab = true};
  const TControlEscapes dump{.C1AsUnicode = true, .QuoteMarks = true};
  const Case cases[] = {
      {"a\tb\x1B[2J\x7F", console, "a\tb\\x1B[2J\\x7F"},
      {"a\tb\x1B[2J\x7F", dump, "a\\x09b\\x1B[2J\\x7F"},
      {"\xC2\x85\xC2\xA0", console, "\\x85\xC2\xA0"},
      {"\xC2\x85\xC2\xA0", dump, "\\u0085\xC2\xA0"},
      {"say \"hi\" \\", console, "say \"hi\" \\"},
      {"say \"hi\" \\", dump, "say \\\"hi\\\" \\\\"},
      {"Caf\xE9 \xE2\x82", dump, "Caf\\xE9 \\xE2\\x82"},
      {"\xD0\x90\xF0\x9F\x8E\xB5", console, "\xD0\x90\xF0\x9F\x8E\xB5"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text, c.escapes), c.shown) << c.shown;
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
