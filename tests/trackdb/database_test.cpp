/*
 * Checks the bytes of track databases built from a TrackTable against layouts assembled record by
 * record from the support helpers, and checks the size arithmetic behind them. Each test starts
 * from a reset item generator, because playlist items take two draws each and the expected bytes
 * depend on where the sequence stands. The layout tests walk the records by reading each record's
 * length from its offset 8. The size tests check that the per-track shares plus the empty size
 * equal the built size, and that sizes beyond 2147483647 are refused with a fixed message.
 */
#include "trackdb/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "support/database_bytes.h"
#include "support/sample_databases.h"
#include "trackdb/playlist_records.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using support::ReadU32;

using Table = support::TrackTable;

// One track: E:\mobile\Band - Song.mp3 by Band, no album.
Table OneTrack() {
  Table table;
  table.Add("E:\\mobile\\Band - Song.mp3", "Band", "Song", "", 128, 3441234, 215, 44100);
  return table;
}

// A table of `count` tracks with texts of varying lengths.
Table ManyTracks(int count) {
  Table table;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    table.Add("E:\\mobile\\Artist " + n + " - Title " + n + ".mp3", i % 3 == 0 ? "" : "Artist " + n,
              "Title " + n, i % 2 == 0 ? "" : "Album", 192, 1000000 + i, 100 + i, 44100);
  }
  return table;
}

// Every database test starts from the generator's state at program start.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetItemRandom(); }
};

// The database of OneTrack(), written out record by record with the offset of each.
Bytes ExpectedOneTrackDatabase() {
  // The playlist block is built once and appended after both playlist data sets, so both copies
  // carry the same two random bytes.
  support::ByteWriter playlist;
  playlist.Append(support::ExpectedPlaylistList())                       // 828
      .Append(support::ExpectedPlaylistHeader(1327, 1, 0x00, 0x01))      // 920
      .Append(support::ExpectedStringRecord(1, "TRANS FLASH"))           // 1028
      .Append(support::ExpectedFixedRecords())                           // 1079
      .Append(support::ExpectedPlaylistItem(0x00, 0x08, 92, 1));         // 2127
  support::ByteWriter file;
  // Total 3762 is the 104-byte header plus data sets of 628, 1515 and 1515 bytes (104 + 628 + 1515
  // + 1515).
  file.Append(support::ExpectedDatabaseHeader(3762))                     // 0
      .Append(support::ExpectedDataSet(628, 1))                          // 104
      .Append(support::ExpectedTrackList(1))                             // 200
      .Append(support::ExpectedTrackItem({440, 4, 92, 3441234, 215000, 128, 0xAC, 0x44, 143}))
      .Append(support::ExpectedStringRecord(4, "Band"))                  // 536
      .Append(support::ExpectedStringRecord(1, "Song"))                  // 580
      .Append(support::ExpectedStringRecord(5, "other"))                 // 624
      .Append(support::ExpectedStringRecord(2, ":mobile:Band - Song.mp3"))  // 669
      .Append(support::ExpectedDataSet(1515, 3))                         // 732
      .Append(playlist.bytes())
      .Append(support::ExpectedDataSet(1515, 2))                         // 2247
      .Append(playlist.bytes());                                         // 2343
  return file.bytes();
}

TEST_F(DatabaseTest, BuildsAOneTrackDatabaseByteForByte) {
  const Bytes database = OneTrack().Build();
  // Stops early on a size mismatch, since the record walk below indexes fixed offsets.
  ASSERT_EQ(database.size(), 3762u);
  EXPECT_TRUE(support::SameBytes(database, ExpectedOneTrackDatabase()));

  struct Record {
    std::size_t offset;
    const char* tag;
    std::uint32_t atOffset8;
  };
  // Each row gives a record's start, its four-byte tag and the value at its offset 8; for records
  // other than the list headers that value is the record's own length, e.g. the track item at 292
  // spans 440 bytes up to the first string record at 536.
  const Record records[] = {
      {0, "dbhm", 3762},    {104, "dshm", 628},  {200, "tlhm", 1},    {292, "tihm", 440},
      {536, "dohm", 44},    {580, "dohm", 44},   {624, "dohm", 45},   {669, "dohm", 63},
      {732, "dshm", 1515},  {828, "plhm", 1},    {920, "pyhm", 1327}, {1028, "dohm", 51},
      {1079, "dohm", 648},  {1727, "dohm", 80},  {1807, "dohm", 80},  {1887, "dohm", 80},
      {1967, "dohm", 80},   {2047, "dohm", 80},  {2127, "pihm", 120}, {2203, "dohm", 44},
      {2247, "dshm", 1515}, {2343, "plhm", 1},   {3642, "pihm", 120},
  };
  for (const Record& r : records) {
    EXPECT_EQ(std::string(database.begin() + static_cast<std::ptrdiff_t>(r.offset),
                          database.begin() + static_cast<std::ptrdiff_t>(r.offset) + 4),
              r.tag)
        << r.offset;
    EXPECT_EQ(ReadU32(database, r.offset + 8), r.atOffset8) << r.offset;
  }
}

TEST_F(DatabaseTest, BuildsTheEmptyDatabaseByteForByte) {
  // The empty size 3082 is 104 + 188 + 1395 + 1395, and each playlist block holds no items.
  const Bytes database = Table{}.Build();
  support::ByteWriter playlist;
  playlist.Append(support::ExpectedPlaylistList())
      .Append(support::ExpectedPlaylistHeader(1207, 0, 0x00, 0x00))
      .Append(support::ExpectedStringRecord(1, "TRANS FLASH"))
      .Append(support::ExpectedFixedRecords());
  support::ByteWriter expected;
  expected.Append(support::ExpectedDatabaseHeader(3082))
      .Append(support::ExpectedDataSet(188, 1))
      .Append(support::ExpectedTrackList(0))
      .Append(support::ExpectedDataSet(1395, 3))
      .Append(playlist.bytes())
      .Append(support::ExpectedDataSet(1395, 2))
      .Append(playlist.bytes());
  EXPECT_EQ(database.size(), 3082u);
  EXPECT_TRUE(support::SameBytes(database, expected.bytes()));
}

TEST_F(DatabaseTest, StoresAPathBelowAPosixCardRootAsOnAWindowsDrive) {
  Table table = OneTrack();
  // Only the path changes; with 11 passed to Build the result must equal the Windows-drive
  // database byte for byte.
  table.rows[0].Path = "/media/card/mobile/Band - Song.mp3";
  EXPECT_TRUE(support::SameBytes(table.Build(11), ExpectedOneTrackDatabase()));
}

TEST_F(DatabaseTest, LaysOutThreeDataSetsWhoseLengthsAddUpToTheFile) {
  for (int count : {0, 1, 2, 5, 40}) {
    // Each count builds from the generator's starting state, so earlier iterations do not shift
    // the random bytes.
    ResetItemRandom();
    const Table table = ManyTracks(count);
    const Bytes database = table.Build();
    const auto n = static_cast<std::size_t>(count);
    // The database header stores the whole file's length at offset 8.
    ASSERT_EQ(ReadU32(database, 8), database.size()) << count;

    // Data sets of types 1, 3 and 2, one after the other up to the end.
    std::size_t offset = 104;
    std::vector<std::uint32_t> types;
    std::vector<std::size_t> starts;
    while (offset < database.size()) {
      // The tag is read the same way as the data, so the comparison does not depend on byte order.
      ASSERT_EQ(ReadU32(database, offset), ReadU32(Bytes{'d', 's', 'h', 'm'}, 0)) << offset;
      starts.push_back(offset);
      types.push_back(ReadU32(database, offset + 12));
      offset += ReadU32(database, offset + 8);
    }
    EXPECT_EQ(offset, database.size());
    ASSERT_EQ(types, (std::vector<std::uint32_t>{1, 3, 2})) << count;
    // The track list sits right after the first data set's 96-byte header, and its count is at
    // offset 8.
    EXPECT_EQ(ReadU32(database, starts[0] + 96 + 8), n);  // the track list's count

    // Each track is 244 bytes plus 40 and its text for each string record.
    std::size_t trackBytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const TrackRow& row = table.rows[i];
      // For OneTrack this gives 244 + 45 + 40 + 23 + 40 + 4 + 40 + 4 = 440, where 23 is the
      // 25-character path less its drive letter and colon; 188 + 440 is the 628 of the first data
      // set.
      trackBytes += 244 + 45 + 40 + (row.Path.size() - 2) + 40 + row.Title.size();
      if (!row.Artist.empty()) trackBytes += 40 + row.Artist.size();
      if (!row.Album.empty()) trackBytes += 40 + row.Album.size();
    }
    // Each playlist data set is 1395 bytes plus a 120-byte item per track, and there are two of
    // them.
    EXPECT_EQ(database.size(), 104 + (188 + trackBytes) + 2 * (1395 + 120 * n)) << count;

    // The two playlist data sets are the same bytes, random bytes included.
    const std::size_t setLength = 1395 + 120 * n;
    ASSERT_EQ(starts[2] - starts[1], setLength);
    // The 16-byte data set headers are skipped because they carry each set's own type, which
    // differs between the two.
    EXPECT_TRUE(std::equal(database.begin() + static_cast<std::ptrdiff_t>(starts[1] + 16),
                           database.begin() + static_cast<std::ptrdiff_t>(starts[2]),
                           database.begin() + static_cast<std::ptrdiff_t>(starts[2] + 16)))
        << count;
  }
}

TEST_F(DatabaseTest, GivesEveryTrackItsIdInTrackAndPlaylistRecords) {
  const Bytes database = ManyTracks(3).Build();
  // Tracks start after the headers; each playlist item lies in the first playlist block.
  std::size_t offset = 104 + 96 + 92;
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadU32(database, offset + 16), 92 + i);
    EXPECT_EQ(ReadU32(database, offset + 116), 143 + i);
    offset += ReadU32(database, offset + 8);
  }
  // After the last track comes the type-3 data set: its 96-byte header, then the 1299 bytes of the
  // block without items, then the first item.
  const std::size_t firstItem = offset + 96 + 1299;
  // The first six draws of the generator after a reset, two per item.
  const std::uint8_t randoms[3][2] = {{0x00, 0x08}, {0xDB, 0x33}, {0x45, 0xAB}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::size_t item = firstItem + 120 * i;
    EXPECT_EQ(database[item + 22], randoms[i][0]) << i;
    EXPECT_EQ(database[item + 23], randoms[i][1]) << i;
    EXPECT_EQ(ReadU32(database, item + 24), 92 + i);
    EXPECT_EQ(ReadU32(database, item + 76 + 24), 1 + i);  // position in the playlist
  }
}

TEST_F(DatabaseTest, SameInputGivesTheSameBytesFromTheGeneratorsStartingState) {
  const Table table = ManyTracks(4);
  const Bytes first = table.Build();
  ResetItemRandom();
  EXPECT_TRUE(support::SameBytes(table.Build(), first));
}

TEST_F(DatabaseTest, LeavesTheGeneratorWhereItStoppedBetweenCalls) {
  // The second build continues the sequence, so its one item takes the third and fourth draws, 219
  // and 51.
  OneTrack().Build();  // draws 0 and 8
  const Bytes second = OneTrack().Build();
  EXPECT_EQ(second[2127 + 22], 0xDB);
  EXPECT_EQ(second[2127 + 23], 0x33);
}

// The size known while the rows are gathered is the size built: the empty
// database and each track's share, with and without an album or an artist.
TEST_F(DatabaseTest, EmptySizeAndTrackSharesAddUpToTheBuiltSize) {
  for (const int count : {0, 1, 7}) {
    const Table table = ManyTracks(count);
    std::size_t size = EmptyDatabaseSize();
    for (int i = 0; i < count; ++i) {
      // The second argument 2 is passed as given; the loop checks that each track adds exactly its
      // share.
      size += TrackShareOfDatabase(table.rows[static_cast<std::size_t>(i)], 2);
    }
    EXPECT_EQ(size, table.Build().size()) << count;
  }
}

TEST(DatabaseSizeTest, ASizeBeyondTheLengthFieldsIsRefusedWithTheBuildersMessage) {
  // 2147483647 is the largest size accepted and one more is refused.
  EXPECT_NO_THROW(CheckDatabaseSize(2147483647));
  try {
    CheckDatabaseSize(2147483648u);
    FAIL() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "The track database is too large: 2147483648 does not fit in a 32-bit length field");
  }
}

}  // namespace
}  // namespace trackdb
