/*
 * Tests DecodeUtf8 and the TID3StringPair helpers, which keep a text in AnsiText for ISO-8859-1
 * and in WideText for every other encoding, and count, convert, move and compare it by encoding.
 * Many cases pin the global 8-bit code page with CodePageScope, because reading stored bytes as
 * Windows-1251 or Windows-1252 decides the expected values. Parameterised suites give one case per
 * row, and each row's name becomes the test name. An out-of-range encoding checks that each helper
 * raises "Unknown encoding".
 */
#include "id3/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "id3/tag_error.h"
#include "platform/code_page.h"

namespace id3 {
namespace {

using E = TID3Encoding;
// An encoding value that the checked helpers reject with EID3Error "Unknown encoding".
// StringPairSame and the target side of StringPairMoveToEncoding accept it.
constexpr auto kInvalid = static_cast<TID3Encoding>(4);

// Pins the 8-bit code page for one test and restores the previous one.
class CodePageScope {
 public:
  // Saves the current code page before setting the new one, so the destructor restores whatever
  // was active, even when the test returns early.
  explicit CodePageScope(platform::TCodePage code_page) : saved_(platform::SystemCodePage()) {
    platform::SetSystemCodePage(code_page);
  }
  ~CodePageScope() { platform::SetSystemCodePage(saved_); }

 private:
  platform::TCodePage saved_;
};

// Aggregate order puts AnsiText first and WideText second; the checks on pair.AnsiText and
// pair.WideText depend on that order.
TID3StringPair Pair(std::string ansi, std::u16string wide) { return {std::move(ansi), std::move(wide)}; }

// ---------------------------------------------------------------- UTF-8 decoding

struct Utf8Case {
  // Becomes the test name through the naming lambda of INSTANTIATE_TEST_SUITE_P, so it must be
  // unique and hold only letters, digits and underscores.
  const char* name;
  std::string bytes;
  // Used to read every byte when the text is not valid UTF-8 as a whole; valid input never
  // consults it.
  platform::TCodePage code_page;
  std::u16string expected;
};

class DecodeUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, DecodesValidUtf8AndReadsAnyOtherTextWholeInTheCodePage) {
  EXPECT_EQ(DecodeUtf8(GetParam().bytes, GetParam().code_page), GetParam().expected);
}

constexpr auto k1252 = platform::TCodePage::cpWindows1252;
constexpr auto k1251 = platform::TCodePage::cpWindows1251;

// The rule these rows pin down: if the whole text is valid UTF-8 it is decoded, and four-byte
// sequences give surrogate pairs; otherwise every byte is read in the code page. For example,
// "\xC3\x41" fails because 0x41 is no continuation byte, so both bytes are read in Windows-1252,
// giving U+00C3 then 'A'. Overlong forms, encoded surrogates and five-byte forms count as invalid
// in the same way.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeUtf8Test,
    testing::Values(
        Utf8Case{"Ascii", "Band", k1252, u"Band"},
        Utf8Case{"TwoBytes", "caf\xC3\xA9", k1252, u"caf\u00E9"},
        Utf8Case{"ValidCyrillicUnderWindows1251", "\xD0\x9F\xD1\x8F", k1251, u"\u041F\u044F"},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", k1252, u"\u20AC"},
        Utf8Case{"FourBytesBecomeSurrogatePair", "\xF0\x9F\x8E\xB5", k1252, u"\xD83C\xDFB5"},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", k1252, u"\xDBFF\xDFFF"},
        // A byte that starts no valid sequence swallows nothing: every byte of
        // the text is read in the code page, the valid pairs among them too.
        Utf8Case{"LeadByteWithoutItsSequence", "\xFF" "ran d\xC3\xAD" "a", k1252, u"\u00FFran d\u00C3\u00ADa"},
        Utf8Case{"Latin1InAUtf8Frame", "Mot\xF6rhead", k1252, u"Mot\u00F6rhead"},
        Utf8Case{"Latin1BeforeASpace", "Caf\xE9 au lait", k1252, u"Caf\u00E9 au lait"},
        Utf8Case{"Windows1251InAUtf8Frame", "\xCF\xF0\xE8", k1251, u"\u041F\u0440\u0438"},
        Utf8Case{"LoneContinuationByte", "a\x80z", k1252, u"a\u20ACz"},
        Utf8Case{"UnvalidatedContinuation", "\xC3\x41", k1252, u"\u00C3A"},
        Utf8Case{"OverlongForm", "\xC0\xAF", k1252, u"\u00C0\u00AF"},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\xBD", k1252, u"\u00ED\u00A0\u00BD"},
        Utf8Case{"FiveByteForm", "\xF8\xA4" "a", k1252, u"\u00F8\u00A4a"},
        Utf8Case{"CutShortTwoByteSequence", "ab\xC3", k1252, u"ab\u00C3"},
        Utf8Case{"CutShortFourByteSequence", "\xF0\x9F\x8E", k1252, u"\u00F0\u0178\u017D"},
        Utf8Case{"Empty", "", k1252, u""}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(DecodeUtf8, AViewCutInsideASequenceReadsOnlyItsOwnBytes) {
  // The view ends inside a three-byte sequence; the byte behind it must not count.
  const std::string buffer = "A\xE2\x82\xAC";
  EXPECT_EQ(DecodeUtf8(std::string_view(buffer).substr(0, 3), k1252), u"A\u00E2\u201A");
  // The same bytes with their last one added form a complete sequence and decode to U+20AC. The
  // first result differs only because the view ends early.
  EXPECT_EQ(DecodeUtf8(buffer, k1252), u"A\u20AC");
}

// Counts each UTF-16 unit on its own: 1 byte below U+0080, 2 below U+0800, 3 otherwise. Surrogates
// are not paired, so U+1F3B5 counts 3 + 3 = 6 rather than the 4 bytes of its real UTF-8 form.
TEST(Utf8UnitByteCount, EncodesEveryUnitByItself) {
  EXPECT_EQ(Utf8UnitByteCount(u""), 0u);
  EXPECT_EQ(Utf8UnitByteCount(u"A\u007F"), 2u);
  EXPECT_EQ(Utf8UnitByteCount(u"\u0080\u07FF"), 4u);
  EXPECT_EQ(Utf8UnitByteCount(u"\u0800\uFFFF"), 6u);
  EXPECT_EQ(Utf8UnitByteCount(u"\xD83C\xDFB5"), 6u);  // a surrogate pair: 3 + 3
}

// ---------------------------------------------------------------- counts

struct ByteCountCase {
  const char* name;
  TID3StringPair pair;
  // The encoding the text is held in; it selects whether AnsiText or WideText is counted.
  E held;
  // Expected counts per target, without terminator. UTF-16 counts two bytes more than UTF-16BE,
  // even for an empty text (2 against 0).
  size_t iso, utf16, utf16be, utf8;
};

class StringPairByteCountTest : public testing::TestWithParam<ByteCountCase> {};

TEST_P(StringPairByteCountTest, CountsBytesPerTargetEncoding) {
  const ByteCountCase& c = GetParam();
  EXPECT_EQ(StringPairByteCount(c.pair, c.held, E::ienISO_8859_1), c.iso);
  EXPECT_EQ(StringPairByteCount(c.pair, c.held, E::ienUTF_16), c.utf16);
  EXPECT_EQ(StringPairByteCount(c.pair, c.held, E::ienUTF_16BE), c.utf16be);
  EXPECT_EQ(StringPairByteCount(c.pair, c.held, E::ienUTF_8), c.utf8);
}

// Worked row: "abc" held in AnsiText gives 3 bytes for ISO-8859-1 and UTF-8, 3 × 2 = 6 for
// UTF-16BE and 6 + 2 = 8 for UTF-16. From WideText, ISO-8859-1 counts one byte per UTF-16 unit and
// UTF-8 counts each unit by itself, so the surrogate pair gives 2 and 6.
INSTANTIATE_TEST_SUITE_P(
    Pairs, StringPairByteCountTest,
    testing::Values(
        ByteCountCase{"EmptyIso", {}, E::ienISO_8859_1, 0, 2, 0, 0},
        ByteCountCase{"EmptyUtf16", {}, E::ienUTF_16, 0, 2, 0, 0},
        // The held member alone counts; the other member is ignored.
        ByteCountCase{"AsciiHeldAsIso", Pair("abc", u"ignored"), E::ienISO_8859_1, 3, 8, 6, 3},
        ByteCountCase{"AsciiHeldAsUtf8", Pair("ignored", u"abc"), E::ienUTF_8, 3, 8, 6, 3},
        // Target ISO-8859-1 counts UTF-16 units, not the bytes of an 8-bit form.
        ByteCountCase{"CyrillicHeldAsUtf16", Pair("", u"\u041F\u0440"), E::ienUTF_16, 2, 6, 4, 4},
        ByteCountCase{"SurrogatePairCountsSixUtf8Bytes", Pair("", u"\xD83C\xDFB5"), E::ienUTF_16BE, 2, 6,
                      4, 6}),
    [](const testing::TestParamInfo<ByteCountCase>& info) { return std::string(info.param.name); });

TEST(StringPairByteCount, Utf8TargetOfIsoTextCountsItsConvertedForm) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  // CF is the Cyrillic capital Pe in Windows-1251: two bytes in UTF-8.
  EXPECT_EQ(StringPairByteCount(Pair("\xCF" "a", u""), E::ienISO_8859_1, E::ienUTF_8), 3u);
  // With no conversion the two stored bytes are counted as they are: 2, against 3 for the UTF-8
  // target above.
  EXPECT_EQ(StringPairByteCount(Pair("\xCF" "a", u""), E::ienISO_8859_1, E::ienISO_8859_1), 2u);
}

// AnsiText "abcd" gives 4 characters and a non-empty pair for ISO-8859-1, while each Unicode
// encoding sees the empty WideText.
TEST(StringPair, CharCountAndEmptinessLookAtTheHeldMemberOnly) {
  const TID3StringPair pair = Pair("abcd", u"");
  EXPECT_EQ(StringPairCharCount(pair, E::ienISO_8859_1), 4u);
  EXPECT_EQ(StringPairCharCount(pair, E::ienUTF_8), 0u);
  EXPECT_FALSE(StringPairIsEmpty(pair, E::ienISO_8859_1));
  for (E encoding : {E::ienUTF_16, E::ienUTF_16BE, E::ienUTF_8}) EXPECT_TRUE(StringPairIsEmpty(pair, encoding));
  for (E encoding : {E::ienISO_8859_1, E::ienUTF_16, E::ienUTF_16BE, E::ienUTF_8})
    EXPECT_TRUE(StringPairIsEmpty(TID3StringPair{}, encoding));
}

// ISO-8859-1 and UTF-8 end a text with one zero byte; both UTF-16 forms end it with a two-byte
// zero unit.
TEST(StringPair, TerminatorByteCounts) {
  EXPECT_EQ(TerminatorByteCount(E::ienISO_8859_1), 1u);
  EXPECT_EQ(TerminatorByteCount(E::ienUTF_16), 2u);
  EXPECT_EQ(TerminatorByteCount(E::ienUTF_16BE), 2u);
  EXPECT_EQ(TerminatorByteCount(E::ienUTF_8), 1u);
}

// ---------------------------------------------------------------- conversions

TEST(StringPair, ToWideReadsStoredBytesInTheCodePageAndToAnsiGivesUnicodeAsUtf8) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  const TID3StringPair pair = Pair("\xCF\xF0\xE8", u"\u0414\u0430");
  EXPECT_EQ(StringPairToAnsi(pair, E::ienISO_8859_1), "\xCF\xF0\xE8");
  // WideText U+0414 U+0430 comes out as four UTF-8 bytes, not as two Windows-1251 bytes, even
  // though the pinned code page could hold both.
  EXPECT_EQ(StringPairToAnsi(pair, E::ienUTF_16), "\xD0\x94\xD0\xB0");
  EXPECT_EQ(StringPairToWide(pair, E::ienISO_8859_1), u"\u041F\u0440\u0438");
  EXPECT_EQ(StringPairToWide(pair, E::ienUTF_8), u"\u0414\u0430");
}

TEST(StringPair, StoredBytesThatAreUtf8AsAWholeReadAsUtf8) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  // "\xD0\x9F!" is valid UTF-8 as a whole, so it decodes to U+041F and '!' instead of being read
  // as three Windows-1251 bytes.
  EXPECT_EQ(StringPairToWide(Pair("\xD0\x9F!", u""), E::ienISO_8859_1), u"\u041F!");
  // One byte that breaks the UTF-8 form: the whole text is Windows-1251.
  EXPECT_EQ(StringPairToWide(Pair("\xD0\x9F\xE8", u""), E::ienISO_8859_1), u"\u0420\u045F\u0438");
}

TEST(StringPair, UnicodeIsNeverNarrowedToTheCodePage) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  const TID3StringPair pair = Pair("", u"a\u00E9\u65E5\xD83C\xDFB5");
  EXPECT_EQ(StringPairToAnsi(pair, E::ienUTF_16), "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xB5");
  // Moving from UTF-16 to ISO-8859-1 stores the UTF-8 form in AnsiText, and StringPairToWide
  // decodes it back to the same units. U+65E5 and the surrogate pair, which Windows-1251 cannot
  // hold, come back unchanged.
  TID3StringPair moved = pair;
  StringPairMoveToEncoding(moved, E::ienUTF_16, E::ienISO_8859_1);
  EXPECT_EQ(StringPairToWide(moved, E::ienISO_8859_1), pair.WideText);
}

TEST(StringPair, SetAnsiSetsOnlyTheMemberOfTheEncoding) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  TID3StringPair pair = Pair("earlier", u"earlier");
  // Under a Unicode encoding the 8-bit argument is read in the code page into WideText, and
  // AnsiText is left alone. Under ISO-8859-1 the bytes go into AnsiText as given, and WideText
  // keeps the earlier value.
  StringPairSetAnsi(pair, E::ienUTF_8, "\xC4\xE0");
  EXPECT_EQ(pair.WideText, u"\u0414\u0430");
  EXPECT_EQ(pair.AnsiText, "earlier");
  StringPairSetAnsi(pair, E::ienISO_8859_1, "\xE9");
  EXPECT_EQ(pair.AnsiText, "\xE9");
  EXPECT_EQ(pair.WideText, u"\u0414\u0430");
}

TEST(StringPair, ClearAndCopyTakeBothMembers) {
  TID3StringPair source = Pair("a", u"b");
  TID3StringPair target = Pair("x", u"y");
  // Arguments are (source, target): both members are copied, and the source keeps its values.
  StringPairCopy(source, target);
  EXPECT_EQ(target, source);
  StringPairClear(target);
  EXPECT_EQ(target, TID3StringPair{});
  EXPECT_EQ(source, Pair("a", u"b"));
}

struct MoveCase {
  const char* name;
  E from, to;
  TID3StringPair expected;
};

class StringPairMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(StringPairMoveTest, MovesBetweenIsoAndWideOnly) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  // The two members start with different letters, so each expected pair shows which member was
  // overwritten. Moving to a Unicode encoding replaces WideText with AnsiText read in
  // Windows-1251. Moving to ISO-8859-1 replaces AnsiText with the UTF-8 form of WideText. A move
  // between two Unicode encodings, or to the same encoding, changes nothing.
  TID3StringPair pair = Pair("\xCF", u"\u0414");
  StringPairMoveToEncoding(pair, GetParam().from, GetParam().to);
  EXPECT_EQ(pair, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, StringPairMoveTest,
    testing::Values(MoveCase{"IsoToUtf16", E::ienISO_8859_1, E::ienUTF_16, Pair("\xCF", u"\u041F")},
                    MoveCase{"IsoToUtf8", E::ienISO_8859_1, E::ienUTF_8, Pair("\xCF", u"\u041F")},
                    MoveCase{"Utf16ToIso", E::ienUTF_16, E::ienISO_8859_1, Pair("\xD0\x94", u"\u0414")},
                    MoveCase{"Utf8ToIso", E::ienUTF_8, E::ienISO_8859_1, Pair("\xD0\x94", u"\u0414")},
                    MoveCase{"Utf16ToUtf8", E::ienUTF_16, E::ienUTF_8, Pair("\xCF", u"\u0414")},
                    MoveCase{"Utf16BEToUtf16", E::ienUTF_16BE, E::ienUTF_16, Pair("\xCF", u"\u0414")},
                    MoveCase{"IsoToIso", E::ienISO_8859_1, E::ienISO_8859_1, Pair("\xCF", u"\u0414")},
                    // Only the encoding moved from is checked.
                    MoveCase{"IsoToInvalid", E::ienISO_8859_1, kInvalid, Pair("\xCF", u"\u041F")}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(StringPair, InvalidEncodingRaisesUnknownEncodingAndLeavesThePair) {
  TID3StringPair pair = Pair("a", u"b");
  // Fails the test when the call returns normally, and otherwise checks the message. The final
  // comparison shows that no throwing call, the setter and the move included, altered the pair
  // first.
  const auto expect_unknown = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EID3Error& error) {
      EXPECT_STREQ(error.what(), "Unknown encoding");
    }
  };
  expect_unknown([&] { StringPairToAnsi(pair, kInvalid); });
  expect_unknown([&] { StringPairToWide(pair, kInvalid); });
  expect_unknown([&] { StringPairSetAnsi(pair, kInvalid, "z"); });
  expect_unknown([&] { StringPairCharCount(pair, kInvalid); });
  expect_unknown([&] { StringPairIsEmpty(pair, kInvalid); });
  expect_unknown([&] { StringPairByteCount(pair, kInvalid, E::ienUTF_8); });
  expect_unknown([&] { StringPairByteCount(pair, E::ienUTF_8, kInvalid); });
  expect_unknown([&] { TerminatorByteCount(kInvalid); });
  expect_unknown([&] { StringPairMoveToEncoding(pair, kInvalid, E::ienISO_8859_1); });
  EXPECT_EQ(pair, Pair("a", u"b"));
}

// ---------------------------------------------------------------- comparison

struct SameCase {
  const char* name;
  TID3StringPair a;
  E encoding_a;
  TID3StringPair b;
  E encoding_b;
  // Expected answer for both argument orders, since the test calls StringPairSame each way round.
  bool same;
};

class StringPairSameTest : public testing::TestWithParam<SameCase> {};

TEST_P(StringPairSameTest, ComparesByEncoding) {
  CodePageScope code_page(platform::TCodePage::cpWindows1251);
  const SameCase& c = GetParam();
  EXPECT_EQ(StringPairSame(c.a, c.encoding_a, c.b, c.encoding_b), c.same);
  // Swapping the sides must give the same answer, which matters when the two texts sit in
  // different members.
  EXPECT_EQ(StringPairSame(c.b, c.encoding_b, c.a, c.encoding_a), c.same);
}

// ISO-8859-1 against ISO-8859-1 compares the stored bytes exactly. Any other pairing compares
// UTF-16 texts after simple case folding of each unit, and the ISO side is first read in the code
// page. So the Windows-1251 bytes "\xCF\xF0\xE8" match U+043F U+0420 U+0418 once both are folded.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringPairSameTest,
    testing::Values(
        SameCase{"IsoIsCaseSensitive", Pair("abc", u""), E::ienISO_8859_1, Pair("ABC", u""), E::ienISO_8859_1,
                 false},
        SameCase{"IsoEqualBytes", Pair("abc", u"x"), E::ienISO_8859_1, Pair("abc", u"y"), E::ienISO_8859_1,
                 true},
        SameCase{"IsoAgainstUtf16IgnoresCase", Pair("abc", u""), E::ienISO_8859_1, Pair("", u"ABC"),
                 E::ienUTF_16, true},
        SameCase{"IsoCyrillicAgainstUtf8", Pair("\xCF\xF0\xE8", u""), E::ienISO_8859_1,
                 Pair("", u"\u043F\u0420\u0418"), E::ienUTF_8, true},
        SameCase{"Latin1", Pair("", u"\u00C9t\u00C9"), E::ienUTF_16, Pair("", u"\u00E9T\u00E9"), E::ienUTF_16BE,
                 true},
        SameCase{"MultiplySignIsNoLetter", Pair("", u"\u00D7"), E::ienUTF_16, Pair("", u"\u00F7"), E::ienUTF_16,
                 false},
        SameCase{"LatinExtendedA", Pair("", u"\u0141\u0179\u0100"), E::ienUTF_16,
                 Pair("", u"\u0142\u017A\u0101"), E::ienUTF_16, true},
        SameCase{"Greek", Pair("", u"\u03A3\u039F\u03A6\u0386"), E::ienUTF_16,
                 Pair("", u"\u03C3\u03BF\u03C6\u03AC"), E::ienUTF_16, true},
        SameCase{"GreekFinalSigma", Pair("", u"\u03C2"), E::ienUTF_16, Pair("", u"\u03A3"), E::ienUTF_16, true},
        SameCase{"CyrillicWithIo", Pair("", u"\u0401\u041B\u041A\u0410"), E::ienUTF_16,
                 Pair("", u"\u0451\u043B\u043A\u0430"), E::ienUTF_8, true},
        SameCase{"DifferentLetters", Pair("", u"abd"), E::ienUTF_16, Pair("", u"ABC"), E::ienUTF_16, false},
        SameCase{"DifferentLengths", Pair("", u"ab"), E::ienUTF_16, Pair("", u"abc"), E::ienUTF_16, false},
        // Simple folding maps one unit to one unit: sharp s is not "ss".
        SameCase{"SharpSIsNotDoubleS", Pair("", u"\u00DF"), E::ienUTF_16, Pair("", u"SS"), E::ienUTF_16, false},
        // Every encoding but ISO-8859-1 is taken as held in WideText, an invalid one too.
        SameCase{"InvalidEncodingReadsWideText", Pair("zzz", u"Abc"), kInvalid, Pair("", u"aBC"), E::ienUTF_16,
                 true}),
    [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.name); });

// Each row gives a unit and its expected fold. Rows whose two columns match check units that must
// come back unchanged: lower-case letters, symbols, and values outside the folded ranges. Other
// rows show folds that are no fixed offset, such as 0x0178 to 0x00FF and 0x00B5 to 0x03BC.
TEST(FoldCase, FoldsUpperCaseOfTheCoveredScripts) {
  const struct {
    char16_t upper, folded;
  } cases[] = {
      {u'A', u'a'},         {u'Z', u'z'},         {u'a', u'a'},         {u'@', u'@'},
      {0x00C0, 0x00E0},     {0x00DE, 0x00FE},     {0x00D7, 0x00D7},     {0x00B5, 0x03BC},
      {0x0100, 0x0101},     {0x0101, 0x0101},     {0x0139, 0x013A},     {0x013A, 0x013A},
      {0x0178, 0x00FF},     {0x017F, u's'},       {0x0130, 0x0130},     {0x0391, 0x03B1},
      {0x03A3, 0x03C3},     {0x03A2, 0x03A2},     {0x0388, 0x03AD},     {0x038F, 0x03CE},
      {0x0400, 0x0450},     {0x040F, 0x045F},     {0x0410, 0x0430},     {0x042F, 0x044F},
      {0x0460, 0x0461},     {0x04C1, 0x04C2},     {0x04C0, 0x04CF},     {0x04D0, 0x04D1},
      {0x4E2D, 0x4E2D},
  };
  // std::hex makes a failure report the offending unit in hexadecimal.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<unsigned>(FoldCase(c.upper)), static_cast<unsigned>(c.folded))
        << std::hex << static_cast<unsigned>(c.upper);
}

}  // namespace
}  // namespace id3
