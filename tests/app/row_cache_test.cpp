/*
 * Exercises the row cache. BuildRowCache turns kept rows, the options they were read with, the
 * listing time and the database bytes into one checksummed block. TKeptRows::Parse reads that
 * block back into one of four states: usable, other options, other version or damaged. A parsed
 * cache gives rows only after MatchesDatabase has accepted the database now on the card. Find then
 * returns a row only for the same relative path, size and modified time, and leaves out warned
 * rows and rows changed within the racy window. The file tests write the cache beside the database
 * through OpenRowCacheFile and WriteRowCache, and read it back with LoadKeptRows, which reports
 * trouble in its warning string.
 */
#include "app/row_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <chrono>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace app {
namespace {

using support::Bytes;
using State = TKeptRows::TState;

// Times are in nanoseconds; kListedAt is 1.7e18, well inside the int64 range.
constexpr std::int64_t kSecond = 1'000'000'000;
// The writing run listed its files at this time; the files are older.
constexpr std::int64_t kListedAt = 1'700'000'000 * kSecond;

// Code page Windows-1252 with the read-m4a option off; the tests write and parse with this same
// pair unless they are testing other options.
const TRowSettings kOptions{platform::TCodePage::cpWindows1252, false};

// Builds a row with the figures the readers give its kind, so the cache's row rules accept it. An
// MP3 gets 215 s, 128 and 44100; any other kind gets the unread length and zero bit and sample
// rates. The size is narrowed to 32 bits, which every size used here fits.
TKeptRow Kept(const std::string& path, std::int64_t size, std::int64_t modified, const std::string& title,
              bool warned = false) {
  TKeptRow kept;
  kept.RelativePath = path;
  kept.Stamp = {size, modified};
  kept.Row.Artist = "Artist of " + title;
  kept.Row.Title = title;
  kept.Row.Album = "";
  // The figures a reader gives a file of its kind.
  kept.Row.Size = static_cast<std::int32_t>(size);
  const bool mp3 = RowKindOf(path) == TRowKind::rkMp3;
  kept.Row.Length = mp3 ? 215 : kUnreadM4aLength;
  kept.Row.Bitrate = mp3 ? 128 : 0;
  kept.Row.SampleRate = mp3 ? 44100 : 0;
  kept.Warned = warned;
  return kept;
}

// The database the sample cache is written against; tests flip or append a byte to make a
// different one.
const Bytes kDatabase = {'m', 'h', 'b', 'd', 1, 2, 3, 4, 5};

// Row 2 carries a warning and row 3 was changed one nanosecond inside the racy window, so Find
// must miss both. Row 4 sits exactly on the window's edge and is still found. Row 1's title holds
// bytes outside ASCII.
std::vector<TKeptRow> SampleRows() {
  return {Kept("/mobile/a.mp3", 4'000'000, kListedAt - 3600 * kSecond, "A"),
          Kept("/iTunes/Music/b.mp3", 5'123'456, kListedAt - 100 * kSecond, "\xD0\x91 b"),
          Kept("/c.m4a", 1000, kListedAt - 10 * kSecond, "C", true),
          // Changed less than the racy window before the listing.
          Kept("/mobile/racy.mp3", 2000, kListedAt - kRacyWindowNanoseconds + 1, "Racy"),
          Kept("/mobile/edge.mp3", 3000, kListedAt - kRacyWindowNanoseconds, "Edge")};
}

Bytes SampleCache() { return BuildRowCache(kOptions, kListedAt, kDatabase, SampleRows()); }

// Parses the cache, then offers kDatabase and ignores the answer. Find returns nothing until
// MatchesDatabase has succeeded, so tests that look rows up go through here.
TKeptRows Usable(const Bytes& cache, const TRowSettings& options = kOptions) {
  TKeptRows kept = TKeptRows::Parse(cache, options);
  kept.MatchesDatabase(kDatabase);
  return kept;
}

// The cache with its trailing checksum made right again after a change.
Bytes Resealed(Bytes cache) {
  // The checksum covers every byte before the last eight and is stored there big-endian. Resealing
  // lets a test change a field and still reach the field checks instead of failing on the
  // checksum.
  const std::uint64_t sum = RowCacheChecksum(std::span(cache).first(cache.size() - 8));
  platform::PutBigEndian64(cache.data() + cache.size() - 8, sum);
  return cache;
}

TEST(RowCacheTest, AKeptRowIsFoundOnlyForItsPathSizeAndTimeOutsideTheRacyWindow) {
  const TKeptRows kept = Usable(SampleCache());
  ASSERT_EQ(kept.State(), State::ksUsable);
  const std::vector<TKeptRow> rows = SampleRows();
  struct Case {
    const char* what;
    std::string path;
    TFileStamp stamp;
    const TKeptRow* expected;
  } cases[] = {
      {"unchanged", rows[0].RelativePath, rows[0].Stamp, &rows[0]},
      {"unchanged, other text", rows[1].RelativePath, rows[1].Stamp, &rows[1]},
      {"just outside the racy window", rows[4].RelativePath, rows[4].Stamp, &rows[4]},
      {"new time, same size", rows[0].RelativePath, {rows[0].Stamp.Size, rows[0].Stamp.Modified + 1}, nullptr},
      {"same time, new size", rows[0].RelativePath, {rows[0].Stamp.Size - 1, rows[0].Stamp.Modified}, nullptr},
      {"another path", "/mobile/A.mp3", rows[0].Stamp, nullptr},
      {"the path without its folder", "/a.mp3", rows[0].Stamp, nullptr},
      {"gave a warning", rows[2].RelativePath, rows[2].Stamp, nullptr},
      {"racy", rows[3].RelativePath, rows[3].Stamp, nullptr},
  };
  // A null expectation means Find must miss. The cases show the path is compared exactly, so a
  // case change or a dropped folder misses, and a change of size alone or of time alone also
  // misses.
  for (const Case& c : cases) {
    const TKeptRow* found = kept.Find(c.path, c.stamp);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.what;
    EXPECT_EQ(found->Row, c.expected->Row) << c.what;
    EXPECT_EQ(found->Stamp, c.expected->Stamp) << c.what;
  }
}

// Parse alone already gives a usable state and knows the database size, yet Find misses until a
// matching database is offered. A flipped last byte, one extra byte and no bytes are all refused,
// and a later matching call still unlocks the rows.
TEST(RowCacheTest, NothingIsFoundUntilTheDatabaseOnTheCardIsTheOneWrittenWithIt) {
  const Bytes cache = SampleCache();
  const TKeptRow first = SampleRows()[0];
  TKeptRows kept = TKeptRows::Parse(cache, kOptions);
  ASSERT_EQ(kept.State(), State::ksUsable);
  EXPECT_EQ(kept.DatabaseSize(), static_cast<std::int64_t>(kDatabase.size()));
  EXPECT_EQ(kept.Find(first.RelativePath, first.Stamp), nullptr);
  Bytes other = kDatabase;
  other.back() ^= 1;
  EXPECT_FALSE(kept.MatchesDatabase(other));
  EXPECT_EQ(kept.Find(first.RelativePath, first.Stamp), nullptr);
  other = kDatabase;
  other.push_back(0);
  EXPECT_FALSE(kept.MatchesDatabase(other));
  EXPECT_FALSE(kept.MatchesDatabase({}));
  EXPECT_TRUE(kept.MatchesDatabase(kDatabase));
  EXPECT_NE(kept.Find(first.RelativePath, first.Stamp), nullptr);
}

TEST(RowCacheTest, RowsKeptWithOtherOptionsAreNotTaken) {
  const Bytes cache = SampleCache();
  const TRowSettings others[] = {{platform::TCodePage::cpWindows1252, true},
                                {platform::TCodePage::cpWindows1251, false},
                                {platform::TCodePage::cpWindows1251, true}};
  // The options are stored in the cache. Parsing with any other code page or read-m4a setting
  // gives ksOtherOptions with no rows, and even the right database is then refused.
  for (const TRowSettings& options : others) {
    TKeptRows kept = Usable(cache, options);
    EXPECT_EQ(kept.State(), State::ksOtherOptions);
    EXPECT_EQ(kept.Count(), 0u);
    EXPECT_FALSE(kept.MatchesDatabase(kDatabase));
  }
  // Each set of options finds its own rows.
  const TRowSettings m4a{platform::TCodePage::cpWindows1251, true};
  const TKeptRow first = SampleRows()[0];
  EXPECT_NE(Usable(BuildRowCache(m4a, kListedAt, kDatabase, SampleRows()), m4a).Find(first.RelativePath, first.Stamp),
            nullptr);
}

TEST(RowCacheTest, ACacheOfAnotherLayoutOrOtherRowRulesIsIgnoredSilently) {
  Bytes other_layout = SampleCache();
  // The layout version is the big-endian word at offset 8 and the row-rules version the word at
  // offset 12. One layout more, or one rules version fewer, is enough to make it another version.
  platform::PutBigEndian32(other_layout.data() + 8, kRowCacheFormatVersion + 1);
  Bytes other_rules = SampleCache();
  platform::PutBigEndian32(other_rules.data() + 12, kRowRulesVersion - 1);
  // A later layout may be laid out differently after its version: even cut
  // short, or with another checksum, it is another version, not damage.
  Bytes later_and_short(other_layout.begin(), other_layout.begin() + 12);
  // The unsealed copy and the 12-byte prefix show that the versions are read before the length and
  // checksum are checked.
  for (const Bytes& cache : {Resealed(other_layout), other_layout, later_and_short, Resealed(other_rules)}) {
    TKeptRows kept = Usable(cache);
    EXPECT_EQ(kept.State(), State::ksOtherVersion);
    EXPECT_EQ(kept.Count(), 0u);
  }
}

TEST(RowCacheTest, ACacheCutAtAnyLengthIsDamagedAndGivesNoRow) {
  const Bytes cache = SampleCache();
  // Every prefix, from empty to one byte short, must be damaged. A prefix that keeps the current
  // versions cannot pass as another version, unlike the later-layout prefix above.
  for (std::size_t length = 0; length < cache.size(); ++length) {
    TKeptRows kept = Usable(Bytes(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_EQ(kept.State(), State::ksDamaged) << "cut at " << length;
    EXPECT_EQ(kept.Count(), 0u) << "cut at " << length;
    EXPECT_FALSE(kept.Problem().empty());
  }
}

TEST(RowCacheTest, AnyByteChangedAnywhereMeansNoRowIsTaken) {
  const Bytes cache = SampleCache();
  for (std::size_t at = 0; at < cache.size(); ++at) {
    // Flips of the lowest bit, the highest bit and all bits. A changed version or option byte may
    // give a state other than damaged, so the test only asks that the cache is not usable.
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = cache;
      changed[at] ^= flip;
      TKeptRows kept = Usable(changed);
      EXPECT_NE(kept.State(), State::ksUsable) << "byte " << at << " ^ " << int{flip};
      EXPECT_EQ(kept.Count(), 0u) << "byte " << at;
    }
  }
}

// The bytes i * 7 + 3 (mod 256) for i = 0, 1, ... `count` - 1.
Bytes Counting(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// XXH3-64 of Counting(size), worked out by xxHash's own tool (`xxhsum -H3`),
// at the edges of each of its size classes: 0, 1-3, 4-8, 9-16, 17-128,
// 129-240, then stripes and blocks of 1024 bytes.
struct ChecksumVector {
  std::size_t size;
  std::uint64_t value;
};
// Sizes sit on both sides of each size-class edge listed above, plus one whole block and a longer
// length that is no multiple of it.
constexpr ChecksumVector kChecksumVectors[] = {
    {0, 0x2d06800538d394c2u},    {1, 0x13e608bc156defedu},    {3, 0xa9088dda485b481cu},
    {4, 0x6d9253b16c8b1ed3u},    {8, 0x60539db630471163u},    {9, 0xfeff668361d723a8u},
    {16, 0xb8c859b0f030b585u},   {17, 0x714a04408e79b80fu},   {128, 0x67425a03650261bfu},
    {129, 0xc664bf3311c6abc4u},  {240, 0x64556dc6b462a6cfu},  {241, 0x8beadd3a8874fe17u},
    {1024, 0x9b81661c641c72b1u}, {5000, 0x799aaddd7339581du},
};

TEST(RowCacheChecksumTest, IsXxh3OfItsTestVectorsWholeAndInPieces) {
  for (const ChecksumVector& v : kChecksumVectors) {
    const Bytes bytes = Counting(v.size);
    EXPECT_EQ(RowCacheChecksum(bytes), v.value) << v.size << " bytes";
    // Feeding in pieces of 1 to 1023 bytes, most of which do not divide the size, must give the
    // one-shot value; min trims the last piece.
    for (const std::size_t piece : {1u, 3u, 31u, 64u, 100u, 1023u}) {
      TRowCacheChecksum checksum;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        checksum.Add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
      EXPECT_EQ(checksum.Value(), v.value) << v.size << " bytes in pieces of " << piece;
    }
  }
  // Value can be asked for on the way without changing what follows.
  const Bytes bytes = Counting(5000);
  TRowCacheChecksum checksum;
  checksum.Add(std::span(bytes).first(17));
  EXPECT_EQ(checksum.Value(), 0x714a04408e79b80fu);
  checksum.Add(std::span(bytes).subspan(17));
  EXPECT_EQ(checksum.Value(), 0x799aaddd7339581du);
}

TEST(RowCacheChecksumTest, TheCacheKeepsBothChecksumsBigEndian) {
  // An empty database's checksum is XXH3-64 of no bytes, at offset 40.
  const Bytes cache = BuildRowCache(kOptions, kListedAt, {}, SampleRows());
  // The size-0 vector from the table, written most significant byte first.
  const Bytes empty_input = {0x2d, 0x06, 0x80, 0x05, 0x38, 0xd3, 0x94, 0xc2};
  EXPECT_EQ(Bytes(cache.begin() + 40, cache.begin() + 48), empty_input);
  const std::uint64_t own = RowCacheChecksum(std::span(cache).first(cache.size() - 8));
  Bytes stored(8);
  // Byte i takes the bits from 56 - 8i upward, so byte 0 is the most significant.
  for (int i = 0; i < 8; ++i) stored[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(own >> (56 - 8 * i));
  EXPECT_EQ(Bytes(cache.end() - 8, cache.end()), stored);
}

TEST(RowCacheChecksumTest, ZeroBytesAddedOrTakenAwayChangeIt) {
  // A checksum that padded its last piece with zeros would take "abc" for "abc\0".
  std::set<std::uint64_t> seen;
  Bytes bytes;
  for (int length = 0; length <= 70; ++length) {
    // Each of the 71 lengths from 0 to 70 must give a value not seen before.
    EXPECT_TRUE(seen.insert(RowCacheChecksum(bytes)).second) << length << " zero bytes";
    bytes.push_back(0);
  }
}

TEST(RowCacheTest, GarbageAndBadFieldsUnderAValidChecksumAreDamaged) {
  const Bytes good = SampleCache();
  // The first entry begins after the 48 bytes of the header.
  constexpr std::size_t kEntry = 48;
  // Writes a big-endian word and reseals, so only the field rules can reject the result. The
  // header words used are: 0 the magic; 16 the options (byte 16 option bits, byte 17 code page,
  // bytes 18-19 reserved); 20 the entry count; 32 part of the database size. In an entry, offset 0
  // begins the 64-bit listed size, 32 is the flag byte, 33 the path length and 37 the artist
  // length.
  const auto with = [&good](std::size_t at, std::uint32_t value) {
    Bytes changed = good;
    platform::PutBigEndian32(changed.data() + at, value);
    return Resealed(changed);
  };
  Bytes trailing = good;
  // One zero byte after the last entry, just before the checksum.
  trailing.insert(trailing.end() - 8, 0);
  // The builder never writes a path twice: the one entry is copied by hand.
  Bytes path_twice = BuildRowCache(kOptions, kListedAt, kDatabase, {SampleRows()[0]});
  // The only entry runs from the end of the header to the checksum. It is appended again and the
  // count at offset 20 is raised to 2.
  const Bytes entry(path_twice.begin() + kEntry, path_twice.end() - 8);
  path_twice.insert(path_twice.end() - 8, entry.begin(), entry.end());
  platform::PutBigEndian32(path_twice.data() + 20, 2);
  Bytes garbage(300);
  // Unsealed filler bytes, so the cache fails before any field is read.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  struct Case {
    const char* what;
    Bytes cache;
  } cases[] = {
      {"garbage", garbage},
      {"empty", {}},
      {"another file's magic", [&] {
         Bytes b = good;
         b[0] = 'X';
         return Resealed(b);
       }()},
      {"more entries than the bytes hold", with(20, 0xFFFFFFFF)},
      {"one entry more than written", with(20, 6)},
      {"one entry fewer than written", with(20, 4)},
      {"unknown option bit", with(16, 0x02020000)},
      {"unknown code page", with(16, 0x00030000)},
      {"reserved bytes set", with(16, 0x00020001)},
      {"a database too large to be one", with(32, 1)},
      {"a path longer than the bytes", with(kEntry + 33, 0x00FFFFFF)},
      {"an empty path", with(kEntry + 33, 0)},
      {"an artist over the text bound", with(kEntry + 37, trackdb::TrackRow::kMaxTextBytes + 1)},
      {"a negative file size", with(kEntry, 0x80000000)},
      {"unknown entry flag", [&] {
         Bytes b = good;
         b[kEntry + 32] = 2;
         return Resealed(b);
       }()},
      {"bytes after the last entry", Resealed(trailing)},
      {"a path kept twice", Resealed(path_twice)},
  };
  for (const Case& c : cases) {
    TKeptRows kept = Usable(c.cache);
    EXPECT_EQ(kept.State(), State::ksDamaged) << c.what;
    EXPECT_EQ(kept.Count(), 0u) << c.what;
  }
}

// Where entry `index` of the cache begins, read by its lengths.
std::size_t EntryAt(const Bytes& cache, std::size_t index) {
  // Skips whole entries. Each entry has 49 fixed bytes followed by its texts, whose four
  // big-endian lengths sit at +33, +37, +41 and +45. Entry 0 starts at 48, the end of the header.
  std::size_t at = 48;
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t texts = 0;
    for (std::size_t field = 33; field < 49; field += 4) texts += platform::GetBigEndian32(cache.data() + at + field);
    at += 49 + texts;
  }
  return at;
}

// A valid cache, then one copy per rule of rows with the entry changed to
// break it (or to stand just within it), its checksum made right: a row the
// readers could not have made makes the whole cache damaged.
TEST(RowCacheTest, ARowTheReadersCouldNotHaveMadeMakesTheCacheDamaged) {
  const TRowSettings read_m4a{platform::TCodePage::cpWindows1252, true};
  // Entry 0: "/mobile/a.mp3" of 4000000 bytes, artist "Artist of A"; entry 2:
  // "/c.m4a", unread (600 s, 0, 0).
  const Bytes good = SampleCache();
  const std::size_t mp3 = EntryAt(good, 0);
  const std::size_t m4a = EntryAt(good, 2);
  // The artist text follows the 49 fixed bytes and the path. For entry 0 that is 48 + 49 + 13 =
  // 110, since "/mobile/a.mp3" has 13 bytes.
  const std::size_t artist = mp3 + 49 + platform::GetBigEndian32(good.data() + mp3 + 33);
  ASSERT_EQ(std::string(good.begin() + static_cast<std::ptrdiff_t>(artist),
                        good.begin() + static_cast<std::ptrdiff_t>(artist) + 11),
            "Artist of A");
  // Fields of an entry: +0 listed size (64 bits), +16 size, +20 length, +24
  // bit rate, +28 sample rate.
  const auto with = [&good](std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
    Bytes changed = good;
    for (const auto& [at, value] : fields) platform::PutBigEndian32(changed.data() + at, value);
    return Resealed(changed);
  };
  const auto with_byte = [&good](std::size_t at, std::uint8_t value) {
    Bytes changed = good;
    changed[at] = value;
    return Resealed(changed);
  };
  // The same cache kept with --read-m4a, its .m4a row read from its content.
  std::vector<TKeptRow> read_rows = SampleRows();
  // 65535 is accepted here, while 65536 is refused among the cases below.
  read_rows[2].Row.Length = 215;
  read_rows[2].Row.SampleRate = 65535;
  const Bytes read_cache = BuildRowCache(read_m4a, kListedAt, kDatabase, read_rows);
  Bytes read_cache_without_option = read_cache;
  // Clearing the option bits makes the read .m4a row count as unread, and an unread row with these
  // figures breaks the rules.
  read_cache_without_option[16] = 0;
  struct Case {
    const char* what;
    Bytes cache;
    TRowSettings options;
    bool damaged;
  } cases[] = {
      {"as written", good, kOptions, false},
      {"an artist byte that begins no character", with_byte(artist, 0xFF), kOptions, true},
      {"an artist byte that continues none", with_byte(artist, 0x80), kOptions, true},
      {"an artist ending inside a character", with_byte(artist + 10, 0xC3), kOptions, true},
      {"a control character", with_byte(artist + 10, 0x01), kOptions, false},
      {"a size of another file", with({{mp3 + 16, 12345}}), kOptions, true},
      {"an MP3 without audio", with({{mp3 + 16, 0}, {mp3 + 20, 0}, {mp3 + 24, 0}, {mp3 + 28, 0}}), kOptions, false},
      {"size 0 with a length", with({{mp3 + 16, 0}, {mp3 + 24, 0}, {mp3 + 28, 0}}), kOptions, true},
      // 3000000000 bytes: more than a track can have.
      {"an MP3 without audio over 2 GB",
       with({{mp3 + 0, 0}, {mp3 + 4, 3'000'000'000u}, {mp3 + 16, 0}, {mp3 + 20, 0}, {mp3 + 24, 0}, {mp3 + 28, 0}}),
       kOptions, true},
      {"length -5", with({{mp3 + 20, static_cast<std::uint32_t>(-5)}}), kOptions, true},
      {"bit rate -1", with({{mp3 + 24, 0xFFFFFFFFu}}), kOptions, true},
      {"an MP3's bit rate -2, the free-format mark", with({{mp3 + 24, 0xFFFFFFFEu}}), kOptions, true},
      {"sample rate 2147483647", with({{mp3 + 28, 0x7FFFFFFFu}}), kOptions, true},
      {"sample rate 65536", with({{mp3 + 28, 65536}}), kOptions, true},
      {"an unread .m4a row of 601 s", with({{m4a + 20, 601}}), kOptions, true},
      {"an unread .m4a row with a sample rate", with({{m4a + 28, 44100}}), kOptions, true},
      {"an .m4a row read from its content", read_cache, read_m4a, false},
      {"the same kept without --read-m4a", Resealed(read_cache_without_option), kOptions, true},
  };
  // A control character, and an MP3 whose size and figures are all zero, are accepted. A row size
  // must otherwise equal the listed size, and the no-audio form is refused once the listed size
  // passes 32 bits, as with 3000000000. Every damaged case must also give the reason in Problem.
  for (const Case& c : cases) {
    TKeptRows kept = Usable(c.cache, c.options);
    if (!c.damaged) {
      EXPECT_EQ(kept.State(), State::ksUsable) << c.what << ": " << kept.Problem();
      continue;
    }
    EXPECT_EQ(kept.State(), State::ksDamaged) << c.what;
    EXPECT_EQ(kept.Count(), 0u) << c.what;
    EXPECT_NE(kept.Problem().find("could not have made"), std::string::npos) << c.what << ": " << kept.Problem();
  }
}

TEST(RowCacheTest, RowsTheLayoutCannotHoldAreLeftOutAndTheRestIsKept) {
  TKeptRow long_text = Kept("/long.mp3", 10, kListedAt - 100 * kSecond, "Long");
  long_text.Row.Album.assign(trackdb::TrackRow::kMaxTextBytes + 1, 'a');
  // Rows that break the rules of rows: the cache would be refused whole.
  TKeptRow not_utf8 = Kept("/bad.mp3", 10, kListedAt - 100 * kSecond, "\xFF");
  TKeptRow negative = Kept("/negative.mp3", 10, kListedAt - 100 * kSecond, "Negative");
  negative.Row.Length = -134218;
  TKeptRow m4a_read = Kept("/read.m4a", 10, kListedAt - 100 * kSecond, "Read");
  m4a_read.Row.SampleRate = 44100;
  // An MP3 without audio: its size is 0 with the figures.
  TKeptRow silent = Kept("/silent.mp3", 10, kListedAt - 100 * kSecond, "Silent");
  // All four figures at zero is the shape the row rules accept for an MP3 without audio.
  silent.Row.Size = silent.Row.Length = silent.Row.Bitrate = silent.Row.SampleRate = 0;
  const std::vector<TKeptRow> rows = {Kept("/a.mp3", 10, kListedAt - 100 * kSecond, "A"),
                                      Kept("", 10, kListedAt - 100 * kSecond, "No path"),
                                      Kept(std::string(64 * 1024 + 1, 'p'), 10, kListedAt - 100 * kSecond, "Deep"),
                                      long_text,
                                      Kept("/a.mp3", 20, kListedAt - 100 * kSecond, "Twice"),
                                      not_utf8,
                                      negative,
                                      m4a_read,
                                      silent};
  TKeptRows kept = Usable(BuildRowCache(kOptions, kListedAt, kDatabase, rows));
  ASSERT_EQ(kept.State(), State::ksUsable) << kept.Problem();
  // The builder keeps only the first /a.mp3 and the silent MP3. It drops the empty path, the
  // 65537-byte path, the over-long album, the second /a.mp3, the title that is not UTF-8, the
  // negative length and the .m4a row with a sample rate while read-m4a is off.
  EXPECT_EQ(kept.Count(), 2u);
  for (const TKeptRow* row : {&rows[0], static_cast<const TKeptRow*>(&silent)}) {
    const TKeptRow* found = kept.Find(row->RelativePath, row->Stamp);
    ASSERT_NE(found, nullptr) << row->RelativePath;
    EXPECT_EQ(found->Row, row->Row);
  }
}

TEST(RowCacheTest, AListingTimeNearTheEarliestMakesEveryRowRacy) {
  const TKeptRow row = Kept("/a.mp3", 10, std::numeric_limits<std::int64_t>::min(), "A");
  // The listing time is five nanoseconds above the int64 minimum, so the window's start lies below
  // the range. The row, modified at the minimum itself, must still count as racy, and parsing must
  // still succeed.
  TKeptRows kept = Usable(BuildRowCache(kOptions, std::numeric_limits<std::int64_t>::min() + 5, kDatabase, {row}));
  ASSERT_EQ(kept.State(), State::ksUsable);
  EXPECT_EQ(kept.Find(row.RelativePath, row.Stamp), nullptr);
}

// Thousands of rows, so that paths share slots of the index and probes run on
// past others and round its end; paths that differ only in their last byte or
// in their length.
TEST(RowCacheTest, EveryRowOfAFullCardIsFoundByItsOwnPathAndNoOther) {
  std::vector<TKeptRow> rows;
  // 3000 rows in 50 folders, sizes 1000 to 3999, all modified 100 s before listing.
  for (int i = 0; i < 3000; ++i)
    rows.push_back(Kept("/Music/F" + std::to_string(i % 50) + "/" + std::to_string(i) + ".mp3", 1000 + i,
                        kListedAt - 100 * kSecond, "T" + std::to_string(i)));
  rows.push_back(rows[1234]);  // a second row of one path is left out
  rows.back().Row.Title = "Twice";
  // Count stays 3000 and Find gives row 1234's first title, not "Twice".
  TKeptRows kept = Usable(BuildRowCache(kOptions, kListedAt, kDatabase, rows));
  ASSERT_EQ(kept.State(), State::ksUsable);
  ASSERT_EQ(kept.Count(), 3000u);
  // Asked in the kept order, as a re-run asks, then backwards and skipping.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < 3000; ++i) order.push_back(i);
  for (std::size_t i = 3000; i-- > 0;) order.push_back(i);
  for (std::size_t i = 0; i < 3000; i += 7) order.push_back(i);
  for (const std::size_t i : order) {
    const TKeptRow* found = kept.Find(rows[i].RelativePath, rows[i].Stamp);
    ASSERT_NE(found, nullptr) << rows[i].RelativePath;
    EXPECT_EQ(found->Row, rows[i].Row) << rows[i].RelativePath;
  }
  // Misses: one byte shorter, one byte longer, a number never written, a case change and the empty
  // path.
  for (const std::string absent : {"/Music/F0/0.mp", "/Music/F0/0.mp33", "/Music/F0/3000.mp3", "/music/F0/0.mp3", ""})
    EXPECT_EQ(kept.Find(absent, rows[0].Stamp), nullptr) << absent;
}

TEST(RowCacheTest, AnEmptyListIsACacheToo) {
  TKeptRows kept = Usable(BuildRowCache(kOptions, kListedAt, kDatabase, {}));
  EXPECT_EQ(kept.State(), State::ksUsable);
  EXPECT_EQ(kept.Count(), 0u);
}

// The cache on a card: read beside the database, written like it.
class RowCacheFileTest : public testing::Test {
 protected:
  // The cache and the database share the control folder under the temporary card. Load reads
  // through LoadKeptRows from the card root with kOptions and leaves its warning in the caller's
  // string.
  std::string Folder() const { return card_ / "iTunes/iTunes_Control/iTunes"; }
  std::string CachePath() const { return Folder() + platform::kPathSeparator + kRowCacheName; }
  std::string DatabasePath() const { return Folder() + platform::kPathSeparator + "iTunesDB"; }
  void WriteBoth(const Bytes& database) {
    support::WriteFile(DatabasePath(), database);
    // The database is written first, then a cache built from the same bytes through
    // OpenRowCacheFile and WriteRowCache.
    WriteRowCache(*OpenRowCacheFile(card_.Path()), BuildRowCache(kOptions, kListedAt, database, SampleRows()));
  }
  TKeptRows Load(std::string& warning) const { return LoadKeptRows(card_.Path(), "", kOptions, warning); }

  support::TempFolder card_;
  const TKeptRow first_ = SampleRows()[0];
};

TEST_F(RowCacheFileTest, RowsWrittenBesideTheDatabaseAreTakenBackWhileTheDatabaseIsTheSame) {
  WriteBoth(kDatabase);
  // Seeded with text so the test shows that a successful load clears the warning.
  std::string warning = "old";
  TKeptRows kept = Load(warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(kept.State(), State::ksUsable);
  EXPECT_NE(kept.Find(first_.RelativePath, first_.Stamp), nullptr);
}

TEST_F(RowCacheFileTest, NoRowsAndNoWarningWhenTheCacheIsMissingOrTheDatabaseIsAnother) {
  std::string warning;
  EXPECT_EQ(Load(warning).Find(first_.RelativePath, first_.Stamp), nullptr);
  EXPECT_EQ(warning, "");
  WriteBoth(kDatabase);
  // Another program's database of the same size, then of another size, then none.
  Bytes same_size = kDatabase;
  // Same length with one changed byte: the match must look at the content, not the size alone.
  same_size[4] ^= 0x40;
  Bytes longer = kDatabase;
  longer.push_back(6);
  for (const Bytes& database : {same_size, longer}) {
    support::WriteFile(DatabasePath(), database);
    EXPECT_EQ(Load(warning).Find(first_.RelativePath, first_.Stamp), nullptr);
    EXPECT_EQ(warning, "");
  }
  std::filesystem::remove(support::FileSystemPath(DatabasePath()));
  EXPECT_EQ(Load(warning).Find(first_.RelativePath, first_.Stamp), nullptr);
  EXPECT_EQ(warning, "");
}

TEST_F(RowCacheFileTest, ADamagedCacheGivesOneWarningLineAndNoRows) {
  WriteBoth(kDatabase);
  Bytes cache = support::ReadFile(CachePath());
  // Cutting the file to half its length makes it damaged, which LoadKeptRows reports as a single
  // warning line naming the file.
  cache.resize(cache.size() / 2);
  support::WriteFile(CachePath(), cache);
  std::string warning;
  TKeptRows kept = Load(warning);
  EXPECT_EQ(kept.Find(first_.RelativePath, first_.Stamp), nullptr);
  EXPECT_NE(warning.find(kRowCacheName), std::string::npos) << warning;
  EXPECT_NE(warning.find("every file is read"), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
}

TEST_F(RowCacheFileTest, ACacheThatIsAFolderIsNotAFailure) {
  // A folder at the cache path gives a warning and no rows rather than an exception.
  support::MakeFolders(CachePath());
  std::string warning;
  EXPECT_EQ(Load(warning).Find(first_.RelativePath, first_.Stamp), nullptr);
  EXPECT_NE(warning, "");
}

TEST_F(RowCacheFileTest, ALinkedCacheIsNeitherReadNorWrittenThrough) {
  if (support::kWindows) GTEST_SKIP() << "links are made on POSIX only";
  const std::string elsewhere = card_ / "elsewhere.cache";
  support::WriteFile(DatabasePath(), kDatabase);
  support::WriteFile(elsewhere, BuildRowCache(kOptions, kListedAt, kDatabase, SampleRows()));
  // The cache path is a symbolic link to a valid cache. Loading refuses it with a warning about
  // the link, opening for writing throws, and the target stays byte for byte unchanged.
  ASSERT_TRUE(support::MakeLink(elsewhere, CachePath()));
  std::string warning;
  EXPECT_EQ(Load(warning).Find(first_.RelativePath, first_.Stamp), nullptr);
  EXPECT_NE(warning.find("link"), std::string::npos) << warning;
  EXPECT_THROW(OpenRowCacheFile(card_.Path()), platform::Exception);
  EXPECT_EQ(support::ReadFile(elsewhere), BuildRowCache(kOptions, kListedAt, kDatabase, SampleRows()));
}

TEST_F(RowCacheFileTest, WritingRemovesOnlyItsOwnOldLeftoverTemporaryFiles) {
  WriteBoth(kDatabase);
  // Leftovers named after the cache with a .tmp suffix, one aged two hours and one fresh, plus an
  // aged one named after the database.
  const std::string old_leftover = CachePath() + ".tmp-abcdefghij";
  const std::string young_leftover = CachePath() + ".tmp-0123456789";
  const std::string database_leftover = DatabasePath() + ".tmp-abcdefghij";
  for (const std::string& path : {old_leftover, young_leftover, database_leftover}) {
    support::WriteFile(path, Bytes{1});
    if (path != young_leftover)
      std::filesystem::last_write_time(support::FileSystemPath(path),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  }
  // Writing removes only the aged cache leftover; the fresh one and the database's are left. The
  // empty cache then loads as usable with no rows.
  WriteRowCache(*OpenRowCacheFile(card_.Path()), BuildRowCache(kOptions, kListedAt, kDatabase, {}));
  EXPECT_FALSE(std::filesystem::exists(support::FileSystemPath(old_leftover)));
  EXPECT_TRUE(std::filesystem::exists(support::FileSystemPath(young_leftover)));
  EXPECT_TRUE(std::filesystem::exists(support::FileSystemPath(database_leftover)));
  std::string warning;
  EXPECT_EQ(Load(warning).Count(), 0u);
  EXPECT_EQ(Load(warning).State(), State::ksUsable);
}

}  // namespace
}  // namespace app
