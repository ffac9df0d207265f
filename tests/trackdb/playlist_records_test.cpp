/*
 * Pins the playlist records byte for byte: the item generator's fixed sequence and range, the list
 * and playlist headers, the six fixed records, and the 76-byte item plus 44-byte data pairs. Items
 * draw two generator values each, so the fixture resets the generator before every test and the
 * tests reset it again before rebuilding anything they compare. Items built one by one are checked
 * against AppendPlaylistItems and against the tail of BuildPlaylistBlock, whose length grows by
 * 120 bytes per track from 1299.
 */
#include "trackdb/playlist_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/database_bytes.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using support::ReadU32;

// Every test starts from the generator's state at program start.
class PlaylistRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetItemRandom(); }

  // The playlist items of `count` tracks, as the assembly builds them.
  static Bytes Items(int count) {
    Bytes items;
    for (int i = 0; i < count; ++i) {
      // Track ids start at 92 and playlist positions at 1, as in the assembled database.
      const Bytes item = BuildPlaylistItem(i + 92);
      const Bytes data = BuildPlaylistItemData(i + 1);
      items.insert(items.end(), item.begin(), item.end());
      items.insert(items.end(), data.begin(), data.end());
    }
    return items;
  }
};

TEST_F(PlaylistRecordsTest, ItemRandomGivesTheSameFirstDrawsEveryRun) {
  // A reset must bring the sequence back to its start, checked by the first two draws after
  // ResetItemRandom.
  const std::vector<std::uint32_t> expected = {0, 8, 219, 51, 69, 171, 81, 41, 94, 108, 20, 121};
  std::vector<std::uint32_t> draws;
  for (int i = 0; i < 12; ++i) draws.push_back(ItemRandom());
  EXPECT_EQ(draws, expected);

  ResetItemRandom();
  EXPECT_EQ(ItemRandom(), 0u);
  EXPECT_EQ(ItemRandom(), 8u);
}

TEST_F(PlaylistRecordsTest, ItemRandomStaysBelow255) {
  std::vector<int> seen(256, 0);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t value = ItemRandom();
    // Values are below 255, and the loop below requires every value from 0 to 254 to turn up at
    // least once in 100000 draws.
    ASSERT_LT(value, 255u);
    ++seen[value];
  }
  for (int value = 0; value < 255; ++value) EXPECT_GT(seen[value], 0) << value;
}

TEST(BuildPlaylistListHeader, HoldsThePlaylistCount) {
  EXPECT_TRUE(support::SameBytes(BuildPlaylistListHeader(1), support::ExpectedPlaylistList()));
}

TEST(BuildPlaylistHeader, StoresTheItemCountTwice) {
  struct Case {
    std::int32_t total;
    std::int32_t count;
    std::uint8_t high;
    std::uint8_t low;
  };
  // The last case has 300 items, 0x012C, and a total of 1207 + 120 * 300; the count's high and low
  // bytes are passed to the expected header.
  const Case cases[] = {{1207, 0, 0x00, 0x00}, {1327, 1, 0x00, 0x01}, {1207 + 36000, 300, 0x01, 0x2C}};
  for (const Case& c : cases) {
    const Bytes header = BuildPlaylistHeader(c.total, c.count, 0);
    EXPECT_TRUE(support::SameBytes(
        header, support::ExpectedPlaylistHeader(static_cast<std::uint32_t>(c.total),
                                                static_cast<std::uint32_t>(c.count), c.high, c.low)))
        << c.count;
  }
  // 300 items: 00 00 01 2C at offset 16, 01 2C at offsets 40 and 41.
  const Bytes header = BuildPlaylistHeader(1207 + 36000, 300, 0);
  EXPECT_EQ(ReadU32(header, 16), 0x12Cu);
  EXPECT_EQ(header[40], 0x01);
  EXPECT_EQ(header[41], 0x2C);
}

TEST(BuildPlaylistHeader, StoresTheLowEightBitsOfTheThirdArgumentAtOffset20) {
  EXPECT_EQ(BuildPlaylistHeader(1207, 0, 0)[20], 0x00);
  // 0x1FF keeps only its low byte 0xFF, and the header stays 108 bytes long.
  EXPECT_EQ(BuildPlaylistHeader(1207, 0, 0x1FF)[20], 0xFF);
  EXPECT_EQ(BuildPlaylistHeader(1207, 0, 0x1FF).size(), 108u);
}

TEST(BuildPlaylistFixedRecords, GivesTheSixFixedRecords) {
  const Bytes fixed = BuildPlaylistFixedRecords();
  EXPECT_EQ(fixed.size(), 1048u);
  EXPECT_TRUE(support::SameBytes(fixed, support::ExpectedFixedRecords()));
}

TEST_F(PlaylistRecordsTest, BuildsItemsWithTwoDrawsEach) {
  struct Case {
    std::uint8_t random1;
    std::uint8_t random2;
  };
  // The draws 0, 8, 219, 51, 69 and 171 in hex, two per item in build order.
  const Case cases[] = {{0x00, 0x08}, {0xDB, 0x33}, {0x45, 0xAB}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const Bytes item = BuildPlaylistItem(static_cast<std::int32_t>(i + 92));
    const Bytes data = BuildPlaylistItemData(static_cast<std::int32_t>(i + 1));
    Bytes both = item;
    both.insert(both.end(), data.begin(), data.end());
    EXPECT_EQ(item.size(), 76u);
    EXPECT_EQ(data.size(), 44u);
    EXPECT_TRUE(support::SameBytes(
        both, support::ExpectedPlaylistItem(cases[i].random1, cases[i].random2, i + 92, i + 1)))
        << i;
  }
}

TEST_F(PlaylistRecordsTest, ItemsOfManyTracksAreTheItemsBuiltOneByOne) {
  for (int count : {0, 1, 7, 300}) {
    ResetItemRandom();
    const Bytes oneByOne = Items(count);
    ResetItemRandom();
    // The 0xEE byte shows that the items are appended after existing contents, not written over
    // them.
    Bytes all = {0xEE};  // appended after what the buffer holds
    AppendPlaylistItems(all, count);
    // 120 bytes per item, so 300 items add 36000 bytes.
    ASSERT_EQ(all.size(), 1u + 120u * static_cast<unsigned>(count)) << count;
    EXPECT_EQ(all.front(), 0xEE);
    EXPECT_TRUE(support::SameBytes(Bytes(all.begin() + 1, all.end()), oneByOne)) << count;
  }
}

TEST_F(PlaylistRecordsTest, BuildsTheBlockWithoutItems) {
  const Bytes block = BuildPlaylistBlock(0);
  support::ByteWriter expected;
  expected.Append(support::ExpectedPlaylistList())
      .Append(support::ExpectedPlaylistHeader(1207, 0, 0x00, 0x00))
      .Append(support::ExpectedStringRecord(1, "TRANS FLASH"))
      .Append(support::ExpectedFixedRecords());
  // 1299 bytes are the list header, the 108-byte playlist header, the 51-byte name record and the
  // 1048 fixed bytes.
  EXPECT_EQ(block.size(), 1299u);
  EXPECT_TRUE(support::SameBytes(block, expected.bytes()));
}

TEST_F(PlaylistRecordsTest, BuildsTheBlockOfOneTrack) {
  const Bytes block = BuildPlaylistBlock(1);
  support::ByteWriter expected;
  expected.Append(support::ExpectedPlaylistList())
      .Append(support::ExpectedPlaylistHeader(1327, 1, 0x00, 0x01))
      .Append(support::ExpectedStringRecord(1, "TRANS FLASH"))
      .Append(support::ExpectedFixedRecords())
      .Append(support::ExpectedPlaylistItem(0x00, 0x08, 92, 1));
  EXPECT_EQ(block.size(), 1419u);
  EXPECT_TRUE(support::SameBytes(block, expected.bytes()));
}

TEST_F(PlaylistRecordsTest, BlockLengthGrowsBy120PerTrack) {
  for (int count : {2, 3, 300}) {
    ResetItemRandom();
    const Bytes block = BuildPlaylistBlock(count);
    EXPECT_EQ(block.size(), 1299u + 120u * static_cast<unsigned>(count));
    ResetItemRandom();
    // The generator is reset again so the items built one by one take the same draws as the
    // block's items.
    EXPECT_TRUE(support::SameBytes(Bytes(block.begin() + 1299, block.end()), Items(count))) << count;
    // The playlist header starts at 92, after the list header, and its length at offset 8 covers
    // everything from there to the block's end, e.g. 1419 - 92 = 1327 for one track.
    EXPECT_EQ(ReadU32(block, 92 + 8), block.size() - 92);  // the playlist's total length
    EXPECT_EQ(ReadU32(block, 92 + 16), static_cast<unsigned>(count));
  }
}

TEST_F(PlaylistRecordsTest, SameItemsGiveTheSameBlockAfterAReset) {
  const Bytes first = BuildPlaylistBlock(5);
  ResetItemRandom();
  const Bytes second = BuildPlaylistBlock(5);
  EXPECT_TRUE(support::SameBytes(first, second));
  // Without a reset the generator goes on, and the items differ.
  const Bytes third = BuildPlaylistBlock(5);
  EXPECT_NE(first, third);
}

}  // namespace
}  // namespace trackdb
