#include "trackdb/track_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "support/database_bytes.h"
#include "support/sample_databases.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using support::ReadU32;

struct Row {
  std::string file = "E:\\mobile\\Band - Song.mp3";
  std::string artist = "Band";
  std::string title = "Song";
  std::string album;
  std::string bitrate = "128";
  std::string size = "3441234";
  std::string length = "215";
  std::string sampleRate = "44100";
};

using Table = support::TrackTable;

// A table filled row by row.
class TrackRecordsTest : public ::testing::Test {
 protected:
  void Add(const Row& row) {
    table_.Add(row.file, row.artist, row.title, row.album, row.bitrate, row.size, row.length, row.sampleRate);
  }
  TrackLists Lists() const { return table_.Lists(); }
  std::size_t LastTrack() const { return table_.size() - 1; }
  Bytes Build(const Row& row) {
    Add(row);
    return BuildTrackRecords(Lists(), LastTrack());
  }

  Table table_;
};

// The example row with the four numeric texts replaced.
Row WithNumbers(const char* bitrate, const char* size, const char* length, const char* sampleRate) {
  Row row;
  row.bitrate = bitrate;
  row.size = size;
  row.length = length;
  row.sampleRate = sampleRate;
  return row;
}

TEST(BuildTrackListHeader, HoldsTheTrackCount) {
  EXPECT_TRUE(support::SameBytes(BuildTrackListHeader(0), support::ExpectedTrackList(0)));
  EXPECT_TRUE(support::SameBytes(BuildTrackListHeader(300), support::ExpectedTrackList(300)));
}

TEST(BuildTrackItem, LaysOutEveryByteOfTheHeader) {
  const Bytes item = BuildTrackItem({.totalLength = 440,
                                     .stringCount = 4,
                                     .trackId = 92,
                                     .fileSize = 3441234,
                                     .lengthMs = 215000,
                                     .year = 2005,
                                     .bitrate = 128,
                                     .sampleRate = 44100,
                                     .serial = 143,
                                     .value144 = 0x000C0000});
  EXPECT_TRUE(support::SameBytes(
      item, support::ExpectedTrackItem({440, 4, 92, 3441234, 215000, 128, 0xAC, 0x44, 143})));
}

TEST_F(TrackRecordsTest, BuildsTheRecordsOfOneTrack) {
  const Bytes records = Build(Row{});
  support::ByteWriter expected;
  expected.Append(support::ExpectedTrackItem({440, 4, 92, 3441234, 215000, 128, 0xAC, 0x44, 143}))
      .Append(support::ExpectedStringRecord(4, "Band"))
      .Append(support::ExpectedStringRecord(1, "Song"))
      .Append(support::ExpectedStringRecord(5, "other"))
      .Append(support::ExpectedStringRecord(2, ":mobile:Band - Song.mp3"));
  EXPECT_TRUE(support::SameBytes(records, expected.bytes()));
  // The string records start right after the 244-byte header: 44, 44, 45, 63 bytes.
  EXPECT_EQ(ReadU32(records, 244 + 8), 44u);
  EXPECT_EQ(ReadU32(records, 288 + 8), 44u);
  EXPECT_EQ(ReadU32(records, 332 + 8), 45u);
  EXPECT_EQ(ReadU32(records, 377 + 8), 63u);
  EXPECT_EQ(records.size(), 440u);
}

TEST_F(TrackRecordsTest, LeavesOutEmptyTextsAndCountsOnlyTheRecordsWritten) {
  struct Case {
    const char* artist;
    const char* title;
    const char* album;
    std::vector<std::uint32_t> types;
  };
  const Case cases[] = {
      {"", "", "", {5, 2}},
      {"Band", "", "Album", {4, 3, 5, 2}},
      {"", "Song", "", {1, 5, 2}},
      {"A", "T", "L", {4, 1, 3, 5, 2}},
      {" ", "", "", {4, 5, 2}},  // a text of spaces is not empty
  };
  for (const Case& c : cases) {
    Row row;
    row.artist = c.artist;
    row.title = c.title;
    row.album = c.album;
    const Bytes records = Build(row);
    ASSERT_EQ(ReadU32(records, 12), c.types.size()) << c.artist << "/" << c.title << "/" << c.album;
    EXPECT_EQ(ReadU32(records, 8), records.size());
    std::size_t offset = 244;
    for (std::uint32_t type : c.types) {
      EXPECT_EQ(ReadU32(records, offset + 12), type);
      offset += ReadU32(records, offset + 8);
    }
    EXPECT_EQ(offset, records.size());
  }
}

TEST_F(TrackRecordsTest, NumbersTracksFromId92AndSerial143) {
  for (int i = 0; i < 10; ++i) Add(Row{});
  struct Case {
    std::size_t track;
    std::uint32_t id;
    std::uint32_t serial;
  };
  for (const Case& c : {Case{0, 92, 143}, Case{1, 93, 144}, Case{9, 101, 152}}) {
    const Bytes records = BuildTrackRecords(Lists(), c.track);
    EXPECT_EQ(ReadU32(records, 16), c.id) << c.track;
    EXPECT_EQ(ReadU32(records, 116), c.serial) << c.track;
    EXPECT_EQ(ReadU32(records, 172), c.serial) << c.track;
  }
}

TEST_F(TrackRecordsTest, StoresTheNumericFields) {
  struct Case {
    const char* length;
    const char* bitrate;
    const char* sampleRate;
    std::uint32_t at40;  // play length in ms
    std::uint32_t at56;  // bit rate
    std::uint32_t at60;  // sample rate bytes and the two zero bytes after them
  };
  const Case cases[] = {
      {"215", "128", "44100", 0x000347D8, 0x00000080, 0xAC440000},
      {"600", "128", "44100", 0x000927C0, 0x00000080, 0xAC440000},  // an .m4a file's fixed length
      {"0", "0", "0", 0, 0, 0},
      {"1", "-1", "-1", 1000, 0xFFFFFFFF, 0x00FF0000},
      {"2147483", "320", "22050", 2147483000, 320, 0x56220000},
      {"2147484", "320", "70000", 0x80000160, 320, 0x11700000},  // wraps in 32 bits; bit 16 dropped
      {"-1", "320", "48000", 0xFFFFFC18, 320, 0xBB800000},
  };
  for (const Case& c : cases) {
    Row row;
    row.length = c.length;
    row.bitrate = c.bitrate;
    row.sampleRate = c.sampleRate;
    row.size = "123456";
    const Bytes records = Build(row);
    ASSERT_EQ(records.size(), 440u);
    EXPECT_EQ(ReadU32(records, 36), 123456u);
    EXPECT_EQ(ReadU32(records, 40), c.at40) << c.length;
    EXPECT_EQ(ReadU32(records, 56), c.at56) << c.bitrate;
    EXPECT_EQ(ReadU32(records, 60), c.at60) << c.sampleRate;
  }
}

TEST_F(TrackRecordsTest, RejectsNumericFieldsThatAreNotDecimal32BitIntegers) {
  struct Case {
    Row row;
    const char* message;
  };
  auto with = [](std::string Row::*field, const char* text) {
    Row row;
    row.*field = text;
    return row;
  };
  const Case cases[] = {
      {with(&Row::size, "3000000000"), "'3000000000' is not a valid integer value"},
      {with(&Row::size, "2147483648"), "'2147483648' is not a valid integer value"},
      {with(&Row::length, ""), "'' is not a valid integer value"},
      {with(&Row::bitrate, "128k"), "'128k' is not a valid integer value"},
      {with(&Row::sampleRate, "0x10"), "'0x10' is not a valid integer value"},
      {with(&Row::length, " 215"), "' 215' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    Add(c.row);
    try {
      BuildTrackRecords(Lists(), LastTrack());
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const platform::EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST_F(TrackRecordsTest, NamesTheFirstBadFieldInTheOrderLengthSizeBitrateSampleRate) {
  struct Case {
    Row row;
    const char* message;
  };
  const Case cases[] = {
      {WithNumbers("b", "s", "l", "r"), "'l' is not a valid integer value"},
      {WithNumbers("b", "s", "215", "r"), "'s' is not a valid integer value"},
      {WithNumbers("b", "1", "215", "r"), "'b' is not a valid integer value"},
      {WithNumbers("128", "1", "215", "r"), "'r' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    Add(c.row);
    try {
      BuildTrackRecords(Lists(), LastTrack());
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const platform::EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST_F(TrackRecordsTest, ReportsAMissingRowOfAnyListAsAnError) {
  using List = std::vector<std::string> Table::*;
  for (List list : {&Table::files, &Table::artists, &Table::titles, &Table::albums, &Table::bitrates,
                    &Table::sizes, &Table::lengths, &Table::sampleRates}) {
    table_ = Table{};
    Add(Row{});
    Add(Row{});
    (table_.*list).pop_back();
    try {
      BuildTrackRecords(Lists(), 1);
      ADD_FAILURE() << "no error for a short list";
    } catch (const platform::Exception& error) {
      EXPECT_STREQ(error.what(), "List index out of bounds (1)");
    }
  }
}

TEST_F(TrackRecordsTest, TrackFieldReadsTheRowOfEachFieldAndTheFixedKind) {
  Add(Row{});
  Add(Row{"E:\\x.m4a", "Artist", "Title", "Album", "96", "777", "600", "22050"});
  const TrackLists lists = Lists();
  struct Case {
    TrackFieldNumber field;
    const char* text;
  };
  const Case cases[] = {
      {TrackFieldNumber::Artist, "Artist"}, {TrackFieldNumber::Title, "Title"},
      {TrackFieldNumber::Album, "Album"},   {TrackFieldNumber::Kind, "other"},
      {TrackFieldNumber::Length, "600"},    {TrackFieldNumber::Size, "777"},
      {TrackFieldNumber::Path, "E:\\x.m4a"}, {TrackFieldNumber::Bitrate, "96"},
      {TrackFieldNumber::SampleRate, "22050"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackField(lists, 1, c.field), c.text);
  EXPECT_EQ(static_cast<int>(TrackFieldNumber::SampleRate), 8);
}

TEST_F(TrackRecordsTest, StoresThePathBelowAPosixCardRoot) {
  Row row;
  row.file = "/media/card/mobile/Band - Song.mp3";
  Add(row);
  const Bytes records = BuildTrackRecords(Lists(), 0, 11);
  EXPECT_EQ(records.size(), 440u);
  const Bytes path(records.end() - 63, records.end());
  EXPECT_TRUE(support::SameBytes(path, support::ExpectedStringRecord(2, ":mobile:Band - Song.mp3")));
}

}  // namespace
}  // namespace trackdb
