// The text frames: texts in each encoding, numbers, lists, timestamps and
// name/value lists, their edge bodies, and the class-level finders.
#include "id3/text_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "id3/tag_error.h"
#include "id3/tag_stream.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "tag_read_fixture.h"
#include "support/test_names.h"

namespace id3_test {
namespace {

using namespace id3;
using support::BuildFrame;
using support::ByteOrder;
using support::Bytes;
using support::Concat;
using support::EncodeTerminated;
using support::EncodeText;
using support::FrameSpec;
using support::Raw;
using support::TextBody;
using support::TextEncoding;
using support::TextFrame;
using Strings = std::vector<std::string>;

// Puts the encoding byte 0 in front of the raw text bytes; the cases treat byte 0 as ISO-8859-1.
// For example, Latin1Body("A/B") is four bytes: 0, 'A', '/', 'B'. Callers pass string_views with
// explicit lengths when the body must hold zero bytes, as in "Title\0Rest".
Bytes Latin1Body(std::string_view text) { return Concat({Bytes{0}, Raw(text)}); }

// Sets only the id and the body and leaves every other field of FrameSpec at its default. It
// serves bodies that TextFrame cannot express, such as zero-separated lists or the encoding byte
// 4.
FrameSpec Frame(std::string id, Bytes body) {
  FrameSpec spec;
  spec.id = std::move(id);
  spec.body = std::move(body);
  return spec;
}

// Day counts of valid dates and times (NaN for an invalid one, which no test expects).
double Date(int year, int month, int day) {
  // Starts at 0 so that the value is defined even when TryEncodeDate does not write it.
  platform::TDateTime date = 0;
  return platform::TryEncodeDate(year, month, day, date) ? date : std::nan("");
}

// Milliseconds are fixed at 0, so a time is a whole-second fraction of a day; the year-0 case
// "T12:00" expects exactly 0.5 of a day.
double Time(int hour, int minute, int second) {
  platform::TDateTime time = 0;
  return platform::TryEncodeTime(hour, minute, second, 0, time) ? time : std::nan("");
}

using TextFramesTest = TagReadFixture;

// ------------------------------------------------------------ plain texts

struct TextCase {
  // One body to read as a title frame, with the narrow and wide texts it must produce.
  const char* name;
  int version;
  Bytes body;
  std::string text;
  // Expected TextW(). The ISO-8859-1 cases expect it to be empty, so only Unicode bodies fill the
  // wide text here.
  std::u16string text_w;
};

class TextFrameBodies : public TagReadFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFrameBodies, GiveTheTextAsEightBitText) {
  const TextCase& c = GetParam();
  // Version 2.2 uses three-character IDs, so the title frame is "TT2" there and "TIT2" otherwise.
  ReadBody(c.version, c.version == 2 ? "TT2" : "TIT2", c.body);
  auto& frame = FrameAs<TID3TextFrame>(0);
  EXPECT_EQ(frame.Text(), c.text);
  EXPECT_EQ(frame.TextW(), c.text_w);
  EXPECT_EQ(frame.Encoding(), TID3Encoding::ienISO_8859_1);
}

// Encoding byte 1 without a byte-order mark still reads both byte orders: "A\0B\0" and
// "\0A\0B\0\0" both give "AB". After the mark FF FE, "A\0" is a whole unit and the lone trailing
// "B" byte is dropped. Reading stops at the first terminator in every encoding. A body with only
// the encoding byte reads as empty, and so does a body with no bytes at all.
const TextCase kTextCases[] = {
    // ISO-8859-1 bytes stay as stored, whatever the code page.
    {"Latin1", 3, Latin1Body("Caf\xE9"), "Caf\xE9", u""},
    {"Latin1UpToTerminator", 3, Latin1Body(std::string_view("Title\0Rest", 10)), "Title", u""},
    {"Utf16LittleEndianMark", 3, TextBody(TextEncoding::Utf16, u"Caf\u00E9"), "Caf\xC3\xA9", u"Caf\u00E9"},
    {"Utf16BigEndianMark", 3, TextBody(TextEncoding::Utf16, u"Caf\u00E9", ByteOrder::BigEndian), "Caf\xC3\xA9",
     u"Caf\u00E9"},
    {"Utf16WithoutMarkLittleEndian", 3, Concat({Bytes{1}, Raw("A\0B\0")}), "AB", u"AB"},
    {"Utf16WithoutMarkBigEndian", 3, Concat({Bytes{1}, Raw("\0A\0B\0\0")}), "AB", u"AB"},
    {"Utf16UpToTerminator", 3, Concat({Bytes{1}, EncodeTerminated(TextEncoding::Utf16, u"A"), Raw("B\0")}), "A",
     u"A"},
    {"Utf16OddByteAtTheEnd", 4, Concat({Bytes{1, 0xFF, 0xFE}, Raw("A\0B")}), "A", u"A"},
    {"Utf16BE", 4, TextBody(TextEncoding::Utf16BE, u"AB"), "AB", u"AB"},
    {"Utf8", 4, TextBody(TextEncoding::Utf8, u"\u0416uk"), "\xD0\x96uk", u"\u0416uk"},
    // The encoding byte is not held against the version: UTF-8 in a 2.3 tag.
    {"Utf8InVersion23", 3, TextBody(TextEncoding::Utf8, u"\u00FC"), "\xC3\xBC", u"\u00FC"},
    {"Version22", 2, Latin1Body("Old"), "Old", u""},
    {"OnlyTheEncodingByte", 3, Bytes{0}, "", u""},
    {"Empty", 3, Bytes{}, "", u""},
};

// The test names come from each case's name field, which holds only letters and digits.
INSTANTIATE_TEST_SUITE_P(Text, TextFrameBodies, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A zero-size TIT2 sits between two frames. If reading the empty body took an encoding byte, it
// would eat into TPE2 and the third expectation would fail.
TEST_F(TextFramesTest, EmptyBodyReadsNoEncodingByteAndTheNextFrameFollows) {
  // The body stays empty, so the frame header declares size 0.
  FrameSpec empty;
  empty.id = "TIT2";
  ReadFrames(3, {TextFrame(3, "TALB", TextEncoding::Utf16, u"Album"), BuildFrame(3, empty),
                 TextFrame(3, "TPE2", TextEncoding::Latin1, u"Band")});
  // All three frames are present, so the empty frame consumed nothing beyond its header.
  ASSERT_EQ(FrameCount(), 3u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).Text(), "Album");
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "");
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).DeclaredSize(), 0u);
  EXPECT_EQ(FrameAs<TID3TextFrame>(2).Text(), "Band");
}

// Reads a whole tag built by BuildTag instead of going through ReadBody. The UTF-8 frame then
// keeps a Unicode encoding (UTF-16), while the ISO-8859-1 frame keeps its own encoding.
TEST_F(TextFramesTest, WithoutForcedEncodingUnicodeTextStaysWide) {
  support::TagSpec spec;
  spec.major_version = 3;
  spec.frames = Concat({TextFrame(3, "TIT2", TextEncoding::Utf8, u"\u00FC"),
                        TextFrame(3, "TALB", TextEncoding::Latin1, u"Plain")});
  ReadTag(support::BuildTag(spec), 0);
  // Version 2.3 allows ISO-8859-1 and UTF-16: UTF-8 text is held as UTF-16.
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).Encoding(), TID3Encoding::ienUTF_16);
  EXPECT_EQ(FrameAs<TID3TextFrame>(0).TextW(), u"\u00FC");
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Encoding(), TID3Encoding::ienISO_8859_1);
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Plain");
}

// ---------------------------------------------------------------- numbers

struct NumberCase {
  const char* text;
  // Expected Value() after the text is parsed.
  std::uint32_t value;
};

class NumberFrameBodies : public TagReadFixture, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFrameBodies, ReadTheTextLeniently) {
  ReadBody(3, "TYER", Latin1Body(GetParam().text));
  EXPECT_EQ(FrameAs<TID3NumberFrame>(0).Value(), GetParam().value);
}

// Worked values: a leading space is accepted (" 12" gives 12); "$1F" and "0x10" are read as
// hexadecimal (31 and 16). Trailing junk ("12a"), no digits and the empty text give 0. The results
// match a signed 32-bit parse stored as unsigned: "-1" gives 4294967295, "-2147483648" gives
// 2147483648, and "2147483648", which is past the signed maximum, gives 0.
const NumberCase kNumberCases[] = {
    {"2004", 2004}, {"abc", 0},        {" 12", 12},    {"$1F", 31},         {"0x10", 16},
    {"-1", 4294967295u}, {"", 0},      {"12a", 0},     {"2147483648", 0},   {"-2147483648", 2147483648u},
};

// Some texts hold characters that gtest rejects in test names, and one text is empty, so the names
// go through TestNameOf.
INSTANTIATE_TEST_SUITE_P(Number, NumberFrameBodies, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return support::TestNameOf(info.param.text); });

TEST_F(TextFramesTest, NumberFrameRecomputesItsDeclaredSize) {
  // The stored body is four bytes (encoding byte and " 12"), but after reading the size follows
  // the parsed value, not the stored text.
  ReadBody(3, "TLEN", Latin1Body(" 12"));
  auto& frame = FrameAs<TID3NumberFrame>(0);
  EXPECT_EQ(frame.Value(), 12u);
  EXPECT_EQ(frame.DeclaredSize(), 3u);  // the encoding byte and "12"
}

// The year 5 is written back as "0005", and TBPM's value 4294967295 is written as "-1". A number
// frame matches itself by key, but TYER and TBPM do not match each other.
TEST_F(TextFramesTest, NumberTextsOfYearsHaveFourDigits) {
  ReadFrames(3, {TextFrame(3, "TYER", TextEncoding::Latin1, u"5"), TextFrame(3, "TBPM", TextEncoding::Latin1, u"-1"),
                 TextFrame(3, "TLEN", TextEncoding::Utf16, u"7")});
  TID3StringPair pair;
  FrameAs<TID3NumberFrame>(0).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "0005");
  FrameAs<TID3NumberFrame>(1).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "-1");
  EXPECT_TRUE(FrameAs<TID3NumberFrame>(0).IsSameKeyAs(FrameAs<TID3NumberFrame>(0)));
  EXPECT_FALSE(FrameAs<TID3NumberFrame>(0).IsSameKeyAs(FrameAs<TID3NumberFrame>(1)));
}

// ------------------------------------------------------------------ lists

struct ListCase {
  const char* name;
  int version;
  const char* id;
  Bytes body;
  // Expected items in narrow form. The wide list stays empty after reading in every case.
  Strings items;
};

class SimpleListBodies : public TagReadFixture, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SimpleListBodies, SplitByTheLayoutOfTheID) {
  const ListCase& c = GetParam();
  ReadBody(c.version, c.id, c.body);
  auto& frame = FrameAs<TID3SimpleListFrame>(0);
  EXPECT_EQ(frame.List().Items(), c.items);
  EXPECT_TRUE(frame.ListW().Empty());
}

// UTF-16 text followed by its terminator, used to build zero-separated item sequences.
Bytes Utf16Terminated(std::u16string_view text) { return EncodeTerminated(TextEncoding::Utf16, text); }

// In versions 2.2 and 2.3, TPE1, TCOM and TP1 split at "/" and keep empty items ("A//B" gives
// three items, "A/" gives a trailing empty one); an empty text gives no items, and a 2.4 body
// reads only its first zero-terminated text. TLAN takes three-character items with no separator
// check, so "en/de" gives "en/" and the short rest is dropped. TCON splits at zero bytes only,
// keeps an unterminated last item, and drops one-character items.
const ListCase kListCases[] = {
    {"Separated", 3, "TPE1", Latin1Body("A/B"), {"A", "B"}},
    {"SecondTextNotRead", 4, "TPE1", Latin1Body(std::string_view("A\0B", 3)), {"A"}},
    {"EmptyItemsRemain", 3, "TPE1", Latin1Body("A//B"), {"A", "", "B"}},
    {"TrailingSeparator", 3, "TPE1", Latin1Body("A/"), {"A", ""}},
    {"EmptyText", 3, "TPE1", Latin1Body(""), {}},
    {"Utf16Text", 3, "TPE1", TextBody(TextEncoding::Utf16, u"A/B"), {"A", "B"}},
    {"Composer", 3, "TCOM", Latin1Body("Bach/Handel"), {"Bach", "Handel"}},
    {"Version22", 2, "TP1", Latin1Body("X/Y"), {"X", "Y"}},
    {"LanguageItems", 3, "TLAN", Latin1Body("engdeu"), {"eng", "deu"}},
    {"LanguageShortRestDropped", 3, "TLAN", Latin1Body("engde"), {"eng"}},
    {"LanguageNoSeparator", 3, "TLAN", Latin1Body("en/de"), {"en/"}},
    {"ContentTypeSequence", 3, "TCON", Latin1Body(std::string_view("Rock\0Pop\0", 9)), {"Rock", "Pop"}},
    {"ContentTypeShortTextOnly", 3, "TCON", Latin1Body(std::string_view("X\0", 2)), {}},
    {"ContentTypeShortLastTextDropped", 3, "TCON", Latin1Body(std::string_view("Rock\0P\0", 7)), {"Rock"}},
    {"ContentTypeUnterminatedLast", 3, "TCON", Latin1Body(std::string_view("Rock\0Pop", 8)), {"Rock", "Pop"}},
    {"ContentTypeNotSplitAtSlash", 3, "TCON", Latin1Body("Rock/Pop"), {"Rock/Pop"}},
    {"ContentTypeUtf16", 3, "TCON", Concat({Bytes{1}, Utf16Terminated(u"Rock"), Utf16Terminated(u"Pop")}),
     {"Rock", "Pop"}},
};

INSTANTIATE_TEST_SUITE_P(List, SimpleListBodies, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list frames of one tag share a budget of items: a hostile list of
// separators cannot make millions of text objects.
TEST_F(TextFramesTest, ListsOfATagStopSplittingWhenTheTagsItemsRunOut) {
  // The budget belongs to the controller and covers every list frame read into one tag.
  const std::size_t limit = TID3Controller::kMaxListItemsPerTag;
  // Each split takes an item of the budget; the last item of a text does not.
  // A text keeps at most kMaxTextBytes, so the budget is spent by several
  // lists: four of 65,535 splits and one of two take all but two of it. The
  // next list splits twice and keeps the rest of its text as its last item;
  // the others get no items.
  constexpr auto kLongest = static_cast<std::size_t>(TID3Stream::kMaxTextBytes) - 1;
  // Ties the numbers together: four texts of kLongest slashes plus "//" make 4 * kLongest + 2
  // splits, which leaves exactly two splits in the budget.
  static_assert(4 * kLongest + 2 == TID3Controller::kMaxListItemsPerTag - 2);
  // A text of kLongest slashes splits kLongest times, giving kLongest + 1 empty items.
  const std::u16string longest(kLongest, u'/');
  const Bytes spender = TextFrame(3, "TPE1", TextEncoding::Latin1, longest);
  ReadFrames(3, {spender, spender, spender, spender, TextFrame(3, "TPE1", TextEncoding::Latin1, u"//"),
                 TextFrame(3, "TCOM", TextEncoding::Latin1, u"A/B/C/D/E"),
                 TextFrame(3, "TLAN", TextEncoding::Latin1, u"engdeu"),
                 BuildFrame(3, Frame("TCON", Latin1Body(std::string_view("Rock\0Pop\0", 9)))),
                 BuildFrame(3, Frame("IPLS", Latin1Body(std::string_view("a\0b\0c\0d\0", 8))))});
  // All nine frames are still read once the budget is gone; only the splitting stops.
  ASSERT_EQ(FrameCount(), 9u);
  std::size_t items = 0;
  // Each of the first five frames has its splits plus one last item, so the total is (limit - 2) +
  // 5.
  for (std::size_t frame = 0; frame < 5; ++frame) items += FrameAs<TID3SimpleListFrame>(frame).List().Count();
  EXPECT_EQ(items, limit - 2 + 5);
  // The two remaining splits give "A" and "B", and the unsplit rest becomes the last item.
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(5).List().Items(), (Strings{"A", "B", "C/D/E"}));
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(6).List().Items(), Strings{});
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(7).List().Items(), Strings{});
  // The name/value frame IPLS draws on the same budget and gets no items.
  EXPECT_EQ(FrameAs<TID3DoubleListFrame>(8).List().Items(), Strings{});

  // The next tag has its own budget, and outside reading lists grow freely.
  ReadFrames(3, {TextFrame(3, "TCOM", TextEncoding::Latin1, u"A/B/C/D/E")});
  // All five items come back, which shows the fresh tag started with a full budget.
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(0).List().Items(), (Strings{"A", "B", "C", "D", "E"}));
}

TEST_F(TextFramesTest, ListChangesAfterReadingReportTheChange) {
  // The 2.3 body is the encoding byte plus "A/B\0junk", nine bytes; only the text before the zero
  // byte is split.
  ReadBody(3, "TPE1", Latin1Body(std::string_view("A/B\0junk", 8)));
  auto& frame = FrameAs<TID3SimpleListFrame>(0);
  // Reading kept the declared size and did not count as a change.
  EXPECT_EQ(frame.DeclaredSize(), 9u);
  EXPECT_FALSE(controller.Modified());
  // Changing the list after reading marks the controller modified and recomputes the size from the
  // items alone: 1 + "A/B/C" = 6, so "junk" is gone.
  frame.List().Add("C");
  EXPECT_EQ(frame.DeclaredSize(), 6u);  // encoding byte + "A/B/C"
  EXPECT_TRUE(controller.Modified());
  TID3StringPair pair;
  frame.GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "A/B/C");
}

// Items are joined the way they were split. TPE1 uses "/", and its empty middle item restores
// "A//B"; TLAN's three-character items are joined with no separator.
TEST_F(TextFramesTest, ListTextsJoinBackTheWayTheyWereSplit) {
  ReadFrames(3, {TextFrame(3, "TPE1", TextEncoding::Latin1, u"A//B"), TextFrame(3, "TLAN", TextEncoding::Latin1, u"engdeu")});
  TID3StringPair pair;
  FrameAs<TID3SimpleListFrame>(0).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "A//B");
  FrameAs<TID3SimpleListFrame>(1).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "engdeu");
}

// ------------------------------------------------------------- timestamps

struct TimestampCase {
  const char* text;
  // Expected day count: whole days plus the fraction of the day.
  double value;
};

class TimestampBodies : public TagReadFixture, public ::testing::WithParamInterface<TimestampCase> {};

TEST_P(TimestampBodies, ParseToADayCount) {
  ReadBody(4, "TDRC", Latin1Body(GetParam().text));
  // EXPECT_DOUBLE_EQ allows for rounding when Date and Time are added to form the expected value.
  EXPECT_DOUBLE_EQ(FrameAs<TID3TimestampFrame>(0).Value(), GetParam().value);
}

// Fields are read in order: year, month, day, hour, minute, second. Anything after the seconds,
// such as ".5 and more", is ignored. Every invalid field value gives 0. A text shorter than four
// digits gives year 0, which starts from the base -693593. In that case month and day add
// approximate day counts: "0000-03-10" adds 61 for the months and 10 - 1 for the days, and month
// 13 adds 365.
const TimestampCase kTimestampCases[] = {
    {"2004", Date(2004, 1, 1)},
    {"2004-05", Date(2004, 5, 1)},
    {"2004-05-06", Date(2004, 5, 6)},
    {"2004-05-06T07", Date(2004, 5, 6) + Time(7, 0, 0)},
    {"2004-05-06T07:08", Date(2004, 5, 6) + Time(7, 8, 0)},
    {"2004-05-06T07:08:09", Date(2004, 5, 6) + Time(7, 8, 9)},
    {"2004-05-06T07:08:09.5 and more", Date(2004, 5, 6) + Time(7, 8, 9)},
    // The character after each field is skipped unexamined.
    {"2004/05/06 07.08.09", Date(2004, 5, 6) + Time(7, 8, 9)},
    // A non-digit ends the parsing; the fields read so far count.
    {"2004-05-0x", Date(2004, 5, 1)},
    {"2004-05-06T07:0x", Date(2004, 5, 6) + Time(7, 0, 0)},
    // The fifth character is a separator: the month becomes 50.
    {"20040506", 0},
    {"2004-13-01", 0},
    {"2004-02-30", 0},
    {"2004-05-32", 0},
    {"2004-05-06T24:00", 0},
    {"2004-05-06T07:60", 0},
    // Year 0: an approximate day count, any month and day.
    {"", -693593},
    {"200", -693593},
    {"0000-03-10", 61 - 693593 + 10 - 1},
    {"0000-13-40", 365 - 693593 + 40 - 1},
    {"0000-01-01T12:00", -693593 + 0.5},
    {"0000-01-01T25:00", 0},
};

// The timestamp texts contain characters gtest rejects in names, and one is empty, hence
// TestNameOf.
INSTANTIATE_TEST_SUITE_P(Timestamp, TimestampBodies, ::testing::ValuesIn(kTimestampCases),
                         [](const auto& info) { return support::TestNameOf(info.param.text); });

TEST_F(TextFramesTest, TimestampWithOnlyTheEncodingByteIsYearZero) {
  // A body holding only the encoding byte parses like the empty text, which gives the year-0 base.
  ReadBody(4, "TDRC", Bytes{0});
  EXPECT_DOUBLE_EQ(FrameAs<TID3TimestampFrame>(0).Value(), -693593);
}

// A value with a time part is written back in full in both the narrow and wide texts. A date-only
// value is written without any "T" part.
TEST_F(TextFramesTest, TimestampTextShowsTheTimeOnlyWhenThereIsOne) {
  ReadFrames(4, {TextFrame(4, "TDRC", TextEncoding::Latin1, u"2004-05-06T07:08:09"),
                 TextFrame(4, "TDOR", TextEncoding::Latin1, u"2004-05-06")});
  TID3StringPair pair;
  FrameAs<TID3TimestampFrame>(0).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "2004-05-06T07:08:09");
  EXPECT_EQ(pair.WideText, u"2004-05-06T07:08:09");
  FrameAs<TID3TimestampFrame>(1).GetTextPair(pair);
  EXPECT_EQ(pair.AnsiText, "2004-05-06");
}

// ------------------------------------------------------- name/value lists

struct DoubleListCase {
  const char* name;
  const char* id;
  Bytes body;
  // Expected items, each in the form name=value.
  Strings items;
};

class DoubleListBodies : public TagReadFixture, public ::testing::WithParamInterface<DoubleListCase> {};

TEST_P(DoubleListBodies, GiveNameEqualsValueItems) {
  const DoubleListCase& c = GetParam();
  // IPLS is the 2.3 frame; TIPL and TMCL are read as 2.4.
  ReadBody(c.id[0] == 'I' ? 3 : 4, c.id, c.body);
  auto& frame = FrameAs<TID3DoubleListFrame>(0);
  EXPECT_EQ(frame.List().Items(), c.items);
  EXPECT_TRUE(frame.ListW().Empty());
}

// Zero-separated texts are paired as name=value. A name without a value becomes "name=". A
// one-character rest ("c") is not read, but "cd" becomes "cd=". An "=" inside a name is kept as it
// is, so "x=y" and "z" give "x=y=z". A body with only the encoding byte gives no items.
const DoubleListCase kDoubleListCases[] = {
    {"Pairs", "TIPL", Latin1Body(std::string_view("producer\0P\0mixer\0M\0", 19)), {"producer=P", "mixer=M"}},
    {"NameWithoutValue", "IPLS", Latin1Body("name"), {"name="}},
    {"ShortRestNotRead", "IPLS", Latin1Body(std::string_view("a\0b\0c\0", 6)), {"a=b"}},
    {"LastNameOfTwoCharacters", "IPLS", Latin1Body(std::string_view("a\0b\0cd\0", 7)), {"a=b", "cd="}},
    {"EqualsSignInName", "TMCL", Latin1Body(std::string_view("x=y\0z\0", 6)), {"x=y=z"}},
    {"Utf16", "IPLS", Concat({Bytes{1}, Utf16Terminated(u"Ann"), Utf16Terminated(u"Voice")}), {"Ann=Voice"}},
    {"OnlyTheEncodingByte", "TIPL", Bytes{0}, {}},
};

INSTANTIATE_TEST_SUITE_P(DoubleList, DoubleListBodies, ::testing::ValuesIn(kDoubleListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFramesTest, DoubleListReportsItsContentOnceRead) {
  // Its lists always report changes, so its declared size becomes the body's
  // computed size: the unread rest "c" is not counted.
  ReadBody(3, "IPLS", Latin1Body(std::string_view("a\0b\0c", 5)));
  auto& frame = FrameAs<TID3DoubleListFrame>(0);
  EXPECT_EQ(frame.List().Items(), Strings{"a=b"});
  // Encoding byte + "a\0b\0" = 5, one less than the six stored bytes.
  EXPECT_EQ(frame.DeclaredSize(), 5u);
  EXPECT_FALSE(frame.HasNoContent());
  // The recomputed size does not count as a change to the controller.
  EXPECT_FALSE(controller.Modified());
}

// ------------------------------------------------------- unknown encodings

class UnknownEncoding : public TagReadFixture, public ::testing::WithParamInterface<const char*> {};

// Encoding byte 4 is not one the reader knows. The frame is dropped rather than failing the tag,
// and its name and reason are recorded, so the frames before and after it are still read.
TEST_P(UnknownEncoding, PassesOverTheFrameAndReadsTheOthers) {
  ReadFrames(3, {TextFrame(3, "TALB", TextEncoding::Latin1, u"Album"),
                 BuildFrame(3, Frame(GetParam(), Concat({Bytes{4}, Raw("2004")}))),
                 TextFrame(3, "TIT2", TextEncoding::Latin1, u"Read")});
  ASSERT_EQ(FrameCount(), 2u);
  EXPECT_EQ(FrameAt(0)->FrameName(), "TALB");
  EXPECT_EQ(FrameAt(1)->FrameName(), "TIT2");
  EXPECT_EQ(FrameAs<TID3TextFrame>(1).Text(), "Read");
  ASSERT_EQ(controller.PassedOverFrames().size(), 1u);
  EXPECT_EQ(controller.PassedOverFrames()[0].Name, GetParam());
  EXPECT_EQ(controller.PassedOverFrames()[0].Reason, "Unknown encoding");
}

// One ID for each frame class: plain text, number, simple list, content type, timestamp and
// name/value list.
INSTANTIATE_TEST_SUITE_P(Text, UnknownEncoding, ::testing::Values("TIT2", "TYER", "TPE1", "TCON", "TDRC", "IPLS"),
                         [](const auto& info) { return std::string(info.param); });

// A list text: split at "/" in 2.2 and 2.3, the names without the spaces around
// them; in 2.4 values are separated by zero bytes only, and "/" is part of a name.
struct LeadArtistCase {
  const char* name;
  int version;
  std::u16string text;
  // Expected items after the version's splitting and trimming.
  std::vector<std::string> items;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const LeadArtistCase& c, std::ostream* out) { *out << c.name; }

class LeadArtistList : public TagReadFixture, public ::testing::WithParamInterface<LeadArtistCase> {};

TEST_P(LeadArtistList, FollowsTheSeparatorsOfTheVersion) {
  const LeadArtistCase& c = GetParam();
  ReadFrames(c.version, {TextFrame(c.version, c.version == 2 ? "TP1" : "TPE1", TextEncoding::Latin1, c.text)});
  EXPECT_EQ(FrameAs<TID3SimpleListFrame>(0).List().Items(), c.items);
}

// Only spaces around a "/" are removed; tabs stay. Two spaced slashes leave an empty item. A text
// without "/" keeps its surrounding spaces.
INSTANTIATE_TEST_SUITE_P(
    Versions, LeadArtistList,
    ::testing::Values(LeadArtistCase{"SlashInA24Name", 4, u"AC/DC", {"AC/DC"}},
                      LeadArtistCase{"SpacedSlashInA24Name", 4, u"Kennedy / Pettinger", {"Kennedy / Pettinger"}},
                      LeadArtistCase{"SlashIn23", 3, u"AC/DC", {"AC", "DC"}},
                      LeadArtistCase{"SpacesAroundTheSlashGo", 3, u"Kennedy / Pettinger", {"Kennedy", "Pettinger"}},
                      LeadArtistCase{"OnlySpacesGo", 2, u" A\t/\tB ", {"A\t", "\tB"}},
                      LeadArtistCase{"EmptyNamesStay", 3, u"A / /B", {"A", "", "B"}},
                      LeadArtistCase{"NoSlashTextUnchanged", 3, u" Solo Artist ", {" Solo Artist "}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- finders

TEST_F(TextFramesTest, FindFrameNeedsAnActiveControllerAndTheRightClass) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u"First"), TextFrame(3, "TIT2", TextEncoding::Latin1, u"Second"),
                 TextFrame(3, "TPE1", TextEncoding::Latin1, u"Artist")});
  EXPECT_EQ(TID3TextFrame::FindFrame(nullptr, TID3FrameID::fiTitle), nullptr);
  EXPECT_EQ(TID3TextFrame::FindFrame(&controller, TID3FrameID::fiTitle), nullptr);  // not active
  controller.SetActiveForTest(true);
  EXPECT_EQ(TID3TextFrame::FindFrame(&controller, TID3FrameID::fiTitle), FrameAt(0));
  // TPE1 is a simple-list frame, so a lookup through TID3TextFrame does not find it even though
  // the ID is present.
  EXPECT_EQ(TID3TextFrame::FindFrame(&controller, TID3FrameID::fiLeadArtist), nullptr);
  EXPECT_EQ(TID3SimpleListFrame::FindFrame(&controller, TID3FrameID::fiLeadArtist), FrameAt(2));
  // No TYER frame was read, so the lookup finds nothing.
  EXPECT_EQ(TID3NumberFrame::FindFrame(&controller, TID3FrameID::fiYear), nullptr);
  // Puts the controller back in the inactive state the test started in.
  controller.SetActiveForTest(false);
}

// The created frame is named after the ID, starts with an empty list and marks the controller
// modified. The second call finds the same frame instead of adding another.
TEST_F(TextFramesTest, FindOrCreateFrameAddsAMissingFrameOnce) {
  controller.SetActiveForTest(true);
  TID3SimpleListFrame* artist = TID3SimpleListFrame::FindOrCreateFrame(&controller, TID3FrameID::fiLeadArtist);
  ASSERT_NE(artist, nullptr);
  EXPECT_EQ(artist->Name(), "TPE1");
  EXPECT_TRUE(artist->List().Empty());
  EXPECT_TRUE(controller.Modified());
  EXPECT_EQ(TID3SimpleListFrame::FindOrCreateFrame(&controller, TID3FrameID::fiLeadArtist), artist);
  EXPECT_EQ(FrameCount(), 1u);
  controller.SetActiveForTest(false);
}

// Both failures raise EID3Error before any frame is added. The wrong-class message names both the
// class and the 2.3 ID.
TEST_F(TextFramesTest, FindOrCreateFrameChecksControllerAndClass) {
  try {
    TID3TextFrame::FindOrCreateFrame(nullptr, TID3FrameID::fiTitle);
    // Reached only if the call did not throw.
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "No controller specified");
  }
  controller.SetActiveForTest(true);
  try {
    TID3TextFrame::FindOrCreateFrame(&controller, TID3FrameID::fiLeadArtist);
    FAIL() << "no error";
  } catch (const EID3Error& error) {
    EXPECT_STREQ(error.what(), "Frame class 'TID3TextFrame' cannot be used to represent frame ID 'TPE1'");
  }
  EXPECT_EQ(FrameCount(), 0u);
  controller.SetActiveForTest(false);
}

// MayAddFrame is true until a frame of that same ID exists. Adding TMCL does not block
// fiInvolvedPeople2, which is a different ID.
TEST_F(TextFramesTest, ClassesAllowAnotherFrameOnlyWhenTheTagHasNone) {
  controller.SetActiveForTest(true);
  EXPECT_TRUE(controller.MayAddFrame(TID3FrameID::fiYear));
  controller.NewFrame(TID3FrameID::fiYear);
  EXPECT_FALSE(controller.MayAddFrame(TID3FrameID::fiYear));
  EXPECT_TRUE(controller.MayAddFrame(TID3FrameID::fiMusicianCreditList));
  controller.NewFrame(TID3FrameID::fiMusicianCreditList);
  EXPECT_FALSE(controller.MayAddFrame(TID3FrameID::fiMusicianCreditList));
  EXPECT_TRUE(controller.MayAddFrame(TID3FrameID::fiInvolvedPeople2));
  controller.SetActiveForTest(false);
}

// ----------------------------------------------------- version and content

struct VersionCase {
  TID3FrameID id;
  // Whether the frame is valid in 2.2, 2.3 and 2.4.
  bool v22, v23, v24;
};

class ValidForVersion : public TagReadFixture, public ::testing::WithParamInterface<VersionCase> {};

// Creates the frame inside a BeginTagRead/EndTagRead pair and asks each version in turn.
TEST_P(ValidForVersion, FollowsTheVersionsThatDefineTheFrame) {
  const VersionCase& c = GetParam();
  controller.BeginTagRead();
  TID3Frame* frame = controller.NewFrame(c.id);
  controller.EndTagRead();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->IsValidForVersion(TID3Version::ive2_2), c.v22);
  EXPECT_EQ(frame->IsValidForVersion(TID3Version::ive2_3), c.v23);
  EXPECT_EQ(frame->IsValidForVersion(TID3Version::ive2_4), c.v24);
  // No frame counts as valid for a version above 2.4.
  EXPECT_FALSE(frame->IsValidForVersion(TID3Version::iveHigherThan2_4));
}

// TYER, TRDA and IPLS end with 2.3. TSSE starts at 2.3. TDRC, TSST and TIPL exist only in 2.4.
// TIT2 and TPE1 are in all three versions.
const VersionCase kVersionCases[] = {
    {TID3FrameID::fiTitle, true, true, true},           {TID3FrameID::fiYear, true, true, false},
    {TID3FrameID::fiRecordingDates, true, true, false}, {TID3FrameID::fiEncoderSettings, false, true, true},
    {TID3FrameID::fiRecordingTime, false, false, true}, {TID3FrameID::fiSetSubTitle, false, false, true},
    {TID3FrameID::fiInvolvedPeople, true, true, false}, {TID3FrameID::fiInvolvedPeople2, false, false, true},
    {TID3FrameID::fiLeadArtist, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Text, ValidForVersion, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return FrameIDText(info.param.id, 4); });

TEST_F(TextFramesTest, FramesWithNothingButTheEncodingByteHaveNoContent) {
  ReadFrames(3, {TextFrame(3, "TIT2", TextEncoding::Latin1, u""), TextFrame(3, "TALB", TextEncoding::Latin1, u"A"),
                 TextFrame(3, "TYER", TextEncoding::Latin1, u"0"), TextFrame(3, "TBPM", TextEncoding::Latin1, u"0"),
                 TextFrame(3, "IPLS", TextEncoding::Latin1, u"")});
  EXPECT_TRUE(FrameAt(0)->HasNoContent());
  EXPECT_FALSE(FrameAt(1)->HasNoContent());
  EXPECT_TRUE(FrameAt(2)->HasNoContent());   // a year of 0
  EXPECT_FALSE(FrameAt(3)->HasNoContent());  // "0" is a text
  EXPECT_TRUE(FrameAt(4)->HasNoContent());
}

}  // namespace
}  // namespace id3_test
