/*
 * Parses an iTunesDB byte image back into a flat list of its records and the tracks and playlists
 * they hold. The Parser walks the tree from the root: the database header, then each data set with
 * its list record, then either track items with their string data records, or playlists with their
 * data records and items. Every header read is appended to `contents_.records` with its depth, so
 * the list is in file order. Breaks in structure, such as bad tags, lengths or counts, or
 * truncation, throw EDatabaseFormatError with the offending offset. Bytes that only differ from
 * what the writer puts out become notes on the record, compared through FixedLayout. ReadDatabase
 * builds a fresh Parser for each call.
 */
#include "trackdb/database_reader.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/endian.h"
#include "trackdb/playlist_records.h"
#include "trackdb/record_encoding.h"
#include "trackdb/record_layout.h"
#include "trackdb/track_records.h"

namespace trackdb {

// The full message is passed to the base class, and the offset and problem are also kept apart so
// a caller can read them without parsing the text.
EDatabaseFormatError::EDatabaseFormatError(std::size_t offset, const std::string& problem)
    : platform::Exception("Malformed database at offset " + std::to_string(offset) + ": " + problem),
      offset_(offset),
      problem_(problem) {}

namespace {

// The record layouts are in record_layout.h; the shorter names below are the
// ones this parser uses most.
using Common = RecordHeaderLayout;
using Item = TrackItemLayout;
using Strings = StringRecordLayout;

// A record kind: its tag, the fixed length of its header, and whether offset
// 8 holds a count of the records under it rather than a total length.
struct RecordKind {
  std::string_view tag;
  std::uint32_t headerLength;
  // For a list record the value at offset 8 is the number of children. The record ends with its
  // header, and the children follow it inside the parent.
  bool isCount;
};

// ReadHeader accepts only the kinds its caller lists. A known tag in the wrong place, such as
// "tihm" inside a playlist, fails like an unknown one. "dohm" serves both string and playlist data
// records.
constexpr RecordKind kDatabaseHeader{DatabaseHeaderLayout::kTag, DatabaseHeaderLayout::kHeaderLength, false};
constexpr RecordKind kDataSet{DataSetLayout::kTag, DataSetLayout::kHeaderLength, false};
constexpr RecordKind kTrackList{ListLayout::kTrackListTag, ListLayout::kHeaderLength, true};
constexpr RecordKind kTrackItem{Item::kTag, Item::kHeaderLength, false};
constexpr RecordKind kDataRecord{Strings::kTag, Strings::kHeaderLength, false};
constexpr RecordKind kPlaylistList{ListLayout::kPlaylistListTag, ListLayout::kHeaderLength, true};
constexpr RecordKind kPlaylist{PlaylistLayout::kTag, PlaylistLayout::kHeaderLength, false};
constexpr RecordKind kPlaylistItem{PlaylistItemLayout::kTag, PlaylistItemLayout::kHeaderLength, false};

// A string data record's fields before its text.
constexpr std::uint32_t kStringFieldsLength = Strings::kText;
// A playlist item's data record holds the item's position: it needs at least
// the bytes up to the position's end.
constexpr std::uint32_t kPositionEnd = ItemDataLayout::kPosition + 4;
// Lengths other than this get a note only. The hard limit is kPositionEnd.
constexpr std::uint32_t kItemDataLength = ItemDataLayout::kSize;

// These two bound the track texts. ParseTrack sizes its `seen` array by kLastStringType + 1 and
// indexes it by type, leaving index 0 unused.
constexpr std::int32_t kFirstStringType = 1;
constexpr std::int32_t kLastStringType = 5;

// In a playlist, records of these types are read as text. Every other type is compared with the
// writer's fixed records.
bool IsStringType(std::int32_t type) { return type >= kFirstStringType && type <= kLastStringType; }

// No escaping is done: it quotes tags and other texts that are already known.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Four tag bytes as they stand, with anything but printable ASCII as \xNN.
std::string QuotedTag(const std::uint8_t* bytes) {
  // For example the bytes 'd','o','h',0x00 give "doh\x00". The quote and the backslash are escaped
  // too, so the quoted tag cannot be misread.
  std::string out = "\"";
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
    } else {
      // "\xNN" takes four characters and the terminator one, so eight is enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    }
  }
  return out + "\"";
}

// "BF A6 B7 CE", at most eight bytes, then " ..." when there are more.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  // For ten bytes, eight are shown and " ..." follows.
  const std::size_t shown = std::min<std::size_t>(count, 8);
  for (std::size_t i = 0; i < shown; ++i) {
    // Two hex digits and the terminator.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    if (i > 0) out += ' ';
    out += hex;
  }
  if (count > shown) out += " ...";
  return out;
}

// The bytes a record's fixed fields should hold, and which bytes carry the
// file's own values instead (lengths, counts, ids, texts ...). Bytes that are
// neither set nor marked as varying are expected to be zero.
class FixedLayout {
 public:
  // Every byte is expected to be zero and none varies until the setters below change that.
  explicit FixedLayout(std::size_t size) : expected_(size, 0), varies_(size, false) {}
  // varies_ is initialised from expected_.size() after the move. This works because expected_ is
  // declared first, so it is constructed first.
  explicit FixedLayout(ByteString expected)
      : expected_(std::move(expected)), varies_(expected_.size(), false) {}

  // The setters do not check their range: offset + count must lie within the size given to the
  // constructor.
  FixedLayout& Varies(std::size_t offset, std::size_t count) {
    std::fill_n(varies_.begin() + static_cast<std::ptrdiff_t>(offset), count, true);
    return *this;
  }
  FixedLayout& U32(std::size_t offset, std::uint32_t value) {
    platform::PutBigEndian32(expected_.data() + offset, value);
    return *this;
  }
  FixedLayout& Byte(std::size_t offset, std::uint8_t value) {
    expected_[offset] = value;
    return *this;
  }
  // An entry of size 1 sets one byte. Any other size is written as a big-endian 32-bit value.
  FixedLayout& Fixed(std::span<const FixedValue> values) {
    for (const FixedValue& fixed : values) {
      if (fixed.size == 1)
        Byte(fixed.offset, static_cast<std::uint8_t>(fixed.value));
      else
        U32(fixed.offset, fixed.value);
    }
    return *this;
  }
  // The text is copied without a terminator and must fit before the layout's end.
  FixedLayout& Text(std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), expected_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
  }

  // Notes for every run of fixed bytes among the first `count` bytes at
  // `bytes` that differ from the layout ("bytes +32..+35 are ..., not ...").
  // The caller has made sure that `count` bytes are there.
  void Compare(const std::uint8_t* bytes, std::size_t count, std::vector<std::string>& notes) const {
    constexpr int kRunsShown = 4;
    // Only bytes present in both are compared. A record shorter than the layout is checked as far
    // as it goes, and bytes beyond the layout are ignored.
    const std::size_t end = std::min(count, expected_.size());
    int runs = 0;
    std::size_t i = 0;
    while (i < end) {
      // A varying byte is skipped whatever it holds.
      if (varies_[i] || bytes[i] == expected_[i]) {
        ++i;
        continue;
      }
      // A run grows while bytes keep differing. A matching or varying byte ends it. For example,
      // expected 00 00 00 00 at +32..+35 against 00 01 02 00 gives one note: "bytes +33..+34 are
      // 01 02, not 00 00".
      std::size_t runEnd = i + 1;
      while (runEnd < end && !varies_[runEnd] && bytes[runEnd] != expected_[runEnd]) ++runEnd;
      if (runs < kRunsShown) {
        const std::size_t length = runEnd - i;
        std::string note = length == 1 ? "byte +" + std::to_string(i) + " is "
                                       : "bytes +" + std::to_string(i) + "..+" +
                                             std::to_string(runEnd - 1) + " are ";
        note += HexBytes(bytes + i, length) + ", not " + HexBytes(expected_.data() + i, length);
        notes.push_back(std::move(note));
      }
      // Runs are still counted past the limit. Six runs give four notes and "and 2 more runs of
      // unexpected bytes".
      ++runs;
      i = runEnd;
    }
    if (runs > kRunsShown)
      notes.push_back("and " + std::to_string(runs - kRunsShown) + " more runs of unexpected bytes");
  }

 private:
  // The bytes the writer would put there.
  ByteString expected_;
  // True where the file's own value stands, so the byte is not compared.
  std::vector<bool> varies_;
};

// The expected bytes of each record's fixed fields, from its layout; the
// fields that hold the file's own values vary. Offsets 0 to 11 (tag, header
// length, total length or count) are checked as structure, not here.
const FixedLayout& DatabaseHeaderExpected() {
  using L = DatabaseHeaderLayout;
  // Built once, on first use. The calls run in order, so Varies on the data set count after Fixed
  // discards whatever Fixed put at that field.
  static const FixedLayout layout = FixedLayout(L::kHeaderLength)
                                        .Varies(0, Common::kSize)
                                        .Fixed(L::kFixed)
                                        .Varies(L::kDataSetCount, 4)  // checked on its own
                                        .Text(L::kSignature, L::kSignatureText);
  return layout;
}

const FixedLayout& DataSetExpected() {
  // Apart from the common fields and the type, every byte of the data set header is expected to be
  // zero. The type is checked in ParseDataSet against its position.
  static const FixedLayout layout =
      FixedLayout(DataSetLayout::kHeaderLength).Varies(0, Common::kSize).Varies(DataSetLayout::kType, 4);
  return layout;
}

const FixedLayout& ListExpected() {
  // The count lives in the common fields, so everything after offset 12 in a list header is
  // expected to be zero.
  static const FixedLayout layout = FixedLayout(ListLayout::kHeaderLength).Varies(0, Common::kSize);
  return layout;
}

const FixedLayout& TrackItemExpected() {
  // Year and value 144 are expected to hold the writer's usual values. Ids, sizes, timings and the
  // string count vary. The serials are checked against the track's index in ParseTrack.
  static const FixedLayout layout = FixedLayout(Item::kHeaderLength)
                                        .Varies(0, Common::kSize)
                                        .Varies(Item::kStringCount, 4)
                                        .Varies(Item::kTrackId, 4)
                                        .Fixed(Item::kFixed)
                                        .Varies(Item::kFileSize, 4)
                                        .Varies(Item::kLengthMs, 4)
                                        .U32(Item::kYear, Item::kUsualYear)
                                        .Varies(Item::kBitrate, 4)
                                        .Varies(Item::kSampleRate, 2)
                                        .Varies(Item::kSerial, 4)  // checked on its own
                                        .U32(Item::kValue144, Item::kUsualValue144)
                                        .Varies(Item::kSerialAgain, 4);
  return layout;
}

const FixedLayout& StringRecordExpected() {
  // The layout stops where the text begins. The text itself is read, not compared.
  static const FixedLayout layout = FixedLayout(kStringFieldsLength)
                                        .Varies(0, Common::kSize)
                                        .Varies(Strings::kType, 4)
                                        .Fixed(Strings::kFixed)
                                        .Varies(Strings::kTextLength, 4);
  return layout;
}

// The item count's low 16 bits at offset 40 are checked on their own.
const FixedLayout& PlaylistExpected() {
  using L = PlaylistLayout;
  // The item count is read and used by ParsePlaylist. Its 16-bit copy is compared there with the
  // count rather than with a fixed value.
  static const FixedLayout layout = FixedLayout(L::kHeaderLength)
                                        .Varies(0, Common::kSize)
                                        .Varies(L::kDataRecordCount, 4)
                                        .Varies(L::kItemCount, 4)
                                        .Varies(L::kItemCount16, 2)
                                        .Fixed(L::kFixed);
  return layout;
}

const FixedLayout& PlaylistItemExpected() {
  using L = PlaylistItemLayout;
  // The two random bytes and the track id differ per item. The rest must match the layout.
  static const FixedLayout layout = FixedLayout(L::kHeaderLength)
                                        .Varies(0, Common::kSize)
                                        .Varies(L::kDataRecordCount, 4)
                                        .Varies(L::kRandom1, 1)
                                        .Varies(L::kRandom2, 1)
                                        .Varies(L::kTrackId, 4)
                                        .Fixed(L::kFixed);
  return layout;
}

const FixedLayout& ItemDataExpected() {
  using L = ItemDataLayout;
  // The type must be the item type, and only the position varies. A longer record is compared over
  // these kSize bytes only.
  static const FixedLayout layout =
      FixedLayout(L::kSize).Varies(0, Common::kSize).U32(L::kType, L::kItemType).Varies(L::kPosition, 4);
  return layout;
}

// The six fixed data records of a playlist (one of type 100, 648 bytes, then
// five of type 52, 80 bytes each), as the writer builds them; the reader
// compares data records 1 to 6 of a playlist with them.
const std::vector<FixedLayout>& FixedPlaylistRecordLayouts() {
  // The lambda runs once. It takes the writer's own fixed records and splits them by the total
  // length at offset 8 of each, so reader and writer agree on those bytes. It stops when fewer
  // bytes than a header remain.
  static const std::vector<FixedLayout> layouts = [] {
    const ByteString all = BuildPlaylistFixedRecords();
    std::vector<FixedLayout> result;
    std::size_t offset = 0;
    while (offset + Common::kSize <= all.size()) {
      const std::uint32_t length = platform::GetBigEndian32(all.data() + offset + Common::kLengthOrCount);
      result.emplace_back(ByteString(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                     all.begin() + static_cast<std::ptrdiff_t>(offset + length)));
      // The common fields are checked as structure, so they vary here.
      result.back().Varies(0, Common::kSize);
      offset += length;
    }
    return result;
  }();
  return layouts;
}

// The data sets' types in the order the writer puts them.
constexpr std::int32_t kUsualDataSetTypes[] = {1, 3, 2};
// The data set type that holds the track list. A list found under another type is only noted.
constexpr std::int32_t kTrackDataSetType = 1;

// A record's header once read: where it starts and ends (its total length,
// or for a list record its header), the value at offset 8, and its entry in
// the tree.
struct Header {
  // Points at one of the RecordKind constants, so kinds are compared by address.
  const RecordKind* kind = nullptr;
  std::size_t offset = 0;
  // One past the record: offset + total length, or offset + header length for a list record.
  std::size_t end = 0;
  // Taken as read. For a list it is the child count, otherwise the total length checked in
  // ReadHeader.
  std::uint32_t lengthOrCount = 0;
  std::size_t index = 0;  // in DatabaseContents::records
};

// The Parser holds a view of the bytes, not a copy. The buffer must outlive Parse.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  DatabaseContents Parse() {
    // An empty file gets its own message instead of the generic one about a missing header.
    if (bytes_.empty()) Fail(0, "the file is empty");
    ParseDatabase();
    // The contents are moved out, so the result leaves the Parser.
    return std::move(contents_);
  }

 private:
  // Every structural failure ends the parse. No partial contents are returned.
  [[noreturn]] static void Fail(std::size_t offset, const std::string& problem) {
    throw EDatabaseFormatError(offset, problem);
  }

  std::size_t Size() const { return bytes_.size(); }

  // Every read goes through these: the caller has checked the range, and the
  // assertion keeps a mistake in that from ever reading past the buffer.
  const std::uint8_t* At(std::size_t offset, std::size_t count) const {
    // Testing offset <= Size() first keeps Size() - offset from wrapping round.
    platform::Assert(offset <= Size() && Size() - offset >= count, "A database read lies inside the file");
    return bytes_.data() + offset;
  }
  std::uint32_t U32(std::size_t offset) const { return platform::GetBigEndian32(At(offset, 4)); }
  // The bits are reinterpreted, so 0xFFFFFFFF reads as -1.
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::uint8_t U8(std::size_t offset) const { return *At(offset, 1); }

  // The entry is found by its stored index whenever it is needed, not held by reference.
  DatabaseRecord& Record(const Header& header) { return contents_.records[header.index]; }
  void Note(const Header& header, std::string note) { Record(header).notes.push_back(std::move(note)); }

  // Raises the truncation error unless `count` bytes from `offset` are in the
  // file; `recordOffset` is the record they belong to.
  void RequireInFile(std::size_t recordOffset, std::size_t offset, std::size_t count,
                     const std::string& what) const {
    // This is the same test as in At, but it raises a format error instead of asserting.
    if (offset <= Size() && Size() - offset >= count) return;
    // The message differs depending on whether the record starts at or past the file's end, or
    // starts in the file and is cut off inside it.
    if (recordOffset >= Size()) Fail(recordOffset, "the file ends here, before " + what);
    Fail(recordOffset, "the file ends at " + std::to_string(Size()) + ", inside " + what);
  }

  // A record with a total length must lie wholly in the file, its body too.
  void RequireRecordInFile(const Header& header) const {
    // Called once a record's children are read, so a truncated child is reported at the child
    // first.
    if (header.end > Size())
      Fail(header.offset, "the file ends at " + std::to_string(Size()) + ", inside record " +
                              Quoted(header.kind->tag) + " (total length " +
                              std::to_string(header.lengthOrCount) + ")");
  }

  // Reads the header of the record at `offset`, which must be one of
  // `allowed` and lie before `parentEnd`, and adds it to the tree.
  Header ReadHeader(std::size_t offset, std::size_t parentEnd, int depth,
                    std::initializer_list<const RecordKind*> allowed, const std::string& belongs) {
    // Each record's end is bounded by its parent's room, and callers stop when the cursor equals
    // the end, so the cursor never passes parentEnd.
    const std::size_t room = parentEnd - offset;  // offset <= parentEnd always
    // For the root the room is huge, so a short file fails on the next line instead.
    if (room < Common::kSize)
      Fail(offset, "only " + std::to_string(room) + " bytes left before the end of the parent record (" +
                       std::to_string(parentEnd) + "), too few for a record header");
    RequireInFile(offset, offset, Common::kSize, "the header of a record");

    const std::uint8_t* tag = At(offset, 4);
    const RecordKind* kind = nullptr;
    // All four tag bytes must match one of the allowed kinds.
    for (const RecordKind* candidate : allowed)
      if (std::equal(candidate->tag.begin(), candidate->tag.end(), tag)) kind = candidate;
    if (kind == nullptr) Fail(offset, "found tag " + QuotedTag(tag) + " where " + belongs + " belongs");

    const std::string name = "record " + Quoted(kind->tag);
    const std::uint32_t headerLength = U32(offset + Common::kHeaderLength);
    // Header lengths must match exactly. A header that is longer or shorter fails.
    if (headerLength != kind->headerLength)
      Fail(offset, name + " declares header length " + std::to_string(headerLength) + ", but its header is " +
                       std::to_string(kind->headerLength) + " bytes");
    // With room already at least 12, this catches a header that is valid but does not fit inside
    // its parent.
    if (room < headerLength)
      Fail(offset, name + " has a " + std::to_string(headerLength) + "-byte header, beyond its parent's end (" +
                       std::to_string(parentEnd) + ")");
    RequireInFile(offset, offset, headerLength,
                  "the " + std::to_string(headerLength) + "-byte header of " + name);

    Header header;
    header.kind = kind;
    header.offset = offset;
    header.lengthOrCount = U32(offset + Common::kLengthOrCount);
    // A list ends with its header. Its children are counted, not bounded by a length.
    if (kind->isCount) {
      header.end = offset + headerLength;
    } else {
      // For example, a "dshm" at 104 under a "dbhm" ending at 1000 has room 896. A declared total
      // length of 900 fails here, and so does one below 96.
      if (header.lengthOrCount < headerLength)
        Fail(offset, name + " declares total length " + std::to_string(header.lengthOrCount) +
                         ", less than its " + std::to_string(headerLength) + "-byte header");
      if (header.lengthOrCount > room)
        Fail(offset, name + " declares total length " + std::to_string(header.lengthOrCount) +
                         " beyond its parent's end (" + std::to_string(parentEnd) + ")");
      // Whether the end lies within the file is checked later, by RequireRecordInFile.
      header.end = offset + header.lengthOrCount;
    }

    DatabaseRecord record;
    record.offset = offset;
    record.depth = depth;
    record.tag = std::string(kind->tag);
    record.headerLength = headerLength;
    record.lengthOrCount = header.lengthOrCount;
    record.isCount = kind->isCount;
    // The index is taken before the push, so it names the new entry. Entries are in pre-order,
    // with depths from 0 for the root to 5 for a playlist item's data record.
    header.index = contents_.records.size();
    contents_.records.push_back(std::move(record));
    return header;
  }

  // `cursor` has reached `end` with only `found` of the `declared` records read.
  [[noreturn]] static void FailCountShort(const Header& declaring, std::uint32_t declared, std::uint32_t found,
                                          const std::string& things, const std::string& where,
                                          std::size_t end) {
    // Raised when a cursor reaches its parent's end before the declared count is read.
    Fail(declaring.offset, "record " + Quoted(declaring.kind->tag) + " declares " + std::to_string(declared) +
                               " " + things + ", but only " + std::to_string(found) + " fit before " + where +
                               " (" + std::to_string(end) + ")");
  }

  // Bytes between the last record that `owner` declares and its end.
  static void RequireFilled(std::size_t cursor, const Header& owner, std::size_t end, const std::string& what) {
    // Here cursor is at most end, so end - cursor does not wrap.
    if (cursor != end)
      Fail(cursor, std::to_string(end - cursor) + " bytes left over after " + what + " of record " +
                       Quoted(owner.kind->tag) + " at " + std::to_string(owner.offset) + ", before its end (" +
                       std::to_string(end) + ")");
  }

  void ParseDatabase() {
    // The root's parent end is the largest size_t, so only the file size limits it.
    const Header database = ReadHeader(0, std::numeric_limits<std::size_t>::max(), 0, {&kDatabaseHeader},
                                       "record \"dbhm\"");
    DatabaseHeaderExpected().Compare(At(0, kDatabaseHeader.headerLength), kDatabaseHeader.headerLength,
                                     Record(database).notes);
    const std::uint32_t dataSetCount = U32(DatabaseHeaderLayout::kDataSetCount);
    // A different count is only noted. The loop below still reads as many data sets as declared.
    if (dataSetCount != std::size(kUsualDataSetTypes))
      Note(database, "+20 declares " + std::to_string(dataSetCount) + " data sets, not 3");

    std::size_t cursor = database.offset + kDatabaseHeader.headerLength;
    for (std::uint32_t k = 0; k < dataSetCount; ++k) {
      if (cursor == database.end)
        FailCountShort(database, dataSetCount, k, "data sets", "its end", database.end);
      cursor = ParseDataSet(cursor, database.end, k);
    }
    // When the root's total length differs from the file size, the failure names that mismatch
    // instead of the leftover bytes.
    if (cursor != database.end) {
      if (database.end != Size())
        Fail(0, "record \"dbhm\" declares total length " + std::to_string(database.lengthOrCount) +
                    ", but the file is " + std::to_string(Size()) + " bytes long");
      RequireFilled(cursor, database, database.end, "the data sets");
    }
    // Together with the next check, the root's total length must equal the file size exactly.
    RequireRecordInFile(database);
    if (Size() > database.end)
      Fail(database.end, std::to_string(Size() - database.end) +
                             " bytes follow the end of the database (its total length is " +
                             std::to_string(database.lengthOrCount) + ")");
  }

  std::size_t ParseDataSet(std::size_t offset, std::size_t parentEnd, std::uint32_t index) {
    const Header dataSet = ReadHeader(offset, parentEnd, 1, {&kDataSet}, "record \"dshm\"");
    // The type is read as a signed value and stored on the record before any comparison.
    const std::int32_t type = I32(offset + DataSetLayout::kType);
    Record(dataSet).type = type;
    DataSetExpected().Compare(At(offset, kDataSet.headerLength), kDataSet.headerLength, Record(dataSet).notes);
    // Only the first three data sets are checked against the order 1, 3, 2. Any further ones go
    // unchecked.
    if (index < std::size(kUsualDataSetTypes) && type != kUsualDataSetTypes[index])
      Note(dataSet, "type " + std::to_string(kUsualDataSetTypes[index]) +
                        " belongs here (the data sets come in the order 1, 3, 2)");

    // The list record starts right after the 96-byte data set header, which ReadHeader has already
    // required to be present.
    const Header list = ReadHeader(offset + 96, dataSet.end, 2, {&kTrackList, &kPlaylistList},
                                   "a list record (\"tlhm\" or \"plhm\")");
    ListExpected().Compare(At(list.offset, ListLayout::kHeaderLength), ListLayout::kHeaderLength, Record(list).notes);
    std::size_t cursor;
    // The list's tag, not the data set's type, decides how the set is parsed. A mismatch between
    // them gives a note.
    if (list.kind == &kTrackList) {
      if (type != kTrackDataSetType) Note(dataSet, "holds the track list, which belongs in type 1");
      cursor = ParseTrackList(list, dataSet.end);
    } else {
      if (type == kTrackDataSetType) Note(dataSet, "holds a playlist list, but type 1 holds the tracks");
      cursor = ParsePlaylistList(list, dataSet.end, type);
    }
    // The list's children must end exactly at the data set's end.
    RequireFilled(cursor, dataSet, dataSet.end, "the list");
    return cursor;
  }

  std::size_t ParseTrackList(const Header& list, std::size_t dataSetEnd) {
    std::size_t cursor = list.end;
    // Each track is bounded by the data set's end. Running into that end before the count is
    // reached fails.
    for (std::uint32_t i = 0; i < list.lengthOrCount; ++i) {
      if (cursor == dataSetEnd)
        FailCountShort(list, list.lengthOrCount, i, "track items", "the end of its data set", dataSetEnd);
      cursor = ParseTrack(cursor, dataSetEnd, i);
    }
    return cursor;
  }

  std::size_t ParseTrack(std::size_t offset, std::size_t parentEnd, std::uint32_t index) {
    const Header item = ReadHeader(offset, parentEnd, 3, {&kTrackItem}, "record \"tihm\"");
    TrackItemExpected().Compare(At(offset, Item::kHeaderLength), Item::kHeaderLength, Record(item).notes);
    // Both serial fields must hold the track's index plus kFirstTrackSerial. Otherwise each
    // differing field gets its own note.
    const std::uint32_t serial = index + static_cast<std::uint32_t>(kFirstTrackSerial);
    for (std::size_t at : {Item::kSerial, Item::kSerialAgain})
      if (U32(offset + at) != serial)
        Note(item, "+" + std::to_string(at) + " holds " + std::to_string(U32(offset + at)) + ", not " +
                       std::to_string(serial) + " (track index + 143)");

    TrackInfo track;
    track.offset = offset;
    track.id = I32(offset + Item::kTrackId);
    track.size = I32(offset + Item::kFileSize);
    track.lengthMs = I32(offset + Item::kLengthMs);
    track.bitrate = I32(offset + Item::kBitrate);
    // The sample rate is a 16-bit field.
    track.sampleRate = platform::GetBigEndian16(At(offset + Item::kSampleRate, 2));

    const std::uint32_t stringCount = U32(offset + Item::kStringCount);
    // Indexed by text type, to tell a repeated type.
    bool seen[kLastStringType + 1] = {};
    std::size_t cursor = offset + Item::kHeaderLength;
    for (std::uint32_t k = 0; k < stringCount; ++k) {
      if (cursor == item.end) FailCountShort(item, stringCount, k, "string data records", "its end", item.end);
      const Header record = ReadHeader(cursor, item.end, 4, {&kDataRecord}, "record \"dohm\"");
      const std::int32_t type = I32(cursor + Strings::kType);
      // The record is read before its type is judged, so a record of a foreign type still gets its
      // bounds and bytes checked.
      std::string text = ReadStringRecord(record, type);
      if (!IsStringType(type)) {
        Note(record, "type " + std::to_string(type) + " is not a track text (types 1 to 5)");
      } else if (seen[type]) {
        // A repeated type keeps the first text and notes the later record.
        Note(record, "a second text of type " + std::to_string(type) + "; the first one counts");
      } else {
        seen[type] = true;
        switch (type) {
          case kStringTypeArtist: track.artist = std::move(text); break;
          case kStringTypeTitle: track.title = std::move(text); break;
          case kStringTypeAlbum: track.album = std::move(text); break;
          // The kind text is stored in the field named other.
          case kStringTypeKind: track.other = std::move(text); break;
          case kStringTypePath: track.path = std::move(text); break;
          default: break;
        }
      }
      // The next record starts at this one's end, whatever its text length.
      cursor = record.end;
    }
    // The string records must fill the track item exactly.
    RequireFilled(cursor, item, item.end, "the string data records");
    contents_.tracks.push_back(std::move(track));
    return cursor;
  }

  // The text of the string data record whose header is read; sets its type
  // and text in the tree.
  std::string ReadStringRecord(const Header& record, std::int32_t type) {
    const std::size_t offset = record.offset;
    Record(record).type = type;
    // Checked before the subtraction below, so room cannot wrap round.
    if (record.lengthOrCount < kStringFieldsLength)
      Fail(offset, "string data record \"dohm\" of type " + std::to_string(type) + " declares total length " +
                       std::to_string(record.lengthOrCount) + ", too short for the 40 bytes before its text");
    RequireInFile(offset, offset, kStringFieldsLength, "the fields of string data record \"dohm\"");
    StringRecordExpected().Compare(At(offset, kStringFieldsLength), kStringFieldsLength, Record(record).notes);

    const std::uint32_t textLength = U32(offset + Strings::kTextLength);
    const std::uint32_t room = record.lengthOrCount - kStringFieldsLength;
    // For example, a total length of 60 leaves a room of 20, so a declared text of 24 bytes fails.
    if (textLength > room)
      Fail(offset, "string data record \"dohm\" declares a text of " + std::to_string(textLength) +
                       " bytes, beyond its end (its total length " + std::to_string(record.lengthOrCount) +
                       " leaves " + std::to_string(room) + ")");
    // The text is copied as raw bytes, without any conversion of encoding.
    RequireInFile(offset, offset + kStringFieldsLength, textLength,
                  "the text of string data record \"dohm\" (" + std::to_string(textLength) + " bytes from " +
                      std::to_string(offset + kStringFieldsLength) + ")");
    const auto* text = reinterpret_cast<const char*>(At(offset + kStringFieldsLength, textLength));
    std::string result(text, textLength);
    // Spare bytes after the text are allowed, with a note.
    if (textLength < room)
      Note(record, std::to_string(room - textLength) + " bytes follow the text inside the record");
    // Records are read in order within their parent, so the last check is that this record lies
    // wholly in the file.
    RequireRecordInFile(record);
    Record(record).text = result;
    return result;
  }

  std::size_t ParsePlaylistList(const Header& list, std::size_t dataSetEnd, std::int32_t dataSetType) {
    std::size_t cursor = list.end;
    for (std::uint32_t i = 0; i < list.lengthOrCount; ++i) {
      if (cursor == dataSetEnd)
        FailCountShort(list, list.lengthOrCount, i, "playlists", "the end of its data set", dataSetEnd);
      cursor = ParsePlaylist(cursor, dataSetEnd, dataSetType);
    }
    return cursor;
  }

  std::size_t ParsePlaylist(std::size_t offset, std::size_t parentEnd, std::int32_t dataSetType) {
    const Header playlistHeader = ReadHeader(offset, parentEnd, 3, {&kPlaylist}, "record \"pyhm\"");
    PlaylistExpected().Compare(At(offset, kPlaylist.headerLength), kPlaylist.headerLength,
                               Record(playlistHeader).notes);
    const std::uint32_t dataCount = U32(offset + PlaylistLayout::kDataRecordCount);
    const std::uint32_t itemCount = U32(offset + PlaylistLayout::kItemCount);
    // The expected low 16 bits, in big-endian order. An item count of 300 (0x012C) gives 01 2C.
    const std::uint8_t countBytes[2] = {static_cast<std::uint8_t>(itemCount >> 8),
                                        static_cast<std::uint8_t>(itemCount)};
    const std::size_t countAt = offset + PlaylistLayout::kItemCount16;
    if (U8(countAt) != countBytes[0] || U8(countAt + 1) != countBytes[1])
      Note(playlistHeader, "bytes +40..+41 are " + HexBytes(At(countAt, 2), 2) + ", not " +
                               HexBytes(countBytes, 2) + " (the item count's low 16 bits)");

    PlaylistInfo playlist;
    playlist.offset = offset;
    playlist.dataSetType = dataSetType;
    // Only the first title record names the playlist.
    bool named = false;
    const auto& fixedLayouts = FixedPlaylistRecordLayouts();
    std::size_t cursor = offset + kPlaylist.headerLength;
    for (std::uint32_t j = 0; j < dataCount; ++j) {
      if (cursor == playlistHeader.end)
        FailCountShort(playlistHeader, dataCount, j, "data records", "its end", playlistHeader.end);
      const Header record = ReadHeader(cursor, playlistHeader.end, 4, {&kDataRecord}, "record \"dohm\"");
      const std::int32_t type = I32(cursor + Strings::kType);
      // Text types are read as strings. Every other data record must be one of the writer's fixed
      // records.
      if (IsStringType(type)) {
        std::string text = ReadStringRecord(record, type);
        if (type == kStringTypeTitle && !named) {
          playlist.name = std::move(text);
          named = true;
        }
      } else {
        Record(record).type = type;
        RequireRecordInFile(record);
        // Testing j >= 1 first keeps j - 1 from wrapping. Record j is compared with fixed layout j
        // - 1. A non-text record at position 0, or beyond the fixed layouts, is only noted.
        if (j >= 1 && j - 1 < fixedLayouts.size()) {
          const FixedLayout& fixed = fixedLayouts[j - 1];
          // ReadHeader and RequireRecordInFile have put all record.lengthOrCount bytes in the
          // file, so Compare may read them.
          fixed.Compare(At(cursor, record.lengthOrCount), record.lengthOrCount, Record(record).notes);
          if (record.lengthOrCount != FixedRecordLength(j - 1))
            Note(record, "total length " + std::to_string(FixedRecordLength(j - 1)) + " belongs here");
        } else {
          Note(record, "not one of the playlist's fixed records");
        }
      }
      cursor = record.end;
    }
    // The items follow all of the playlist's data records. Running into the playlist's end before
    // the count is reached fails.
    for (std::uint32_t k = 0; k < itemCount; ++k) {
      if (cursor == playlistHeader.end)
        FailCountShort(playlistHeader, itemCount, k, "playlist items", "its end", playlistHeader.end);
      cursor = ParsePlaylistItem(cursor, playlistHeader.end, playlist);
    }
    // The data records and items must fill the playlist exactly.
    RequireFilled(cursor, playlistHeader, playlistHeader.end, "the data records and items");
    contents_.playlists.push_back(std::move(playlist));
    return cursor;
  }

  // Position 0 is the columns record. Every later one is a value record.
  static std::uint32_t FixedRecordLength(std::size_t k) {
    return k == 0 ? FixedPlaylistRecordsLayout::kColumnsLength : FixedPlaylistRecordsLayout::kValueLength;
  }

  std::size_t ParsePlaylistItem(std::size_t offset, std::size_t parentEnd, PlaylistInfo& playlist) {
    const Header item = ReadHeader(offset, parentEnd, 4, {&kPlaylistItem}, "record \"pihm\"");
    PlaylistItemExpected().Compare(At(offset, kPlaylistItem.headerLength), kPlaylistItem.headerLength,
                                   Record(item).notes);
    PlaylistItemInfo info;
    info.offset = offset;
    info.random1 = U8(offset + PlaylistItemLayout::kRandom1);
    info.random2 = U8(offset + PlaylistItemLayout::kRandom2);
    info.trackId = I32(offset + PlaylistItemLayout::kTrackId);

    // This count of data records is read from the item's header.
    const std::uint32_t dataCount = U32(offset + PlaylistItemLayout::kDataRecordCount);
    std::size_t cursor = offset + kPlaylistItem.headerLength;
    for (std::uint32_t k = 0; k < dataCount; ++k) {
      if (cursor == item.end) FailCountShort(item, dataCount, k, "data records", "its end", item.end);
      const Header record = ReadHeader(cursor, item.end, 5, {&kDataRecord}, "record \"dohm\"");
      Record(record).type = I32(cursor + ItemDataLayout::kType);
      // The length is checked before the position is read, so the position's four bytes lie inside
      // the record.
      if (record.lengthOrCount < kPositionEnd)
        Fail(cursor, "record \"dohm\" of a playlist item declares total length " +
                         std::to_string(record.lengthOrCount) + ", too short for the item's position (28 bytes)");
      RequireRecordInFile(record);
      ItemDataExpected().Compare(At(cursor, record.lengthOrCount), record.lengthOrCount, Record(record).notes);
      if (record.lengthOrCount != kItemDataLength) Note(record, "total length 44 belongs here");
      // A position already taken is kept, and each later record is noted.
      if (!info.position)
        info.position = I32(cursor + ItemDataLayout::kPosition);
      else
        Note(record, "a second data record; the first one gives the position");
      cursor = record.end;
    }
    RequireFilled(cursor, item, item.end, "the data records");
    // The item is appended to the playlist being built, not to the contents directly.
    playlist.items.push_back(info);
    return cursor;
  }

  // Only a view: the caller's buffer must stay alive until parsing returns.
  std::span<const std::uint8_t> bytes_;
  DatabaseContents contents_;
};

}  // namespace

// A fresh Parser for each call, so no state carries over between reads. The result is either the
// full contents or a thrown EDatabaseFormatError.
DatabaseContents ReadDatabase(std::span<const std::uint8_t> bytes) { return Parser(bytes).Parse(); }

}  // namespace trackdb
