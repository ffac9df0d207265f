/*
 * Tests ReadDatabase on databases built by the support writers. It checks the record list (offset,
 * depth, tag, header length, length or count, type, text) and the decoded tracks and playlists.
 * Corruption tests mutate a field-by-field rebuild of the worked example, and each must raise one
 * EDatabaseFormatError with an exact message and offset. Oddity tests patch fixed values and
 * expect a note on exactly one record, while tracks and playlists still read. Round-trip tests
 * build databases from track tables and compare what comes back, and every test runs with the code
 * page pinned by the fixture.
 */
#include "trackdb/database_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/database_bytes.h"
#include "support/sample_databases.h"
#include "trackdb/playlist_records.h"
#include "trackdb/record_encoding.h"

namespace trackdb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The message of the format error that reading `bytes` raises, or "" when
// it reads without one.
std::string FormatErrorOf(const Bytes& bytes, std::size_t* offset = nullptr) {
  // Only EDatabaseFormatError is caught; any other exception leaves the test as a failure.
  // `*offset` is written only when an error is raised.
  try {
    ReadDatabase(bytes);
  } catch (const EDatabaseFormatError& error) {
    if (offset != nullptr) *offset = error.Offset();
    return error.what();
  }
  return "";
}

// Pins the system code page to Windows-1252 for every test, since rows with non-UTF-8 bytes are
// converted through it; TearDown restores the saved value so later tests see the original page.
class DatabaseReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::SystemCodePage();
    platform::SetSystemCodePage(platform::TCodePage::cpWindows1252);
  }
  void TearDown() override { platform::SetSystemCodePage(saved_); }

 private:
  platform::TCodePage saved_ = platform::TCodePage::cpWindows1252;
};

// One expected entry of contents.records, in file order; type and text are nullopt for records
// that carry none.
struct ExpectedRecord {
  std::size_t offset;
  int depth;
  const char* tag;
  // The total length of the record, or the item count for the list records "tlhm" and "plhm".
  std::uint32_t lengthOrCount;
  std::optional<std::int32_t> type;
  std::optional<std::string> text;
};

void ExpectRecords(const DatabaseContents& contents, const std::vector<ExpectedRecord>& expected) {
  ASSERT_EQ(contents.records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DatabaseRecord& actual = contents.records[i];
    const ExpectedRecord& want = expected[i];
    SCOPED_TRACE("record " + std::to_string(i) + " at " + std::to_string(want.offset));
    EXPECT_EQ(actual.offset, want.offset);
    EXPECT_EQ(actual.depth, want.depth);
    EXPECT_EQ(actual.tag, want.tag);
    const std::string tag = want.tag;
    // The header length follows from the tag alone; the list tags "tlhm" and "plhm" fall to the
    // last branch and get 92.
    const std::uint32_t headerLength = tag == "dbhm"   ? 104
                                       : tag == "dshm" ? 96
                                       : tag == "tihm" ? 244
                                       : tag == "dohm" ? 24
                                       : tag == "pyhm" ? 108
                                       : tag == "pihm" ? 76
                                                       : 92;
    EXPECT_EQ(actual.headerLength, headerLength);
    EXPECT_EQ(actual.lengthOrCount, want.lengthOrCount);
    // Only the two list records store a count in place of a total length.
    EXPECT_EQ(actual.isCount, tag == "tlhm" || tag == "plhm");
    EXPECT_EQ(actual.type, want.type);
    EXPECT_EQ(actual.text, want.text);
    // gtest evaluates the streamed message only on failure, so front() is called only when notes
    // is not empty.
    EXPECT_TRUE(actual.notes.empty()) << actual.notes.front();
  }
}

// The records of one playlist block at `at` ("plhm"), with the given items.
void AddPlaylistBlock(std::vector<ExpectedRecord>& records, std::size_t at, std::size_t items) {
  // Offsets are relative to the "plhm" at `at`: its 92-byte header puts "pyhm" at +92, and the
  // 108-byte pyhm header puts the name at +200. The 51-byte name puts the 648-byte fixed record at
  // +251, then five 80-byte records run from +899, and items start at +1299 = 899 + 400.
  records.push_back({at, 2, "plhm", 1, std::nullopt, std::nullopt});
  // The pyhm total is 108 + 51 + 648 + 5 * 80 = 1207 plus 120 per item; with one item, 1327.
  records.push_back({at + 92, 3, "pyhm", static_cast<std::uint32_t>(1207 + 120 * items), std::nullopt,
                     std::nullopt});
  records.push_back({at + 200, 4, "dohm", 51, 1, "TRANS FLASH"});
  records.push_back({at + 251, 4, "dohm", 648, 100, std::nullopt});
  for (std::size_t k = 0; k < 5; ++k)
    records.push_back({at + 899 + 80 * k, 4, "dohm", 80, 52, std::nullopt});
  for (std::size_t i = 0; i < items; ++i) {
    records.push_back({at + 1299 + 120 * i, 4, "pihm", 120, std::nullopt, std::nullopt});
    // Each 120-byte item is a 76-byte pihm header followed by a 44-byte data record, hence +1375 =
    // 1299 + 76.
    records.push_back({at + 1375 + 120 * i, 5, "dohm", 44, 100, std::nullopt});
  }
}

TEST_F(DatabaseReaderTest, ReadsTheWorkedExample) {
  const DatabaseContents contents = ReadDatabase(support::WorkedExampleDatabase());

  std::vector<ExpectedRecord> records = {
      {0, 0, "dbhm", 3762, std::nullopt, std::nullopt},
      {104, 1, "dshm", 628, 1, std::nullopt},
      {200, 2, "tlhm", 1, std::nullopt, std::nullopt},
      {292, 3, "tihm", 440, std::nullopt, std::nullopt},
      {536, 4, "dohm", 44, 4, "Band"},
      {580, 4, "dohm", 44, 1, "Song"},
      {624, 4, "dohm", 45, 5, "other"},
      {669, 4, "dohm", 63, 2, ":mobile:Band - Song.mp3"},
      {732, 1, "dshm", 1515, 3, std::nullopt},
  };
  // The first playlist data set starts at 732 (104 + 628), and its 96-byte header puts the list at
  // 828; 96 + 1419 gives its total of 1515.
  AddPlaylistBlock(records, 828, 1);
  // 732 + 1515 = 2247, and its block at 2343 ends at 2343 + 1419 = 3762, the database's total.
  records.push_back({2247, 1, "dshm", 1515, 2, std::nullopt});
  AddPlaylistBlock(records, 2343, 1);
  ExpectRecords(contents, records);

  ASSERT_EQ(contents.tracks.size(), 1u);
  const TrackInfo& track = contents.tracks[0];
  EXPECT_EQ(track.offset, 292u);
  EXPECT_EQ(track.id, 92);
  EXPECT_EQ(track.artist, "Band");
  EXPECT_EQ(track.title, "Song");
  EXPECT_EQ(track.album, "");
  EXPECT_EQ(track.other, "other");
  EXPECT_EQ(track.path, ":mobile:Band - Song.mp3");
  EXPECT_EQ(track.lengthMs, 215000);
  // 215000 ms gives 215 seconds.
  EXPECT_EQ(track.LengthSeconds(), 215);
  EXPECT_EQ(track.size, 3441234);
  EXPECT_EQ(track.bitrate, 128);
  EXPECT_EQ(track.sampleRate, 44100u);

  ASSERT_EQ(contents.playlists.size(), 2u);
  // Playlists are reported at their "pyhm" (plhm + 92) and items at their "pihm" (plhm + 1299):
  // 828 gives 920 and 2127, and 2343 gives 2435 and 3642. Types 3 then 2 follow the file order of
  // the data sets.
  const std::size_t playlistOffsets[] = {920, 2435};
  const std::size_t itemOffsets[] = {2127, 3642};
  const std::int32_t dataSetTypes[] = {3, 2};
  for (std::size_t p = 0; p < 2; ++p) {
    const PlaylistInfo& playlist = contents.playlists[p];
    EXPECT_EQ(playlist.offset, playlistOffsets[p]);
    EXPECT_EQ(playlist.dataSetType, dataSetTypes[p]);
    EXPECT_EQ(playlist.name, "TRANS FLASH");
    ASSERT_EQ(playlist.items.size(), 1u);
    EXPECT_EQ(playlist.items[0].offset, itemOffsets[p]);
    EXPECT_EQ(playlist.items[0].trackId, 92);
    EXPECT_EQ(playlist.items[0].position, 1);
    EXPECT_EQ(playlist.items[0].random1, 0x00);
    EXPECT_EQ(playlist.items[0].random2, 0x08);
  }
}

TEST_F(DatabaseReaderTest, ReadsTheEmptyDatabase) {
  const Bytes bytes = support::EmptyDatabase();
  // 3082 = 104 + 188 + 2 * 1395: the track data set is a 96-byte header plus a 92-byte empty list,
  // and each playlist data set is 96 + 1299.
  ASSERT_EQ(bytes.size(), 3082u);
  const DatabaseContents contents = ReadDatabase(bytes);

  std::vector<ExpectedRecord> records = {
      {0, 0, "dbhm", 3082, std::nullopt, std::nullopt},
      {104, 1, "dshm", 188, 1, std::nullopt},
      {200, 2, "tlhm", 0, std::nullopt, std::nullopt},
      {292, 1, "dshm", 1395, 3, std::nullopt},
  };
  AddPlaylistBlock(records, 388, 0);
  records.push_back({1687, 1, "dshm", 1395, 2, std::nullopt});
  AddPlaylistBlock(records, 1783, 0);
  ExpectRecords(contents, records);

  EXPECT_TRUE(contents.tracks.empty());
  ASSERT_EQ(contents.playlists.size(), 2u);
  for (const PlaylistInfo& playlist : contents.playlists) {
    EXPECT_EQ(playlist.name, "TRANS FLASH");
    EXPECT_TRUE(playlist.items.empty());
  }
}

// ---------------------------------------------------------------------------
// Corruption table: the worked example written out field by field, then one
// mutated copy per failure mode, each with the message it must raise.

// The worked example, field by field; the offsets are those of the file.
Bytes AnnotatedWorkedExample() {
  // Offsets in the comments are those of the first copy. The item count at +40 is stored twice: as
  // the 00 01 bytes at 960 and as the U32 at 964.
  support::ByteWriter playlist;  // 1419 bytes, at 828 and again at 2343
  playlist.Tag("plhm").U32(92).U32(1).Zeros(80)                           // 828 playlist list, count 1
      .Tag("pyhm").U32(108).U32(1327)                                     // 920 playlist, total 1327
      .U32(7).U32(1)                                                      // 932 7 data records, 1 item
      .Zeros(20).Raw({0x00, 0x01, 0x00, 0x00}).U32(1).Zeros(60)           // 940 item count at +40
      .Append(support::ExpectedStringRecord(1, "TRANS FLASH"))            // 1028 name, 51 bytes
      .Append(support::ExpectedFixedRecords())                            // 1079 648 + 5 * 80 bytes
      .Tag("pihm").U32(76).U32(120).U32(1)                                // 2127 item, total 120, 1 record
      .Zeros(6).Raw({0x00, 0x08}).U32(92).U32(0xBFA7EAE1).Zeros(44)       // 2143 random 00 08, track 92
      .Tag("dohm").U32(24).U32(44).U32(100)                               // 2203 item data, total 44
      .Zeros(8).U32(1).Zeros(16);                                         // 2219 position 1
  // The same playlist bytes go in twice, so the two playlist data sets differ only in the type of
  // their "dshm".
  support::ByteWriter file;
  file.Tag("dbhm").U32(104).U32(3762)                                     // 0 database header
      .U32(1).U32(13).U32(3).Text("Qrx_Soni").Raw({0x02}).Zeros(71)       // 12 ... 3 data sets at +20
      .Tag("dshm").U32(96).U32(628).U32(1).Zeros(80)                      // 104 data set, type 1
      .Tag("tlhm").U32(92).U32(1).Zeros(80)                               // 200 track list, count 1
      .Tag("tihm").U32(244).U32(440).U32(4)                               // 292 track, total 440, 4 texts
      .U32(92).U32(1).Zeros(4).Raw({0x00, 0x01}).Zeros(2)                 // 308 id 92
      .U32(0xBFA6B7CE).U32(3441234).U32(215000).Zeros(8)                  // 324 size at 328, length at 332
      .U32(2005).U32(128).Raw({0xAC, 0x44}).Zeros(42)                     // 344 bit rate at 348, rate at 352
      .U32(0xBFA6B7CE).Zeros(4).U32(0xA0D816A5).U32(143)                  // 396 serial at 408
      .Zeros(4).U32(0x0000FFFF).Zeros(16)                                 // 412
      .Raw({0x00, 0x0C, 0x00, 0x00}).Zeros(16)                            // 436
      .Raw({0x02, 0x00, 0x00, 0x00}).U32(0xA0D816A5).U32(143).Zeros(68)   // 456 serial at 464
      .Tag("dohm").U32(24).U32(44).U32(4)                                 // 536 artist, total 44
      .Zeros(8).U32(2).U32(4).Raw({0x01, 0, 0, 0}).Zeros(4).Text("Band")  // 552 length 4 at 564
      .Tag("dohm").U32(24).U32(44).U32(1)                                 // 580 title
      .Zeros(8).U32(2).U32(4).Raw({0x01, 0, 0, 0}).Zeros(4).Text("Song")  // 596
      .Tag("dohm").U32(24).U32(45).U32(5)                                 // 624 "other"
      .Zeros(8).U32(2).U32(5).Raw({0x01, 0, 0, 0}).Zeros(4).Text("other") // 640
      .Tag("dohm").U32(24).U32(63).U32(2)                                 // 669 path, total 63
      .Zeros(8).U32(2).U32(23).Raw({0x01, 0, 0, 0}).Zeros(4)              // 685 length 23 at 697
      .Text(":mobile:Band - Song.mp3")                                    // 709 text, to 732
      .Tag("dshm").U32(96).U32(1515).U32(3).Zeros(80)                     // 732 data set, type 3
      .Append(playlist.bytes())                                           // 828
      .Tag("dshm").U32(96).U32(1515).U32(2).Zeros(80)                     // 2247 data set, type 2
      .Append(playlist.bytes());                                          // 2343, to 3762
  return file.bytes();
}

TEST_F(DatabaseReaderTest, AnnotatedExampleIsWhatTheWriterBuildsAndReadsCleanly) {
  const Bytes annotated = AnnotatedWorkedExample();
  // Checks that the hand-written bytes equal the writer's output, so the absolute offsets in the
  // tables below are offsets of the real worked example.
  ASSERT_TRUE(support::SameBytes(annotated, support::WorkedExampleDatabase()));
  EXPECT_EQ(FormatErrorOf(annotated), "");
}

// One failure mode: the test truncates, then patches, then appends, in that order, before reading.
struct Corruption {
  const char* name;
  std::size_t truncateTo;   // kKeep: no truncation
  std::size_t patchAt;      // kKeep: no patch
  Bytes patch;              // written over the bytes at patchAt
  Bytes append;             // added at the end
  // The start of the record the reader reports, which can differ from patchAt.
  // TrackItemHeaderLength, for example, patches 296 (the header-length field of the "tihm" at 292)
  // and the error names 292.
  std::size_t offset;       // the offset the message names
  const char* problem;      // the message after "Malformed database at offset N: "
};

// Lets gtest print a parameter by its name in place of its bytes.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// The largest size_t; no real offset or size reaches it.
constexpr std::size_t kKeep = static_cast<std::size_t>(-1);

// Writes the value through ByteWriter so that patched fields have the byte order of the database.
Bytes U32Bytes(std::uint32_t value) { return support::ByteWriter().U32(value).bytes(); }

// DataSetTooShortForAList sets the first data set's total to 100, so it ends at 204 and leaves 4
// bytes after the list start at 200. CutBeforeTheLastByte names 3718 = 3762 - 44, the last item
// data record. FewerStringRecordsThanPresent leaves the 63-byte path record at 669 unread.
// MorePlaylistDataRecordsThanPresent makes the reader look for two more "dohm" records and meet
// the item's "pihm" at 2127. The 0xFFFFFFFF entries expect the same message form as the ordinary
// oversize values.
const Corruption kCorruptions[] = {
    // Truncated files.
    {"Empty", 0, kKeep, {}, {}, 0, "the file is empty"},
    {"CutInsideTheFirstTwelveBytes", 6, kKeep, {}, {}, 0, "the file ends at 6, inside the header of a record"},
    {"CutInsideTheDatabaseHeader", 50, kKeep, {}, {}, 0,
     "the file ends at 50, inside the 104-byte header of record \"dbhm\""},
    {"CutInsideATrackItemHeader", 400, kKeep, {}, {}, 292,
     "the file ends at 400, inside the 244-byte header of record \"tihm\""},
    {"CutInsideTheCommonPartOfAHeader", 300, kKeep, {}, {}, 292,
     "the file ends at 300, inside the header of a record"},
    {"CutInsideAStringRecordText", 720, kKeep, {}, {}, 669,
     "the file ends at 720, inside the text of string data record \"dohm\" (23 bytes from 709)"},
    {"CutBetweenDataSets", 732, kKeep, {}, {}, 732, "the file ends here, before the header of a record"},
    {"CutInsideAFixedPlaylistRecord", 1500, kKeep, {}, {}, 1079,
     "the file ends at 1500, inside record \"dohm\" (total length 648)"},
    {"CutBeforeTheLastByte", 3761, kKeep, {}, {}, 3718,
     "the file ends at 3761, inside record \"dohm\" (total length 44)"},
    // Tags.
    {"WrongDatabaseTag", kKeep, 0, {'D', 'B', 'H', 'M'}, {}, 0,
     "found tag \"DBHM\" where record \"dbhm\" belongs"},
    {"WrongTrackItemTag", kKeep, 292, {'t', 'i', 'h', 'x'}, {}, 292,
     "found tag \"tihx\" where record \"tihm\" belongs"},
    {"TagWithAZeroByte", kKeep, 1028, {'d', 'o', 0x00, 'm'}, {}, 1028,
     "found tag \"do\\x00m\" where record \"dohm\" belongs"},
    {"DataSetWithoutAList", kKeep, 200, {'p', 'y', 'h', 'm'}, {}, 200,
     "found tag \"pyhm\" where a list record (\"tlhm\" or \"plhm\") belongs"},
    // Header lengths.
    {"TrackItemHeaderLength", kKeep, 296, U32Bytes(240), {}, 292,
     "record \"tihm\" declares header length 240, but its header is 244 bytes"},
    {"PlaylistItemHeaderLength", kKeep, 2131, U32Bytes(0), {}, 2127,
     "record \"pihm\" declares header length 0, but its header is 76 bytes"},
    // Total lengths.
    {"TrackItemBeyondItsDataSet", kKeep, 300, U32Bytes(9999), {}, 292,
     "record \"tihm\" declares total length 9999 beyond its parent's end (732)"},
    {"TotalLengthThatWouldOverflow", kKeep, 300, U32Bytes(0xFFFFFFFF), {}, 292,
     "record \"tihm\" declares total length 4294967295 beyond its parent's end (732)"},
    {"StringRecordBeyondItsTrack", kKeep, 677, U32Bytes(64), {}, 669,
     "record \"dohm\" declares total length 64 beyond its parent's end (732)"},
    {"DataRecordShorterThanItsHeader", kKeep, 544, U32Bytes(20), {}, 536,
     "record \"dohm\" declares total length 20, less than its 24-byte header"},
    {"DataSetTooShortForAList", kKeep, 112, U32Bytes(100), {}, 200,
     "only 4 bytes left before the end of the parent record (204), too few for a record header"},
    {"StringRecordTooShortForItsFields", kKeep, 544, U32Bytes(30), {}, 536,
     "string data record \"dohm\" of type 4 declares total length 30, too short for the 40 bytes "
     "before its text"},
    {"ItemDataTooShortForThePosition", kKeep, 2211, U32Bytes(24), {}, 2203,
     "record \"dohm\" of a playlist item declares total length 24, too short for the item's position "
     "(28 bytes)"},
    // Counts.
    {"MoreDataSetsThanPresent", kKeep, 20, U32Bytes(4), {}, 0,
     "record \"dbhm\" declares 4 data sets, but only 3 fit before its end (3762)"},
    {"MoreTracksThanPresent", kKeep, 208, U32Bytes(2), {}, 200,
     "record \"tlhm\" declares 2 track items, but only 1 fit before the end of its data set (732)"},
    {"MoreStringRecordsThanPresent", kKeep, 304, U32Bytes(5), {}, 292,
     "record \"tihm\" declares 5 string data records, but only 4 fit before its end (732)"},
    {"HugeStringRecordCount", kKeep, 304, U32Bytes(0xFFFFFFFF), {}, 292,
     "record \"tihm\" declares 4294967295 string data records, but only 4 fit before its end (732)"},
    {"MorePlaylistItemsThanPresent", kKeep, 936, U32Bytes(2), {}, 920,
     "record \"pyhm\" declares 2 playlist items, but only 1 fit before its end (2247)"},
    {"MorePlaylistDataRecordsThanPresent", kKeep, 932, U32Bytes(9), {}, 2127,
     "found tag \"pihm\" where record \"dohm\" belongs"},
    {"FewerStringRecordsThanPresent", kKeep, 304, U32Bytes(3), {}, 669,
     "63 bytes left over after the string data records of record \"tihm\" at 292, before its end (732)"},
    {"FewerPlaylistsThanPresent", kKeep, 836, U32Bytes(0), {}, 920,
     "1327 bytes left over after the list of record \"dshm\" at 732, before its end (2247)"},
    // String lengths.
    {"TextLongerThanItsRecord", kKeep, 697, U32Bytes(24), {}, 669,
     "string data record \"dohm\" declares a text of 24 bytes, beyond its end (its total length 63 "
     "leaves 23)"},
    {"TextLengthThatWouldOverflow", kKeep, 697, U32Bytes(0xFFFFFFFF), {}, 669,
     "string data record \"dohm\" declares a text of 4294967295 bytes, beyond its end (its total length "
     "63 leaves 23)"},
    // The database's total length against the file.
    {"DatabaseLongerThanTheFile", kKeep, 8, U32Bytes(4000), {}, 0,
     "record \"dbhm\" declares total length 4000, but the file is 3762 bytes long"},
    {"DatabaseShorterThanItsDataSets", kKeep, 8, U32Bytes(3000), {}, 2247,
     "record \"dshm\" declares total length 1515 beyond its parent's end (3000)"},
    {"TrailingBytes", kKeep, kKeep, {}, {0xDE, 0xAD, 0xBE, 0xEF, 0x00}, 3762,
     "5 bytes follow the end of the database (its total length is 3762)"},
};

// Inherits DatabaseReaderTest so that the code page fixture also wraps each parameterised case.
class CorruptionTest : public DatabaseReaderTest, public ::testing::WithParamInterface<Corruption> {};

TEST_P(CorruptionTest, RaisesItsOwnMessageAtItsOffset) {
  const Corruption& c = GetParam();
  Bytes bytes = AnnotatedWorkedExample();
  if (c.truncateTo != kKeep) bytes.resize(c.truncateTo);
  if (c.patchAt != kKeep) {
    // A patch must lie inside the bytes, which may have been truncated first.
    ASSERT_LE(c.patchAt + c.patch.size(), bytes.size());
    std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.patchAt));
  }
  bytes.insert(bytes.end(), c.append.begin(), c.append.end());

  // Preset to kKeep, which no entry expects, so a read that raises nothing fails both
  // expectations.
  std::size_t offset = kKeep;
  EXPECT_EQ(FormatErrorOf(bytes, &offset),
            "Malformed database at offset " + std::to_string(c.offset) + ": " + c.problem);
  EXPECT_EQ(offset, c.offset);
}

// Test names come from each entry's name, which gtest requires to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkedExample, CorruptionTest, ::testing::ValuesIn(kCorruptions),
                         [](const ::testing::TestParamInfo<Corruption>& info) { return info.param.name; });

TEST_F(DatabaseReaderTest, EveryTruncationIsAFormatError) {
  // Whatever the cut, the reader reports it and reads nothing past the end
  // (the sanitizer build would catch a stray read).
  const Bytes whole = AnnotatedWorkedExample();
  // Every prefix from 0 to one byte short of the whole file must raise an error, and its reported
  // offset must lie within the bytes given.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    std::size_t offset = kKeep;
    const std::string message = FormatErrorOf(cut, &offset);
    ASSERT_FALSE(message.empty()) << "cut at " << size;
    ASSERT_LE(offset, size) << message;
  }
}

TEST_F(DatabaseReaderTest, FormatErrorIsAPlatformException) {
  try {
    // Four bytes are fewer than the 12 of a record's common header, so the reader reports the cut
    // at offset 0.
    ReadDatabase(Bytes{'d', 'b', 'h', 'm'});
    FAIL() << "no error";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "Malformed database at offset 0: the file ends at 4, inside the header of a record");
    // EDatabaseFormatError derives from platform::Exception, and its what() is "Malformed database
    // at offset " + Offset + ": " + Problem().
    const auto* format = dynamic_cast<const EDatabaseFormatError*>(&error);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Offset(), 0u);
    EXPECT_EQ(format->Problem(), "the file ends at 4, inside the header of a record");
  }
}

// ---------------------------------------------------------------------------
// Fixed values the reader does not need: a difference is a note on the
// record, never an error.

struct Oddity {
  const char* name;
  std::size_t patchAt;
  Bytes patch;
  // The record's start; the note gives positions relative to it.
  std::size_t recordOffset;  // the record that carries the note
  const char* note;
};

// Patch offsets minus recordOffset give the note's positions: 150 - 104 = +46, 347 - 292 = +55,
// and 2071 - 2047 = +24, where 2047 = 1079 + 648 + 4 * 80 is the fifth 80-byte record.
// ItemDataType writes U32 101 at 2215 = 2203 + 12, so byte +15 becomes 65 where 100 gives 64.
const Oddity kOddities[] = {
    {"DatabaseSignature", 31, {'j'}, 0, "byte +31 is 6A, not 69"},
    {"DataSetPadding", 150, {0x01, 0x02}, 104, "bytes +46..+47 are 01 02, not 00 00"},
    {"TrackItemMagic", 324, {0, 0, 0, 0}, 292, "bytes +32..+35 are 00 00 00 00, not BF A6 B7 CE"},
    {"TrackItemYear", 347, {0xD6}, 292, "byte +55 is D6, not D5"},
    {"TrackItemSerial", 408, U32Bytes(144), 292, "+116 holds 144, not 143 (track index + 143)"},
    {"StringRecordFlag", 560, U32Bytes(1), 536, "byte +27 is 01, not 02"},
    {"PlaylistItemCountCopy", 960, {0x00, 0x02}, 920,
     "bytes +40..+41 are 00 02, not 00 01 (the item count's low 16 bits)"},
    {"FixedPlaylistRecord", 1119, {0x01}, 1079, "byte +40 is 01, not 00"},
    {"FifthFixedRecordValue", 2071, {0x13}, 2047, "byte +24 is 13, not 12"},
    {"PlaylistItemMagic", 2155, U32Bytes(0), 2127, "bytes +28..+31 are 00 00 00 00, not BF A7 EA E1"},
    {"ItemDataType", 2215, U32Bytes(101), 2203, "byte +15 is 65, not 64"},
};

void PrintTo(const Oddity& o, std::ostream* os) { *os << o.name; }

class OddityTest : public DatabaseReaderTest, public ::testing::WithParamInterface<Oddity> {};

TEST_P(OddityTest, IsReportedOnItsRecordAndTheModelStands) {
  const Oddity& o = GetParam();
  Bytes bytes = AnnotatedWorkedExample();
  // Oddity patches are not bounds-checked; every entry lies inside the untruncated example.
  std::copy(o.patch.begin(), o.patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(o.patchAt));

  const DatabaseContents contents = ReadDatabase(bytes);
  // Exactly one record carries exactly that one note, and every other record has none.
  for (const DatabaseRecord& record : contents.records) {
    if (record.offset == o.recordOffset)
      EXPECT_EQ(record.notes, std::vector<std::string>{o.note}) << record.tag;
    else
      EXPECT_TRUE(record.notes.empty()) << record.offset << ": " << record.notes.front();
  }
  // The model reads as usual despite the patched value.
  ASSERT_EQ(contents.tracks.size(), 1u);
  EXPECT_EQ(contents.tracks[0].id, 92);
  EXPECT_EQ(contents.tracks[0].path, ":mobile:Band - Song.mp3");
  ASSERT_EQ(contents.playlists.size(), 2u);
  EXPECT_EQ(contents.playlists[1].items.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(WorkedExample, OddityTest, ::testing::ValuesIn(kOddities),
                         [](const ::testing::TestParamInfo<Oddity>& info) { return info.param.name; });

TEST_F(DatabaseReaderTest, ReportsDataSetsOutOfTheirUsualOrder) {
  Bytes bytes = AnnotatedWorkedExample();
  // The type is the U32 at +12 of a "dshm" and its low byte is +15: 732 + 15 = 747, and 2247 + 15
  // = 2262.
  bytes[747] = 2;   // the first playlist data set now says type 2 ...
  bytes[2262] = 3;  // ... and the second type 3
  const DatabaseContents contents = ReadDatabase(bytes);
  ASSERT_EQ(contents.playlists.size(), 2u);
  // Playlists keep the file order; the swapped types are only noted, each on its own data set.
  EXPECT_EQ(contents.playlists[0].dataSetType, 2);
  EXPECT_EQ(contents.playlists[1].dataSetType, 3);
  for (const DatabaseRecord& record : contents.records) {
    if (record.offset == 732)
      EXPECT_EQ(record.notes, std::vector<std::string>{"type 3 belongs here (the data sets come in the order 1, 3, 2)"});
    else if (record.offset == 2247)
      EXPECT_EQ(record.notes, std::vector<std::string>{"type 2 belongs here (the data sets come in the order 1, 3, 2)"});
    else
      EXPECT_TRUE(record.notes.empty()) << record.offset;
  }
}

TEST_F(DatabaseReaderTest, ReadsADatabaseOfTwoDataSetsWithANote) {
  // The count at +20 is structural (it must match the data sets present) but
  // its usual value 3 is not: a database without its last data set reads.
  Bytes bytes = AnnotatedWorkedExample();
  // Cutting at 2247 drops the last data set; +8 of "dbhm" is its total length and +20 its data-set
  // count, so both are set to match.
  bytes.resize(2247);
  const Bytes total = U32Bytes(2247), count = U32Bytes(2);
  std::copy(total.begin(), total.end(), bytes.begin() + 8);
  std::copy(count.begin(), count.end(), bytes.begin() + 20);
  const DatabaseContents contents = ReadDatabase(bytes);
  EXPECT_EQ(contents.records.front().notes, std::vector<std::string>{"+20 declares 2 data sets, not 3"});
  EXPECT_EQ(contents.tracks.size(), 1u);
  ASSERT_EQ(contents.playlists.size(), 1u);
  // The remaining playlist is the first one, of type 3.
  EXPECT_EQ(contents.playlists[0].dataSetType, 3);
}

TEST_F(DatabaseReaderTest, KeepsTheFirstOfTwoTextsOfOneType) {
  // The title record becomes a second artist record.
  Bytes bytes = AnnotatedWorkedExample();
  // The title record starts at 580, its type is the U32 at +12, and the low byte is at 595, so the
  // title now reads as type 4, the artist's type.
  bytes[595] = 4;
  const DatabaseContents contents = ReadDatabase(bytes);
  ASSERT_EQ(contents.tracks.size(), 1u);
  EXPECT_EQ(contents.tracks[0].artist, "Band");
  EXPECT_EQ(contents.tracks[0].title, "");
  // Only the note on the record at 580 is checked here.
  for (const DatabaseRecord& record : contents.records) {
    if (record.offset == 580) {
      EXPECT_EQ(record.notes, std::vector<std::string>{"a second text of type 4; the first one counts"});
    }
  }
}

// ---------------------------------------------------------------------------
// Round trip: what the writer builds, the reader gives back.

struct Row {
  // The source path in Windows form; storedPath below is the path the reader should give back.
  const char* file;
  const char* artist;
  const char* title;
  const char* album;
  std::int32_t bitrate;
  std::int32_t size;
  std::int32_t length;
  std::int32_t sampleRate;
  // The stored UTF-8 forms of artist, title, album and the path.
  const char* storedArtist;
  const char* storedTitle;
  const char* storedAlbum;
  const char* storedPath;
};

struct RowSet {
  const char* name;
  std::vector<Row> rows;
};

// The rows show the path form: the drive is dropped and backslashes become ':'.
// EmptyTextsAndOddNumbers pushes the figures: negative bit rates and sizes, size 2147483647, and
// length 2147483, whose 2147483000 ms still fits in int32. Its sample rate of 65535 is the largest
// of two bytes.
const RowSet kRowSets[] = {
    {"Utf8Names",
     {{"E:\\mobile\\Bj\xC3\xB6rk - J\xC3\xB3ga.mp3", "Bj\xC3\xB6rk", "J\xC3\xB3ga", "Homogenic", 256,
       5000000, 305, 48000, "Bj\xC3\xB6rk", "J\xC3\xB3ga", "Homogenic",
       ":mobile:Bj\xC3\xB6rk - J\xC3\xB3ga.mp3"},
      {"E:\\iTunes\\\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0.mp3", "\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0",
       "\xF0\x9F\x8E\xB5 Note", "", 128, 1, 1, 22050, "\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0",
       "\xF0\x9F\x8E\xB5 Note", "", ":iTunes:\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0.mp3"}}},
    // The texts are UTF-8 already; a file name in Windows-1252 is read in the code page.
    {"Windows1252FileName",
     {{"E:\\mobile\\Caf\xE9 - \x80.mp3", "Caf\xC3\xA9", "\xE2\x82\xACuro", "Na\xC3\xAFve", 192, 123456, 60, 44100,
       "Caf\xC3\xA9", "\xE2\x82\xACuro", "Na\xC3\xAFve", ":mobile:Caf\xC3\xA9 - \xE2\x82\xAC.mp3"}}},
    {"EmptyTextsAndOddNumbers",
     {{"E:\\a.m4a", "", "", "", -1, 0, 0, 0, "", "", "", ":a.m4a"},
      {"E:\\mobile\\b.mp3", "  ", "Title", "", -320, 2147483647, 2147483, 65535, "  ", "Title", "",
       ":mobile:b.mp3"},
      {"E:\\mobile\\c.mp3", "Artist", "", "Album", 2147483647, -5, -7, 8000, "Artist", "", "Album",
       ":mobile:c.mp3"}}},
};

void PrintTo(const RowSet& r, std::ostream* os) { *os << r.name; }

class RoundTripTest : public DatabaseReaderTest, public ::testing::WithParamInterface<RowSet> {};

// Checks the tracks and playlists read from the database of `table` against
// the rows; `stored` gives the stored texts of row i.
void ExpectRoundTrip(const support::TrackTable& table, const std::vector<std::array<std::string, 4>>& stored) {
  // Any note on any record fails at once, so the writer's output must match every fixed value the
  // reader compares.
  const Bytes bytes = table.BuildFresh();
  const DatabaseContents contents = ReadDatabase(bytes);
  for (const DatabaseRecord& record : contents.records)
    ASSERT_TRUE(record.notes.empty()) << record.offset << " " << record.tag << ": " << record.notes.front();

  ASSERT_EQ(contents.tracks.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    const TrackInfo& track = contents.tracks[i];
    // Track ids start at 92 and rise by one per row, in row order.
    EXPECT_EQ(track.id, static_cast<std::int32_t>(i + 92));
    EXPECT_EQ(track.artist, stored[i][0]);
    EXPECT_EQ(track.title, stored[i][1]);
    EXPECT_EQ(track.album, stored[i][2]);
    EXPECT_EQ(track.other, "other");
    EXPECT_EQ(track.path, stored[i][3]);
    const TrackRow& row = table.rows[i];
    EXPECT_EQ(track.LengthSeconds(), row.Length);
    // The reader's length in ms is the row's seconds times 1000.
    EXPECT_EQ(track.lengthMs, row.Length * 1000);
    EXPECT_EQ(track.size, row.Size);
    EXPECT_EQ(track.bitrate, row.Bitrate);
    EXPECT_EQ(track.sampleRate, static_cast<std::uint32_t>(row.SampleRate));
  }

  // The expected random values come from restarting ItemRandom and drawing two per track in row
  // order. Both playlists must hold the same pair for item i.
  ResetItemRandom();
  ASSERT_EQ(contents.playlists.size(), 2u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint32_t random1 = ItemRandom();
    const std::uint32_t random2 = ItemRandom();
    for (const PlaylistInfo& playlist : contents.playlists) {
      EXPECT_EQ(playlist.name, "TRANS FLASH");
      ASSERT_EQ(playlist.items.size(), table.size());
      const PlaylistItemInfo& item = playlist.items[i];
      EXPECT_EQ(item.trackId, static_cast<std::int32_t>(i + 92));
      // Positions count from 1.
      EXPECT_EQ(item.position, static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(item.random1, random1);
      EXPECT_EQ(item.random2, random2);
    }
  }
}

TEST_P(RoundTripTest, ReadsBackTheRows) {
  support::TrackTable table;
  std::vector<std::array<std::string, 4>> stored;
  for (const Row& row : GetParam().rows) {
    table.Add(row.file, row.artist, row.title, row.album, row.bitrate, row.size, row.length, row.sampleRate);
    // Filled alongside the table, so stored[i] belongs to table row i.
    stored.push_back({row.storedArtist, row.storedTitle, row.storedAlbum, row.storedPath});
  }
  ExpectRoundTrip(table, stored);
}

INSTANTIATE_TEST_SUITE_P(RowSets, RoundTripTest, ::testing::ValuesIn(kRowSets),
                         [](const ::testing::TestParamInfo<RowSet>& info) { return info.param.name; });

TEST_F(DatabaseReaderTest, RoundTripsManyGeneratedTracks) {
  // 700 tracks: item counts above 255 and 511, texts of every byte value
  // (bytes that are not UTF-8 are read as Windows-1252 and stored as UTF-8).
  support::TrackTable table;
  std::vector<std::array<std::string, 4>> stored;
  // A fixed seed, so every run builds the same 700 tracks.
  std::uint32_t state = 12345;
  const auto next = [&state] {
    // A linear congruential step modulo 2^32; the low 8 bits are dropped, so each draw is below
    // 2^24.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int i = 0; i < 700; ++i) {
    std::string texts[3];
    for (std::string& text : texts) {
      // Each text is 0 to 23 bytes long.
      const std::uint32_t length = next() % 24;
      // The byte values run from 1 to 255, so no text contains a zero byte.
      for (std::uint32_t k = 0; k < length; ++k) text += static_cast<char>(1 + next() % 255);
    }
    if (i % 5 == 0) texts[2].clear();  // no album
    // The index in the name keeps the paths distinct even when two titles are equal.
    const std::string file = "E:\\mobile\\" + std::to_string(i) + " " + texts[1] + ".mp3";
    // Bit rates range from -350 to 349, lengths stay below 2147483 so their ms fit in int32, and
    // sample rates range from 0 to 65535.
    table.Add(file, texts[0], texts[1], texts[2], static_cast<std::int32_t>(next() % 700) - 350,
              static_cast<std::int32_t>(next()), static_cast<std::int32_t>(next() % 2147483),
              static_cast<std::int32_t>(next() % 65536));
    // The expected path comes from StoredTrackPath itself rather than from a hand-written table.
    stored.push_back({texts[0], texts[1], texts[2], StoredTrackPath(file)});
  }
  ExpectRoundTrip(table, stored);
}

}  // namespace
}  // namespace trackdb
