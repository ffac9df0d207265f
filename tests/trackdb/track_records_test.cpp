/*
 * Checks how one track row becomes database bytes: a 244-byte track item followed by string
 * records for artist, title and album, a type-5 record and the stored path. ExampleRow gives the
 * base row and Build places it as track 0. Each case changes a few fields and reads big-endian
 * words back with ReadU32 at fixed offsets. The item's word at offset 8 holds the total length and
 * at offset 12 the number of string records, so leaving a text out changes both.
 */
#include "trackdb/track_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/database_bytes.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using support::ReadU32;

// The worked example's row.
TrackRow ExampleRow() {
  // With Album empty no type-3 record is written, so the records are artist, title, a type-5
  // record holding "other", and the path.
  return {.Path = "E:\\mobile\\Band - Song.mp3", .Artist = "Band", .Title = "Song", .Album = "",
          .Size = 3441234, .Length = 215, .Bitrate = 128, .SampleRate = 44100};
}

// The records of a row as the first track.
Bytes Build(const TrackRow& row) { return BuildTrackRecords(row, 0); }

// A count of 300 is past one byte, so the count field is checked beyond 255.
TEST(BuildTrackListHeader, HoldsTheTrackCount) {
  EXPECT_TRUE(support::SameBytes(BuildTrackListHeader(0), support::ExpectedTrackList(0)));
  EXPECT_TRUE(support::SameBytes(BuildTrackListHeader(300), support::ExpectedTrackList(300)));
}

// The sample rate 44100 is given whole but expected as the bytes 0xAC and 0x44, that is 172 and
// 68, its quotient and remainder by 256.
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

TEST(TrackRecordsTest, BuildsTheRecordsOfOneTrack) {
  const Bytes records = Build(ExampleRow());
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
  // 377 + 63 = 440 ends the last record exactly and matches the 440 expected in the item's total
  // length.
  EXPECT_EQ(records.size(), 440u);
}

// Empty texts give no record, yet the type-5 record and the path are always written, in the order
// 4, 1, 3, 5, 2.
TEST(TrackRecordsTest, LeavesOutEmptyTextsAndCountsOnlyTheRecordsWritten) {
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
    TrackRow row = ExampleRow();
    row.Artist = c.artist;
    row.Title = c.title;
    row.Album = c.album;
    const Bytes records = Build(row);
    ASSERT_EQ(ReadU32(records, 12), c.types.size()) << c.artist << "/" << c.title << "/" << c.album;
    EXPECT_EQ(ReadU32(records, 8), records.size());
    // Each string record carries its length at offset 8 and its type at offset 12, so adding
    // lengths from 244 must land exactly on the end.
    std::size_t offset = 244;
    for (std::uint32_t type : c.types) {
      EXPECT_EQ(ReadU32(records, offset + 12), type);
      offset += ReadU32(records, offset + 8);
    }
    EXPECT_EQ(offset, records.size());
  }
}

// Track n gets id 92 + n at offset 16 and serial 143 + n written twice, at offsets 116 and 172;
// track 9 gives 101 and 152.
TEST(TrackRecordsTest, NumbersTracksFromId92AndSerial143) {
  struct Case {
    std::size_t track;
    std::uint32_t id;
    std::uint32_t serial;
  };
  for (const Case& c : {Case{0, 92, 143}, Case{1, 93, 144}, Case{9, 101, 152}}) {
    const Bytes records = BuildTrackRecords(ExampleRow(), c.track);
    EXPECT_EQ(ReadU32(records, 16), c.id) << c.track;
    EXPECT_EQ(ReadU32(records, 116), c.serial) << c.track;
    EXPECT_EQ(ReadU32(records, 172), c.serial) << c.track;
  }
}

// The figures are stored as the row gives them, negative ones included.
TEST(TrackRecordsTest, StoresTheNumericFields) {
  struct Case {
    std::int32_t length;
    std::int32_t bitrate;
    std::int32_t sampleRate;
    std::uint32_t at40;  // play length in ms
    std::uint32_t at56;  // bit rate
    std::uint32_t at60;  // sample rate bytes and the two zero bytes after them
  };
  // Length is stored as seconds times 1000: 2147484 gives 2147484000, past the int32 maximum,
  // which wraps to 0x80000160, and -1 gives -1000 = 0xFFFFFC18. Bit rate fills a whole word, so -1
  // is 0xFFFFFFFF. Sample rate 48000 gives 0xBB and 0x80, and -1 gives 0x00 and 0xFF.
  const Case cases[] = {
      {215, 128, 44100, 0x000347D8, 0x00000080, 0xAC440000},
      {600, 128, 44100, 0x000927C0, 0x00000080, 0xAC440000},  // an .m4a file's fixed length
      {0, 0, 0, 0, 0, 0},
      {1, -1, -1, 1000, 0xFFFFFFFF, 0x00FF0000},
      {2147483, 320, 22050, 2147483000, 320, 0x56220000},
      {2147484, 320, 70000, 0x80000160, 320, 0x11700000},  // wraps in 32 bits; bit 16 dropped
      {-1, 320, 48000, 0xFFFFFC18, 320, 0xBB800000},
  };
  for (const Case& c : cases) {
    TrackRow row = ExampleRow();
    row.Length = c.length;
    row.Bitrate = c.bitrate;
    row.SampleRate = c.sampleRate;
    row.Size = 123456;
    const Bytes records = Build(row);
    // Only numbers change, so the texts and the 440-byte size stay as in the example.
    ASSERT_EQ(records.size(), 440u);
    EXPECT_EQ(ReadU32(records, 36), 123456u);
    EXPECT_EQ(ReadU32(records, 40), c.at40) << c.length;
    EXPECT_EQ(ReadU32(records, 56), c.at56) << c.bitrate;
    EXPECT_EQ(ReadU32(records, 60), c.at60) << c.sampleRate;
  }
}

TEST(TrackRecordsTest, StoresThePathBelowAPosixCardRoot) {
  TrackRow row = ExampleRow();
  row.Path = "/media/card/mobile/Band - Song.mp3";
  // A prefix of 11 drops "/media/card" and leaves the same stored text as the Windows path, so the
  // size and the last 63-byte record match the example.
  const Bytes records = BuildTrackRecords(row, 0, 11);
  EXPECT_EQ(records.size(), 440u);
  const Bytes path(records.end() - 63, records.end());
  EXPECT_TRUE(support::SameBytes(path, support::ExpectedStringRecord(2, ":mobile:Band - Song.mp3")));
}

}  // namespace
}  // namespace trackdb
