#pragma once
// The kept rows: what a run read from each music file, kept in a file of the
// program's own beside the database, so that the next run opens only the files
// that changed since. A file is known again by its path below the card's root
// (a card mounted elsewhere, or seen as another drive letter, still matches),
// its size and its modification time as the file system gives them.
//
// A kept row serves only while everything it was read with still holds: the
// options that shape rows, the rules by which rows are read (kRowRulesVersion),
// and the database on the card being the one written with it. Anything else
// means the file is read. A cache that is missing, cut short, damaged or of
// another version is ignored: it can cost a full read, never a wrong row. The
// cache comes from the card, and so from anywhere: a kept row is taken only
// when it is one the readers could have made for its file (BrokenRowRule), and
// a single row that is not makes the whole cache damaged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/rows.h"
#include "platform/card_files.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "trackdb/track_row.h"

namespace app {

// The version of the rules by which a file's row is read. EVERY change to what
// a row holds for some file (the tag readers, the MPEG or MP4 figures, the
// file-name fallback, the cut of long texts, the code page's use ...) must add
// one to it: rows kept by a build with another number are read again.
inline constexpr std::uint32_t kRowRulesVersion = 2;

// The layout of the cache file itself (see row_cache.cpp); a cache of another
// layout is ignored.
inline constexpr std::uint32_t kRowCacheFormatVersion = 3;

// The cache's name, in the database's folder (iTunes/iTunes_Control/iTunes).
extern const char* const kRowCacheName;

using platform::TFileStamp;

// A file whose modification time lies less than this before the listing of the
// run that kept its row is read again: FAT keeps times to 2 seconds, so a file
// changed again just after it was listed may show the same time ("racy").
inline constexpr std::int64_t kRacyWindowNanoseconds = 2'000'000'000;


// One file's row as a run read it.
struct TKeptRow {
  std::string RelativePath;  // below the card's root, as listed
  TFileStamp Stamp;          // as listed
  trackdb::TrackRow Row;     // its Path is not kept
  bool Warned = false;       // the file gave a warning: read again, so the warning shows again
};

// Finds rows of a vector by their paths: a table of row numbers, probed in turn
// from the slot of the path's hash, sized once for all rows to come (at most
// half of it filled, so that a probe soon meets an empty slot). One table, not
// one allocation per row.
class TPathIndex {
 public:
  // At most this many rows, numbered from 0.
  static constexpr std::size_t kMaxRows = 0xFFFF'FFFEu;

  TPathIndex() = default;
  // Room for `rows` rows (at most kMaxRows).
  explicit TPathIndex(std::size_t rows);
  // Adds rows[number] under its path, unless a row of that path is there
  // already or the table is full: false then. The rows already added must not have changed since.
  bool Add(const std::vector<TKeptRow>& rows, std::size_t number);
  // The added row of `path` in `rows`, or null.
  const TKeptRow* Find(const std::vector<TKeptRow>& rows, std::string_view path) const;

 private:
  std::size_t FirstSlot(std::string_view path) const;
  std::vector<std::uint32_t> slots_;  // the row's number plus one; 0 for an empty slot
};

// The bytes of a cache of `rows`, read with `options` by a run whose listing
// began at `listed_at` (nanoseconds since 1970, the system's clock), kept beside
// `database`, the database written from them. A row the layout cannot hold (an
// empty path or one over 64 KB), one that breaks the rules of rows
// (BrokenRowRule, by its kind and `options`), and a second row of the same path
// are left out: those files are read again next time.
std::vector<std::uint8_t> BuildRowCache(const TRowSettings& options, std::int64_t listed_at,
                                        std::span<const std::uint8_t> database, const std::vector<TKeptRow>& rows);

// The checksum the cache keeps of its database and of itself: XXH3-64 of
// xxHash (XXH3_64bits, no seed or secret), taken over bytes given in pieces of
// any size. A published hash with published test vectors; a checksum of
// megabytes costs a fraction of a millisecond.
class TRowCacheChecksum {
 public:
  TRowCacheChecksum();
  ~TRowCacheChecksum();
  TRowCacheChecksum(const TRowCacheChecksum&) = delete;
  TRowCacheChecksum& operator=(const TRowCacheChecksum&) = delete;

  void Add(std::span<const std::uint8_t> bytes);
  // The checksum of the bytes added so far; more may be added after.
  std::uint64_t Value() const;

 private:
  struct TState;  // xxHash's streaming state, kept out of this header
  std::unique_ptr<TState> state_;
};

// The checksum of `bytes` taken in one piece.
std::uint64_t RowCacheChecksum(std::span<const std::uint8_t> bytes);

// The rows a previous run kept, as far as this run may take them.
class TKeptRows {
 public:
  enum class TState : std::uint8_t {
    ksNone,           // no cache (none given, or none on the card)
    ksUsable,         // rows to take, once MatchesDatabase holds
    ksDamaged,        // cut short, garbage, checksum wrong: worth one warning line
    ksOtherVersion,   // another layout or other row rules: a full read, silently
    ksOtherOptions,   // kept with other options: a full read, silently
  };

  TKeptRows() = default;
  // Never throws; anything wrong gives no rows and the state says why.
  static TKeptRows Parse(std::span<const std::uint8_t> cache, const TRowSettings& options);

  TState State() const { return state_; }
  // Why a damaged cache was refused, for the warning line.
  const std::string& Problem() const { return problem_; }

  // The size of the database the cache was written beside (0 without rows).
  std::int64_t DatabaseSize() const { return database_size_; }
  // Whether `database`, the database now on the card, is the one the cache was
  // written beside. Until it is found to be, Find finds nothing.
  bool MatchesDatabase(std::span<const std::uint8_t> database);
  // The same, for a database of `size` bytes whose checksum is `checksum`.
  bool MatchesDatabase(std::int64_t size, std::uint64_t checksum);

  // The kept row of the file listed at `relative_path` with `stamp`, or null:
  // none kept, a different size or time, a racy time, a file that gave a
  // warning, or a database not (yet) matched. Its Row.Path is empty.
  // Remembers where it looked last: not for two threads at once.
  const TKeptRow* Find(std::string_view relative_path, const TFileStamp& stamp) const;

  std::size_t Count() const { return rows_.size(); }
  // Every row the cache holds, in its order, whether Find gives it or not.
  const std::vector<TKeptRow>& Rows() const { return rows_; }

 private:
  TState state_ = TState::ksNone;
  std::string problem_;
  bool database_matched_ = false;
  std::int64_t listed_at_ = 0;
  std::int64_t database_size_ = 0;
  std::uint64_t database_checksum_ = 0;
  std::vector<TKeptRow> rows_;
  TPathIndex by_path_;  // of rows_
  // A run lists its files in the order the run before kept them: the row
  // after the one found last is looked at before the index.
  mutable std::size_t next_guess_ = 0;
};

// Reading and writing the cache on the card. The cache lives at
// <card root>/iTunes/iTunes_Control/iTunes/sonivar-zazi.cache.
//
// The kept rows on the card, checked against the database now there. Never
// throws: a cache that cannot be read or used gives no rows; `warning` gets one
// line when it was there but damaged or unreadable, and stays empty otherwise.
// `card_real_root` is the card's root with every link resolved: a cache or a
// database that leads outside it is not read.
TKeptRows LoadKeptRows(const std::string& drive_prefix, const std::string& card_real_root,
                       const TRowSettings& options, std::string& warning);

// The cache's place on the card, opened as the database's is (see
// platform::TCardFile): the folders created, a link on the way or in the
// cache's place raises at once. Open it with the database's, before anything
// is read, and write it after the database.
std::unique_ptr<platform::TCardFile> OpenRowCacheFile(const std::string& drive_prefix);

// Replaces the cache as the database is replaced (a temporary file flushed and
// renamed, the folder flushed, never through a link), its leftover temporary
// files removed first. Raises as platform::TCardFile::ReplaceContents does.
void WriteRowCache(platform::TCardFile& file, const std::vector<std::uint8_t>& bytes);

}  // namespace app
