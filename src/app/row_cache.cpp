#include "app/row_cache.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "app/paths.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/stream.h"

// The whole of xxHash in this file, nothing of it exported.
#define XXH_INLINE_ALL
#include "xxhash/xxhash.h"

namespace app {

const char* const kRowCacheName = "sonivar-zazi.cache";

// The cache file, every number big-endian:
//
//   OFFSET  SIZE  CONTENT
//   0       8     "SZ-ROWS\n"
//   8       4     layout version (kRowCacheFormatVersion)
//   12      4     row-rules version (kRowRulesVersion)
//   16      1     options: bit 0 set when read with --read-m4a, the others 0
//   17      1     code page: 1 Windows-1251, 2 Windows-1252
//   18      2     0
//   20      4     number of entries N
//   24      8     start of the writing run's listing: nanoseconds since 1970 UTC, signed
//   32      8     size in bytes of the database written beside it
//   40      8     checksum of that database (below)
//   48      ...   N entries, as below
//   end-8   8     checksum of every byte before it
//
// An entry, one per track of the database (paths unique):
//
//   OFFSET  SIZE  CONTENT
//   0       8     the file's size in bytes as listed, signed, not negative
//   8       8     its modification time as listed: nanoseconds since 1970 UTC, signed
//   16      4     row: the track's size in bytes, signed
//   20      4     row: length in seconds, signed
//   24      4     row: bit rate in kbit/s, signed
//   28      4     row: sample rate in Hz, signed
//   32      1     flags: bit 0 set when the file gave a warning, the others 0
//   33      4     P: bytes of the path below the card's root, at most kMaxPathBytes
//   37      4     A: bytes of the artist, at most TrackRow::kMaxTextBytes
//   41      4     T: bytes of the title, the same
//   45      4     L: bytes of the album, the same
//   49      P     path, as listed
//   49+P    A     artist (UTF-8)
//   ...     T     title (UTF-8)
//   ...     L     album (UTF-8)
//
// Both checksums are XXH3-64 of xxHash release 0.8.1 (XXH3_64bits: no seed,
// the default secret), stored big-endian like every number here.

namespace {

constexpr char kMagic[8] = {'S', 'Z', '-', 'R', 'O', 'W', 'S', '\n'};
constexpr std::size_t kHeaderBytes = 48;
constexpr std::size_t kEntryFixedBytes = 49;
constexpr std::size_t kChecksumBytes = 8;
constexpr std::uint32_t kMaxPathBytes = 64 * 1024;
// A larger cache is not read: it was not written by this program, and reading
// it would cost its size in memory.
constexpr std::int64_t kMaxCacheBytes = 512 * 1024 * 1024;
constexpr std::uint8_t kCodePage1251 = 1;
constexpr std::uint8_t kCodePage1252 = 2;

// Writes fields into a buffer sized beforehand for all of them.
class TCacheWriter {
 public:
  explicit TCacheWriter(std::uint8_t* at) : at_(at) {}
  std::uint8_t* At() const { return at_; }
  void Put8(std::uint8_t value) { *at_++ = value; }
  void Put32(std::uint32_t value) {
    platform::PutBigEndian32(at_, value);
    at_ += 4;
  }
  void Put64(std::uint64_t value) {
    platform::PutBigEndian64(at_, value);
    at_ += 8;
  }
  // memcpy, not std::copy: from char to std::uint8_t the latter copies byte by byte.
  void PutBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }

 private:
  std::uint8_t* at_;
};

std::uint8_t CodePageByte(platform::TCodePage code_page) {
  return code_page == platform::TCodePage::cpWindows1251 ? kCodePage1251 : kCodePage1252;
}

// Reads fields from the cache's bytes: every read checks that the bytes are
// there and says false when they are not.
class TCacheReader {
 public:
  explicit TCacheReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool U8(std::uint8_t& value) {
    if (Remaining() < 1) return false;
    value = bytes_[position_++];
    return true;
  }
  bool U32(std::uint32_t& value) {
    if (Remaining() < 4) return false;
    value = platform::GetBigEndian32(bytes_.data() + position_);
    position_ += 4;
    return true;
  }
  bool U64(std::uint64_t& value) {
    if (Remaining() < 8) return false;
    value = platform::GetBigEndian64(bytes_.data() + position_);
    position_ += 8;
    return true;
  }
  bool I64(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!U64(raw)) return false;
    value = static_cast<std::int64_t>(raw);
    return true;
  }
  // The next `length` bytes, or null when they are not all there.
  const std::uint8_t* Take(std::size_t length) {
    if (Remaining() < length) return nullptr;
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += length;
    return at;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::string DatabaseFolder(const std::string& drive_prefix) {
  const std::string separator(1, platform::kPathSeparator);
  return drive_prefix + separator + "iTunes" + separator + "iTunes_Control" + separator + "iTunes";
}

// The whole file, when it is a regular file of at most `limit` bytes inside the
// card. The buffer is not zeroed first: ReadBuffer fills it or raises.
struct TWholeFile {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Size = 0;
};
TWholeFile ReadCardFile(const std::string& path, const std::string& card_real_root, std::int64_t limit) {
  platform::TFileStream file(path, card_real_root);
  const std::int64_t size = file.Size();
  if (size > limit) throw platform::Exception("larger than " + std::to_string(limit) + " bytes");
  TWholeFile whole{std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size)),
                   static_cast<std::size_t>(size)};
  file.ReadBuffer(whole.Bytes.get(), size);
  return whole;
}

// The checksum of a regular file of exactly `size` bytes inside the card, read
// in pieces: a database of megabytes is not held in memory for it.
std::uint64_t CardFileChecksum(const std::string& path, const std::string& card_real_root, std::int64_t size) {
  platform::TFileStream file(path, card_real_root);
  if (file.Size() != size) throw platform::Exception("its size changed");
  constexpr std::int64_t kPiece = 256 * 1024;
  // Not zeroed first: each piece is filled by ReadBuffer before it is used.
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::min(size, kPiece)));
  TRowCacheChecksum checksum;
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t count = std::min(size - done, kPiece);
    file.ReadBuffer(piece.get(), count);
    checksum.Add(std::span(piece.get(), static_cast<std::size_t>(count)));
    done += count;
  }
  return checksum.Value();
}

}  // namespace

struct TRowCacheChecksum::TState {
  XXH3_state_t xxh3;
};

TRowCacheChecksum::TRowCacheChecksum() : state_(std::make_unique<TState>()) { XXH3_64bits_reset(&state_->xxh3); }

TRowCacheChecksum::~TRowCacheChecksum() = default;

void TRowCacheChecksum::Add(std::span<const std::uint8_t> bytes) {
  XXH3_64bits_update(&state_->xxh3, bytes.data(), bytes.size());
}

std::uint64_t TRowCacheChecksum::Value() const { return XXH3_64bits_digest(&state_->xxh3); }

std::uint64_t RowCacheChecksum(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

TPathIndex::TPathIndex(std::size_t rows)
    : slots_(std::bit_ceil(2 * std::max<std::size_t>(std::min(rows, kMaxRows), 1))) {}

std::size_t TPathIndex::FirstSlot(std::string_view path) const {
  return std::hash<std::string_view>{}(path) & (slots_.size() - 1);
}

bool TPathIndex::Add(const std::vector<TKeptRow>& rows, std::size_t number) {
  const std::string_view path = rows[number].RelativePath;
  // Never more than half full, so a probe always meets an empty slot.
  if (number >= kMaxRows || number >= slots_.size() / 2) return false;
  for (std::size_t slot = FirstSlot(path);; slot = (slot + 1) & (slots_.size() - 1)) {
    if (slots_[slot] == 0) {
      slots_[slot] = static_cast<std::uint32_t>(number + 1);
      return true;
    }
    if (rows[slots_[slot] - 1].RelativePath == path) return false;
  }
}

const TKeptRow* TPathIndex::Find(const std::vector<TKeptRow>& rows, std::string_view path) const {
  if (slots_.empty()) return nullptr;
  for (std::size_t slot = FirstSlot(path);; slot = (slot + 1) & (slots_.size() - 1)) {
    if (slots_[slot] == 0) return nullptr;
    const TKeptRow& row = rows[slots_[slot] - 1];
    if (row.RelativePath == path) return &row;
  }
}

std::vector<std::uint8_t> BuildRowCache(const TRowSettings& options, std::int64_t listed_at,
                                        std::span<const std::uint8_t> database, const std::vector<TKeptRow>& rows) {
  // Sized for every row; what is left out is cut off at the end.
  std::size_t most = kHeaderBytes + kChecksumBytes;
  for (const TKeptRow& kept : rows)
    most += kEntryFixedBytes + kept.RelativePath.size() + kept.Row.Artist.size() + kept.Row.Title.size() +
            kept.Row.Album.size();
  std::vector<std::uint8_t> out(most);
  TCacheWriter writer(out.data());
  writer.PutBytes({kMagic, sizeof kMagic});
  writer.Put32(kRowCacheFormatVersion);
  writer.Put32(kRowRulesVersion);
  writer.Put8(options.ReadM4a ? 1 : 0);
  writer.Put8(CodePageByte(options.CodePage));
  writer.Put8(0);
  writer.Put8(0);
  std::uint8_t* const count_at = writer.At();
  writer.Put32(0);
  writer.Put64(static_cast<std::uint64_t>(listed_at));
  writer.Put64(database.size());
  writer.Put64(RowCacheChecksum(database));
  // A row the layout cannot hold, one that breaks the rules of rows (which the
  // next run would refuse the whole cache for), or a path met twice, is left
  // out: that file is read again, and the cache stays one the next run accepts.
  // The paths met so far (the index also leaves out rows past its kMaxRows,
  // which keeps the count within its 32 bits).
  TPathIndex paths(rows.size());
  std::uint32_t count = 0;
  for (std::size_t number = 0; number < rows.size(); ++number) {
    const TKeptRow& kept = rows[number];
    // The rules bound the texts to the row's cap and the size to a track's.
    if (kept.RelativePath.empty() || kept.RelativePath.size() > kMaxPathBytes ||
        BrokenRowRule(kept.Row, RowKindOf(kept.RelativePath), kept.Stamp.Size, options) != nullptr ||
        !paths.Add(rows, number))
      continue;
    ++count;
    writer.Put64(static_cast<std::uint64_t>(kept.Stamp.Size));
    writer.Put64(static_cast<std::uint64_t>(kept.Stamp.Modified));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Size));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Length));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Bitrate));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.SampleRate));
    writer.Put8(kept.Warned ? 1 : 0);
    writer.Put32(static_cast<std::uint32_t>(kept.RelativePath.size()));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Artist.size()));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Title.size()));
    writer.Put32(static_cast<std::uint32_t>(kept.Row.Album.size()));
    writer.PutBytes(kept.RelativePath);
    writer.PutBytes(kept.Row.Artist);
    writer.PutBytes(kept.Row.Title);
    writer.PutBytes(kept.Row.Album);
  }
  platform::PutBigEndian32(count_at, count);
  const std::size_t body = static_cast<std::size_t>(writer.At() - out.data());
  const std::uint64_t checksum = RowCacheChecksum(std::span(out).first(body));
  writer.Put64(checksum);
  out.resize(body + kChecksumBytes);
  return out;
}

TKeptRows TKeptRows::Parse(std::span<const std::uint8_t> cache, const TRowSettings& options) {
  TKeptRows kept;
  const auto refuse = [&kept](TState state, std::string problem) {
    kept.state_ = state;
    kept.problem_ = std::move(problem);
    kept.rows_.clear();
    kept.by_path_ = {};
    return std::move(kept);
  };
  if (cache.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), cache.begin()))
    return refuse(TState::ksDamaged, "not a cache of kept rows");
  TCacheReader header(cache.subspan(sizeof kMagic));
  std::uint32_t format = 0;
  std::uint32_t rules = 0;
  // A cache of another layout may be laid out differently from here on.
  if (!header.U32(format)) return refuse(TState::ksDamaged, "cut short");
  if (format != kRowCacheFormatVersion) return refuse(TState::ksOtherVersion, "another version");
  if (cache.size() < kHeaderBytes + kChecksumBytes) return refuse(TState::ksDamaged, "cut short");
  const std::span<const std::uint8_t> body = cache.first(cache.size() - kChecksumBytes);
  if (RowCacheChecksum(body) != platform::GetBigEndian64(cache.data() + body.size()))
    return refuse(TState::ksDamaged, "its checksum does not match");

  TCacheReader reader(body.subspan(sizeof kMagic + 4));
  std::uint8_t option_bits = 0;
  std::uint8_t code_page = 0;
  std::uint8_t zero1 = 0;
  std::uint8_t zero2 = 0;
  std::uint32_t count = 0;
  std::uint64_t database_size = 0;
  reader.U32(rules);
  reader.U8(option_bits);
  reader.U8(code_page);
  reader.U8(zero1);
  reader.U8(zero2);
  reader.U32(count);
  reader.I64(kept.listed_at_);
  reader.U64(database_size);
  reader.U64(kept.database_checksum_);  // the header's 48 bytes are there: checked above
  if (rules != kRowRulesVersion) return refuse(TState::ksOtherVersion, "other row rules");
  if ((option_bits & ~1u) != 0 || (code_page != kCodePage1251 && code_page != kCodePage1252) || zero1 != 0 ||
      zero2 != 0 || database_size > std::uint64_t{std::numeric_limits<std::uint32_t>::max()})
    return refuse(TState::ksDamaged, "a header field out of range");
  const TRowSettings kept_options{.CodePage = code_page == kCodePage1251 ? platform::TCodePage::cpWindows1251
                                                                        : platform::TCodePage::cpWindows1252,
                                  .ReadM4a = (option_bits & 1) != 0};
  if (kept_options != options) return refuse(TState::ksOtherOptions, "other options");
  kept.database_size_ = static_cast<std::int64_t>(database_size);

  // Each entry takes at least its fixed part: a count that the bytes cannot
  // hold is refused before anything is reserved for it.
  if (count > reader.Remaining() / kEntryFixedBytes) return refuse(TState::ksDamaged, "cut short");
  // A row takes some four times its fixed part in memory: beyond the rows of
  // any real card, the rows grow as their entries prove whole.
  constexpr std::uint32_t kReservedRowsAtMost = 1 << 18;
  kept.rows_.reserve(std::min(count, kReservedRowsAtMost));
  kept.by_path_ = TPathIndex(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The fixed part at once, then the texts it announces.
    const std::uint8_t* fixed = reader.Take(kEntryFixedBytes);
    if (fixed == nullptr) return refuse(TState::ksDamaged, "cut short");
    const auto size = static_cast<std::int64_t>(platform::GetBigEndian64(fixed));
    const std::uint8_t flags = fixed[32];
    const std::uint32_t path_bytes = platform::GetBigEndian32(fixed + 33);
    const std::uint32_t artist_bytes = platform::GetBigEndian32(fixed + 37);
    const std::uint32_t title_bytes = platform::GetBigEndian32(fixed + 41);
    const std::uint32_t album_bytes = platform::GetBigEndian32(fixed + 45);
    constexpr std::uint32_t kMaxText = trackdb::TrackRow::kMaxTextBytes;
    if (size < 0 || (flags & ~1u) != 0 || path_bytes == 0 || path_bytes > kMaxPathBytes || artist_bytes > kMaxText ||
        title_bytes > kMaxText || album_bytes > kMaxText)
      return refuse(TState::ksDamaged, "an entry field out of range");
    // Each at most 64 KB: their sum cannot overflow.
    const auto* texts = reinterpret_cast<const char*>(reader.Take(path_bytes + artist_bytes + title_bytes + album_bytes));
    if (texts == nullptr) return refuse(TState::ksDamaged, "cut short");
    const char* const artist = texts + path_bytes;
    const char* const title = artist + artist_bytes;
    const char* const album = title + title_bytes;
    kept.rows_.push_back(TKeptRow{
        .RelativePath = std::string(texts, path_bytes),
        .Stamp = {.Size = size, .Modified = static_cast<std::int64_t>(platform::GetBigEndian64(fixed + 8))},
        .Row = {.Artist = std::string(artist, artist_bytes),
                .Title = std::string(title, title_bytes),
                .Album = std::string(album, album_bytes),
                .Size = static_cast<std::int32_t>(platform::GetBigEndian32(fixed + 16)),
                .Length = static_cast<std::int32_t>(platform::GetBigEndian32(fixed + 20)),
                .Bitrate = static_cast<std::int32_t>(platform::GetBigEndian32(fixed + 24)),
                .SampleRate = static_cast<std::int32_t>(platform::GetBigEndian32(fixed + 28))},
        .Warned = (flags & 1) != 0});
    // A row the readers could not have made for its file is no row this
    // program kept: the whole cache is suspect.
    const TKeptRow& added = kept.rows_.back();
    if (const char* broken = BrokenRowRule(added.Row, RowKindOf(added.RelativePath), added.Stamp.Size, options))
      return refuse(TState::ksDamaged, std::string("a row the readers could not have made (") + broken + ")");
    if (!kept.by_path_.Add(kept.rows_, kept.rows_.size() - 1)) return refuse(TState::ksDamaged, "a path kept twice");
  }
  if (reader.Remaining() != 0) return refuse(TState::ksDamaged, "bytes after the last entry");
  kept.state_ = TState::ksUsable;
  return kept;
}

bool TKeptRows::MatchesDatabase(std::span<const std::uint8_t> database) {
  return MatchesDatabase(static_cast<std::int64_t>(database.size()), RowCacheChecksum(database));
}

bool TKeptRows::MatchesDatabase(std::int64_t size, std::uint64_t checksum) {
  database_matched_ = state_ == TState::ksUsable && size == database_size_ && checksum == database_checksum_;
  return database_matched_;
}

const TKeptRow* TKeptRows::Find(std::string_view relative_path, const TFileStamp& stamp) const {
  if (!database_matched_) return nullptr;
  const TKeptRow* found = next_guess_ < rows_.size() && rows_[next_guess_].RelativePath == relative_path
                              ? &rows_[next_guess_]
                              : by_path_.Find(rows_, relative_path);
  if (found == nullptr) return nullptr;
  next_guess_ = static_cast<std::size_t>(found - rows_.data()) + 1;
  const TKeptRow& kept = *found;
  if (kept.Warned || kept.Stamp != stamp) return nullptr;
  // Changed again within the time resolution after it was listed, a file
  // may still show this time.
  if (listed_at_ < std::numeric_limits<std::int64_t>::min() + kRacyWindowNanoseconds ||
      kept.Stamp.Modified > listed_at_ - kRacyWindowNanoseconds)
    return nullptr;
  return &kept;
}

TKeptRows LoadKeptRows(const std::string& drive_prefix, const std::string& card_real_root,
                       const TRowSettings& options, std::string& warning) {
  warning.clear();
  const std::string folder = DatabaseFolder(drive_prefix);
  const std::string path = folder + platform::kPathSeparator + kRowCacheName;
  int error = 0;
  if (platform::PathKindOf(path, error) == platform::TPathKind::pkMissing) return {};
  if (platform::IsLinkPath(path)) {
    warning = FileWarning(path, "a link", "the kept rows are not read; every file is read");
    return {};
  }
  TKeptRows kept;
  try {
    const TWholeFile cache = ReadCardFile(path, card_real_root, kMaxCacheBytes);
    kept = TKeptRows::Parse(std::span(cache.Bytes.get(), cache.Size), options);
  } catch (const std::exception& failure) {
    const auto* with_reason = dynamic_cast<const platform::EFOpenError*>(&failure);
    warning = FileWarning(path, with_reason ? with_reason->Reason() : failure.what(),
                          "the kept rows are not read; every file is read");
    return {};
  }
  if (kept.State() == TKeptRows::TState::ksDamaged) {
    warning = FileWarning(path, kept.Problem(), "the kept rows are not used; every file is read");
    return {};
  }
  if (kept.State() != TKeptRows::TState::ksUsable) return {};
  // The database is read only when the cache is otherwise usable; one that is
  // gone, unreadable, or of another size or checksum means a full read.
  try {
    const std::string database_path = folder + platform::kPathSeparator + "iTunesDB";
    if (platform::IsLinkPath(database_path) || platform::FileSizeOf(database_path) != kept.DatabaseSize()) return {};
    if (!kept.MatchesDatabase(kept.DatabaseSize(), CardFileChecksum(database_path, card_real_root, kept.DatabaseSize())))
      return {};
  } catch (const std::exception&) {
    return {};
  }
  return kept;
}

std::unique_ptr<platform::TCardFile> OpenRowCacheFile(const std::string& drive_prefix) {
  return std::make_unique<platform::TCardFile>(
      drive_prefix, std::vector<std::string>{"iTunes", "iTunes_Control", "iTunes"}, kRowCacheName);
}

void WriteRowCache(platform::TCardFile& file, const std::vector<std::uint8_t>& bytes) {
  // Temporary files of interrupted runs go first; one younger than an hour may
  // belong to a run still writing.
  file.RemoveLeftoverTemporaryFiles(std::chrono::hours(1));
  file.ReplaceContents(bytes);
}

}  // namespace app
