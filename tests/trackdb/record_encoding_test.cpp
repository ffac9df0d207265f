/*
 * Checks the byte encoders that build track database records: 32-bit swaps and big-endian writes,
 * zero runs, byte and high/low 16-bit packing, four-letter tags, in-place patches and length
 * checks. It then checks BuildStringRecord, which puts a 40-byte header ahead of the text, and the
 * path helpers. Those helpers drop a card prefix from a path and turn both separator kinds into
 * colons. Expected records come from the support helpers and are compared with SameBytes. Tests
 * that change the program's code page run under a fixture that puts the old code page back, since
 * stored text depends on that global setting.
 */
#include "trackdb/record_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "support/database_bytes.h"
#include "support/test_names.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Swapping is its own inverse, as the first two cases show; 0 and all-ones map to themselves, so
// they only check that no byte is lost or duplicated.
TEST(SwapBytes32, ReversesTheFourBytes) {
  struct Case {
    std::uint32_t value;
    std::uint32_t swapped;
  };
  const Case cases[] = {
      {1, 0x01000000},
      {0x01000000, 1},
      {0x12345678, 0x78563412},
      {0xBFA6B7CE, 0xCEB7A6BF},
      {0, 0},
      {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(SwapBytes32(c.value), c.swapped) << std::hex << c.value;
}

// The signed input is written as its two's-complement bits: -1 gives four 0xFF bytes and the int32
// minimum gives 0x80 then three zeros.
TEST(EncodeBigEndian32, StoresMostSignificantByteFirst) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {1, {0x00, 0x00, 0x00, 0x01}},
      {244, {0x00, 0x00, 0x00, 0xF4}},
      {static_cast<std::int32_t>(0xBFA6B7CEu), {0xBF, 0xA6, 0xB7, 0xCE}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {std::numeric_limits<std::int32_t>::min(), {0x80, 0x00, 0x00, 0x00}},
      {0x01000000, {0x01, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeBigEndian32(c.value), c.bytes) << c.value;
}

// Zero and negative counts both give an empty vector rather than an error.
TEST(ZeroRun, GivesCountZeroBytesAndNothingForCountsBelowOne) {
  struct Case {
    std::int64_t count;
    std::size_t size;
  };
  const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {71, 71}};
  for (const Case& c : cases) EXPECT_EQ(ZeroRun(c.count), Bytes(c.size, 0)) << c.count;
}

// Values outside 0..255 are cut to their low byte rather than rejected: 256 gives 0x00, 0x1FF
// gives 0xFF and -1 gives 0xFF.
TEST(EncodeByte, KeepsTheLowEightBits) {
  struct Case {
    std::int32_t value;
    std::uint8_t byte;
  };
  const Case cases[] = {{0, 0x00}, {2, 0x02}, {255, 0xFF}, {256, 0x00}, {0x1FF, 0xFF}, {-1, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(EncodeByte(c.value), Bytes{c.byte}) << c.value;
}

// The two bytes are value / 256 and value % 256 under C++ truncating division, each cut to its low
// eight bits. For 44100 that is 172 = 0xAC and 68 = 0x44; for 70000, 273 keeps only its low byte
// 0x11 and 112 is 0x70. Negative values give negative parts, so -300 gives -1 and -44, written
// 0xFF and 0xD4; the int32 minimum divides evenly into a quotient whose low byte is zero.
TEST(EncodeHighLow16, GivesQuotientAndRemainderBy256) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {44100, {0xAC, 0x44}},
      {22050, {0x56, 0x22}},
      {0, {0x00, 0x00}},
      {65535, {0xFF, 0xFF}},
      {70000, {0x11, 0x70}},  // bit 16 dropped
      {-1, {0x00, 0xFF}},     // quotient 0, remainder -1
      {-300, {0xFF, 0xD4}},   // quotient -1, remainder -44
      {std::numeric_limits<std::int32_t>::min(), {0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHighLow16(c.value), c.bytes) << c.value;
}

// Any length other than four is a programming error, thrown as EProgrammingError instead of
// padding or cutting the tag.
TEST(EncodeTag, GivesTheFourAsciiBytesAndRejectsOtherLengths) {
  EXPECT_EQ(EncodeTag("dohm"), (Bytes{'d', 'o', 'h', 'm'}));
  EXPECT_THROW(EncodeTag("doh"), platform::EProgrammingError);
}

// Bytes before the offset are left as they were. An offset of 5 in an 8-byte buffer would need
// bytes 5 to 8 and is refused; an offset near the size_t maximum checks that offset plus four does
// not wrap around and slip past the bound.
TEST(PatchBigEndian32, OverwritesFourBytesInPlaceAndRefusesToWritePastTheEnd) {
  Bytes bytes(8, 0xEE);
  PatchBigEndian32(bytes, 4, 0x0102);
  EXPECT_EQ(bytes, (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x00, 0x01, 0x02}));
  EXPECT_THROW(PatchBigEndian32(bytes, 5, 1), platform::EProgrammingError);
  EXPECT_THROW(PatchBigEndian32(bytes, std::numeric_limits<std::size_t>::max() - 1, 1),
               platform::EProgrammingError);
}

// The limit is 2147483647, the largest int32; one more throws platform::Exception rather than
// EProgrammingError.
TEST(LengthField, AcceptsCountsUpToTheSigned32BitMaximumOnly) {
  EXPECT_EQ(LengthField(0), 0);
  EXPECT_EQ(LengthField(2147483647u), 2147483647);
  EXPECT_THROW(LengthField(2147483648u), platform::Exception);
}

TEST(BuildStringRecord, LaysOutHeaderAndText) {
  // Expected type-1 record for "Song": the tag, big-endian words 24, the total length 44 and the
  // type 1, then 2 at offset 24, the text length 4 at offset 28, a 0x01 byte at offset 32, and the
  // four text bytes after the 40-byte header.
  const Bytes expected = {
      'd', 'o', 'h', 'm', 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'S',  'o',  'n',  'g'};
  EXPECT_EQ(BuildStringRecord(1, "Song"), expected);
}

// Slashes and backslashes are rewritten only in path records; these type-4 and type-1 texts keep
// them. "TRANS FLASH" has 11 bytes, so its record is 40 + 11 = 51.
TEST(BuildStringRecord, KeepsTextsOfOtherTypesUnchanged) {
  EXPECT_TRUE(support::SameBytes(BuildStringRecord(4, "AC\\DC/x"),
                                 support::ExpectedStringRecord(4, "AC\\DC/x")));
  EXPECT_TRUE(support::SameBytes(BuildStringRecord(1, "TRANS FLASH"),
                                 support::ExpectedStringRecord(1, "TRANS FLASH")));
  EXPECT_EQ(BuildStringRecord(1, "TRANS FLASH").size(), 51u);
}

// One case: the input path, how many leading bytes to drop as the card root, and the stored text
// expected.
struct PathCase {
  const char* path;
  std::size_t prefixLength;
  const char* stored;
};

class StoredPath : public ::testing::TestWithParam<PathCase> {};

// The stored text, its separately computed size and the built type-2 record must agree, so
// StoredTrackPathSize cannot drift from StoredTrackPath.
TEST_P(StoredPath, DropsTheCardPrefixAndTurnsSeparatorsIntoColons) {
  const PathCase& c = GetParam();
  EXPECT_EQ(StoredTrackPath(c.path, c.prefixLength), c.stored);
  EXPECT_EQ(StoredTrackPathSize(c.path, c.prefixLength), std::string_view(c.stored).size());
  const Bytes record = BuildStringRecord(2, c.path, c.prefixLength);
  EXPECT_TRUE(support::SameBytes(record, support::ExpectedStringRecord(2, c.stored)));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StoredPath,
    ::testing::Values(PathCase{"E:\\mobile\\a.mp3", 2, ":mobile:a.mp3"},
                      PathCase{"E:\\iTunes\\Music\\Song.mp3", 2, ":iTunes:Music:Song.mp3"},
                      PathCase{"X:\\a.mp3", 2, ":a.mp3"},          // any drive letter
                      PathCase{"E:", 2, ""},                       // no longer than the prefix
                      PathCase{"E", 2, ""},
                      PathCase{"", 2, ""},
                      PathCase{"E:\\", 2, ":"},
                      PathCase{"/media/card/mobile/a.mp3", 11, ":mobile:a.mp3"},
                      PathCase{"/media/card", 11, ""},
                      PathCase{"/card/mobile/Band - Song.mp3", 5, ":mobile:Band - Song.mp3"},
                      // both separators, side by side and at the end
                      PathCase{"/card/a\\b//c\\/d\\", 5, ":a:b::c::d:"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return support::TestNameOf(info.param.path); });

// The copy works on eight bytes at a time: every byte value that is near a
// separator, or a separator with its high bit set, must be left alone at
// every position of a word and of the tail, and a separator changed there.
TEST(CopySeparatorsAsColons, ChangesSeparatorsOnlyAtEveryPositionAndLength) {
  // Probes hold both separators, the colon they become, nearby ASCII values and bytes with the
  // high bit set, so a word-wise match that ignored the high bit or compared a range would show.
  const std::uint8_t probes[] = {'/', '\\', ':', '.', '0', '[', ']', 0x00, 0x01, 0x7F, 0x80,
                                 0xAF, 0xDC, 0xFE, 0xFF};
  // Lengths 1 to 19 cover zero, one and two full eight-byte words, with every tail length from 0
  // to 7.
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t position = 0; position < length; ++position) {
      for (const std::uint8_t probe : probes) {
        // The filler is a letter, a separator or 0xFF, so each probe sits among bytes that change
        // and bytes that do not; 190 positions over all lengths, 15 probes and 3 fillers make 8550
        // cases.
        for (const std::uint8_t filler : {std::uint8_t{'a'}, std::uint8_t{'/'}, std::uint8_t{0xFF}}) {
          Bytes from(length, filler);
          from[position] = probe;
          Bytes expected = from;
          for (std::uint8_t& byte : expected) {
            if (byte == '/' || byte == '\\') byte = ':';
          }
          Bytes to(length + 1, 0xEE);  // one byte past the end that must stay
          CopySeparatorsAsColons(to.data(), from.data(), length);
          // ASSERT stops at the first mismatch, so a broken word path reports one case instead of
          // thousands.
          ASSERT_EQ(Bytes(to.begin(), to.end() - 1), expected)
              << "length " << length << " position " << position << " probe " << int{probe};
          ASSERT_EQ(to.back(), 0xEE);
          SeparatorsToColons(from.data(), length);  // in place gives the same
          ASSERT_EQ(from, expected);
        }
      }
    }
  }
}

// With no prefix length given, two bytes are dropped as for a drive letter and colon:
// ":mobile:a.mp3" is 13 bytes and the record 40 + 13 = 53.
TEST(BuildStringRecord, StoresAPathWithTheDefaultWindowsDrivePrefix) {
  const Bytes record = BuildStringRecord(2, "E:\\mobile\\a.mp3");
  EXPECT_EQ(record.size(), 53u);
  EXPECT_EQ(support::ReadU32(record, 8), 53u);
  EXPECT_EQ(support::ReadU32(record, 28), 13u);
}

// Sets the program's code page for one test and puts the previous one back.
class CodePageTest : public ::testing::Test {
 protected:
  // The code page is read before each test body changes it; TearDown sets it back so later tests
  // do not inherit another one.
  void SetUp() override { saved_ = platform::SystemCodePage(); }
  void TearDown() override { platform::SetSystemCodePage(saved_); }

 private:
  platform::TCodePage saved_ = platform::TCodePage::cpWindows1252;
};

TEST_F(CodePageTest, StoresTextsAsUtf8CountingBytesNotCharacters) {
  platform::SetSystemCodePage(platform::TCodePage::cpWindows1252);
  // Text that is already valid UTF-8 is copied as is even under Windows-1252: the accented letter
  // stays two bytes, so the length at offset 28 is 5 and the total 40 + 5 = 45.
  const Bytes record = BuildStringRecord(4, "Caf\xC3\xA9");
  EXPECT_TRUE(support::SameBytes(record, support::ExpectedStringRecord(4, "Caf\xC3\xA9")));
  EXPECT_EQ(support::ReadU32(record, 28), 5u);
  EXPECT_EQ(support::ReadU32(record, 8), 45u);
}

TEST_F(CodePageTest, ReadsFileNamesThatAreNotUtf8WithTheProgramsCodePage) {
  // A lone E9 is not valid UTF-8, so it is decoded with the code page set here, and its two-byte
  // UTF-8 form makes the stored text one byte longer.
  platform::SetSystemCodePage(platform::TCodePage::cpWindows1251);
  // The same byte E9 is the Cyrillic small letter short i in Windows-1251.
  EXPECT_TRUE(support::SameBytes(BuildStringRecord(2, "E:\\mobile\\\xE9.mp3"),
                                 support::ExpectedStringRecord(2, ":mobile:\xD0\xB9.mp3")));
  // Its size, wanted before the record is built, counts the bytes it grew by.
  EXPECT_EQ(StoredTrackPathSize("E:\\mobile\\\xE9.mp3", 2), std::string_view(":mobile:\xD0\xB9.mp3").size());
  // Each name is read by itself: a UTF-8 folder keeps its letters beside a Windows-1251 file name.
  EXPECT_TRUE(support::SameBytes(BuildStringRecord(2, "E:\\\xD0\x96\\\xE9.mp3"),
                                 support::ExpectedStringRecord(2, ":\xD0\x96:\xD0\xB9.mp3")));
}

TEST_F(CodePageTest, ConvertsAStoredPathToUtf8) {
  // Under Windows-1252 the same E9 byte becomes C3 A9, so what a non-UTF-8 name turns into depends
  // on the program's code page.
  platform::SetSystemCodePage(platform::TCodePage::cpWindows1252);
  EXPECT_TRUE(support::SameBytes(BuildStringRecord(2, "E:\\mobile\\Caf\xE9.mp3"),
                                 support::ExpectedStringRecord(2, ":mobile:Caf\xC3\xA9.mp3")));
}

}  // namespace
}  // namespace trackdb
