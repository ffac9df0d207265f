// Fuzz target for the kept rows: the fuzzer's bytes are a cache of kept rows
// as a card may hold it. The target puts right what would stop the reading
// before the entries (the magic, the versions, the option and code-page bytes,
// the reserved bytes, the listing time, the database's size and checksum, and
// the cache's own checksum), so that the fuzzer's bytes reach the entries. The
// database on the card is taken as the one the cache was written beside, and
// the listing as later than every file's time.
//
// Every row the cache gives for its own path and stamp is taken as a run takes
// a kept row (its path the card's prefix and the kept path) and goes into the
// database. A finding is a crash, a sanitizer report, an exception, a hang, a
// row taken that breaks the rules of rows (app/rows.h), or a database whose
// tracks, read back, are not the rows taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/row_cache.h"
#include "app/rows.h"
#include "platform/endian.h"
#include "trackdb/database.h"
#include "trackdb/database_reader.h"
#include "trackdb/record_encoding.h"

namespace {

constexpr char kCardPrefix[] = "/card";
constexpr std::size_t kHeaderBytes = 48;
constexpr std::size_t kChecksumBytes = 8;

// The fuzzer's bytes as a cache whose header and checksum the reading accepts;
// the entry count (offset 20) stays the fuzzer's.
std::vector<std::uint8_t> AcceptedCache(const std::uint8_t* data, std::size_t size, app::TRowSettings& options) {
  std::vector<std::uint8_t> cache(data, data + size);
  if (cache.size() < kHeaderBytes + kChecksumBytes) cache.resize(kHeaderBytes + kChecksumBytes);
  std::memcpy(cache.data(), "SZ-ROWS\n", 8);
  platform::PutBigEndian32(cache.data() + 8, app::kRowCacheFormatVersion);
  platform::PutBigEndian32(cache.data() + 12, app::kRowRulesVersion);
  cache[16] &= 1;                                     // --read-m4a or not
  cache[17] = static_cast<std::uint8_t>(1 + (cache[17] & 1));  // Windows-1251 or -1252
  cache[18] = cache[19] = 0;
  constexpr auto kLatest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  platform::PutBigEndian64(cache.data() + 24, kLatest);  // listed at
  platform::PutBigEndian64(cache.data() + 32, 0);  // the database's size
  platform::PutBigEndian64(cache.data() + 40, 0);  // and its checksum
  const std::size_t body = cache.size() - kChecksumBytes;
  platform::PutBigEndian64(cache.data() + body, app::RowCacheChecksum({cache.data(), body}));
  options = {.CodePage = cache[17] == 1 ? platform::TCodePage::cpWindows1251 : platform::TCodePage::cpWindows1252,
             .ReadM4a = cache[16] == 1};
  return cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::TRowSettings options;
  const std::vector<std::uint8_t> cache = AcceptedCache(data, size, options);
  app::TKeptRows kept = app::TKeptRows::Parse(cache, options);
  if (kept.State() == app::TKeptRows::TState::ksDamaged) {
    if (kept.Count() != 0 || kept.Problem().empty()) std::abort();
    return 0;
  }
  if (kept.State() != app::TKeptRows::TState::ksUsable || !kept.MatchesDatabase(0, 0)) std::abort();

  // The files of the card, listed with the stamps the cache keeps for them.
  std::vector<trackdb::TrackRow> taken;
  std::size_t database_size = trackdb::EmptyDatabaseSize();
  constexpr std::size_t kPrefixLength = sizeof kCardPrefix - 1;
  for (const app::TKeptRow& listed : kept.Rows()) {
    const app::TKeptRow* found = kept.Find(listed.RelativePath, listed.Stamp);
    const bool racy = listed.Stamp.Modified > std::numeric_limits<std::int64_t>::max() - app::kRacyWindowNanoseconds;
    if ((found != nullptr) != (!listed.Warned && !racy)) std::abort();
    if (found == nullptr) continue;
    if (found != &listed) std::abort();
    if (app::BrokenRowRule(found->Row, app::RowKindOf(found->RelativePath), found->Stamp.Size, options) != nullptr)
      std::abort();
    trackdb::TrackRow row = found->Row;
    row.Path = kCardPrefix + found->RelativePath;
    database_size += trackdb::TrackShareOfDatabase(row, kPrefixLength);
    trackdb::CheckDatabaseSize(database_size);
    taken.push_back(std::move(row));
  }

  const std::vector<std::uint8_t> database = trackdb::BuildDatabase(taken, kPrefixLength);
  if (database.size() != database_size) std::abort();
  const trackdb::DatabaseContents contents = trackdb::ReadDatabase(database);
  if (contents.tracks.size() != taken.size()) std::abort();
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const trackdb::TrackInfo& track = contents.tracks[i];
    const trackdb::TrackRow& row = taken[i];
    // The play length is stored in milliseconds, its low 32 bits kept.
    const auto length_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.Length) * 1000u);
    if (track.artist != row.Artist || track.title != row.Title || track.album != row.Album ||
        track.path != trackdb::StoredTrackPath(row.Path, kPrefixLength) || track.size != row.Size ||
        track.lengthMs != length_ms || track.bitrate != row.Bitrate ||
        track.sampleRate != static_cast<std::uint32_t>(row.SampleRate))
      std::abort();
  }
  return 0;
}
