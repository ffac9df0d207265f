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

namespace trackdb {

EDatabaseFormatError::EDatabaseFormatError(std::size_t offset, const std::string& problem)
    : platform::Exception("Malformed database at offset " + std::to_string(offset) + ": " + problem),
      offset_(offset),
      problem_(problem) {}

namespace {

// Every record starts with its tag, its header length and, at offset 8, its
// total length or (list records) its count.
constexpr std::size_t kCommonHeaderLength = 12;

// A record kind: its tag, the fixed length of its header, and whether offset
// 8 holds a count of the records under it rather than a total length.
struct RecordKind {
  std::string_view tag;
  std::uint32_t headerLength;
  bool isCount;
};

constexpr RecordKind kDatabaseHeader{"dbhm", 104, false};
constexpr RecordKind kDataSet{"dshm", 96, false};
constexpr RecordKind kTrackList{"tlhm", 92, true};
constexpr RecordKind kTrackItem{"tihm", 244, false};
constexpr RecordKind kDataRecord{"dohm", 24, false};
constexpr RecordKind kPlaylistList{"plhm", 92, true};
constexpr RecordKind kPlaylist{"pyhm", 108, false};
constexpr RecordKind kPlaylistItem{"pihm", 76, false};

// A string data record's fields before its text: the 24-byte header, then
// 2, the text length, 01 00 00 00 and four zero bytes.
constexpr std::uint32_t kStringFieldsLength = 40;
// A playlist item's data record holds the item's position at offset 24.
constexpr std::uint32_t kPositionEnd = 28;
constexpr std::uint32_t kItemDataLength = 44;

constexpr std::int32_t kFirstStringType = 1;
constexpr std::int32_t kLastStringType = 5;

bool IsStringType(std::int32_t type) { return type >= kFirstStringType && type <= kLastStringType; }

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Four tag bytes as they stand, with anything but printable ASCII as \xNN.
std::string QuotedTag(const std::uint8_t* bytes) {
  std::string out = "\"";
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
    } else {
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
  const std::size_t shown = std::min<std::size_t>(count, 8);
  for (std::size_t i = 0; i < shown; ++i) {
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
  explicit FixedLayout(std::size_t size) : expected_(size, 0), varies_(size, false) {}
  explicit FixedLayout(ByteString expected)
      : expected_(std::move(expected)), varies_(expected_.size(), false) {}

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
  FixedLayout& Text(std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), expected_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
  }

  // Notes for every run of fixed bytes among the first `count` bytes at
  // `bytes` that differ from the layout ("bytes +32..+35 are ..., not ...").
  // The caller has made sure that `count` bytes are there.
  void Compare(const std::uint8_t* bytes, std::size_t count, std::vector<std::string>& notes) const {
    constexpr int kRunsShown = 4;
    const std::size_t end = std::min(count, expected_.size());
    int runs = 0;
    std::size_t i = 0;
    while (i < end) {
      if (varies_[i] || bytes[i] == expected_[i]) {
        ++i;
        continue;
      }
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
      ++runs;
      i = runEnd;
    }
    if (runs > kRunsShown)
      notes.push_back("and " + std::to_string(runs - kRunsShown) + " more runs of unexpected bytes");
  }

 private:
  ByteString expected_;
  std::vector<bool> varies_;
};

// Database header, 104 bytes:
//   OFFSET  SIZE  CONTENT
//   0       4     "dbhm"
//   4       4     header length, 104
//   8       4     total length: the size of the whole file
//   12      4     1
//   16      4     13
//   20      4     number of data sets that follow (3)
//   24      8     "Qrx_Soni"
//   32      1     02
//   33      71    zero bytes
const FixedLayout& DatabaseHeaderLayout() {
  static const FixedLayout layout = FixedLayout(104)
                                        .Varies(0, 12)
                                        .U32(12, 1)
                                        .U32(16, 13)
                                        .Varies(20, 4)
                                        .Text(24, "Qrx_Soni")
                                        .Byte(32, 0x02);
  return layout;
}

// Data set, 96 bytes:
//   OFFSET  SIZE  CONTENT
//   0       4     "dshm"
//   4       4     header length, 96
//   8       4     total length: 96 plus its list record and all under it
//   12      4     type: 1 (tracks), 3 or 2 (playlist)
//   16      80    zero bytes
const FixedLayout& DataSetLayout() {
  static const FixedLayout layout = FixedLayout(96).Varies(0, 16);
  return layout;
}

// Track list and playlist list, 92 bytes each:
//   OFFSET  SIZE  CONTENT
//   0       4     "tlhm" or "plhm"
//   4       4     header length, 92
//   8       4     number of records under it (track items, or playlists)
//   12      80    zero bytes
const FixedLayout& ListLayout() {
  static const FixedLayout layout = FixedLayout(92).Varies(0, 12);
  return layout;
}

// Track item, 244 bytes, followed by its string data records:
//   OFFSET  SIZE  CONTENT
//   0       4     "tihm"
//   4       4     header length, 244
//   8       4     total length: 244 plus its string data records
//   12      4     number of string data records that follow
//   16      4     track id
//   20      4     1
//   24      4     zero bytes
//   28      1     00
//   29      1     01
//   30      2     zero bytes
//   32      4     0xBFA6B7CE
//   36      4     file size in bytes
//   40      4     play length in milliseconds
//   44      8     zero bytes
//   52      4     2005
//   56      4     bit rate in kbit/s
//   60      2     sample rate in Hz, high byte first
//   62      42    zero bytes
//   104     4     0xBFA6B7CE
//   108     4     zero bytes
//   112     4     0xA0D816A5
//   116     4     track index + 143 (checked on its own)
//   120     4     zero bytes
//   124     4     0x0000FFFF
//   128     16    zero bytes
//   144     4     0x000C0000
//   148     16    zero bytes
//   164     4     0x02000000
//   168     4     0xA0D816A5
//   172     4     track index + 143 (checked on its own)
//   176     68    zero bytes
const FixedLayout& TrackItemLayout() {
  static const FixedLayout layout = FixedLayout(244)
                                        .Varies(0, 20)
                                        .U32(20, 1)
                                        .Byte(29, 0x01)
                                        .U32(32, 0xBFA6B7CE)
                                        .Varies(36, 8)
                                        .U32(52, 2005)
                                        .Varies(56, 6)
                                        .U32(104, 0xBFA6B7CE)
                                        .U32(112, 0xA0D816A5)
                                        .Varies(116, 4)
                                        .U32(124, 0x0000FFFF)
                                        .U32(144, 0x000C0000)
                                        .U32(164, 0x02000000)
                                        .U32(168, 0xA0D816A5)
                                        .Varies(172, 4);
  return layout;
}

// String data record, 40 bytes before its n bytes of text:
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 40 + n
//   12      4     type (1 title, 2 path, 3 album, 4 artist, 5 "other")
//   16      8     zero bytes
//   24      4     2
//   28      4     n, the length of the text in bytes
//   32      4     0x01000000
//   36      4     zero bytes
//   40      n     the UTF-8 text
const FixedLayout& StringRecordLayout() {
  static const FixedLayout layout =
      FixedLayout(kStringFieldsLength).Varies(0, 16).U32(24, 2).Varies(28, 4).U32(32, 0x01000000);
  return layout;
}

// Playlist, 108 bytes, followed by its data records and its items:
//   OFFSET  SIZE  CONTENT
//   0       4     "pyhm"
//   4       4     header length, 108
//   8       4     total length: 108 plus its data records and items
//   12      4     number of data records that follow (7)
//   16      4     number of playlist items that follow them
//   20      20    zero bytes
//   40      2     number of playlist items, low 16 bits, high byte first (checked on its own)
//   42      2     zero bytes
//   44      4     1
//   48      60    zero bytes
const FixedLayout& PlaylistLayout() {
  static const FixedLayout layout = FixedLayout(108).Varies(0, 20).Varies(40, 2).U32(44, 1);
  return layout;
}

// Playlist item, 76 bytes, followed by its data record:
//   OFFSET  SIZE  CONTENT
//   0       4     "pihm"
//   4       4     header length, 76
//   8       4     total length, 120
//   12      4     number of data records that follow (1)
//   16      6     zero bytes
//   22      1     first random byte
//   23      1     second random byte
//   24      4     track id of the listed track
//   28      4     0xBFA7EAE1
//   32      44    zero bytes
const FixedLayout& PlaylistItemLayout() {
  static const FixedLayout layout = FixedLayout(76).Varies(0, 16).Varies(22, 6).U32(28, 0xBFA7EAE1);
  return layout;
}

// Playlist item data record, 44 bytes:
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 44
//   12      4     type, 100
//   16      8     zero bytes
//   24      4     position of the item in the playlist, from 1
//   28      16    zero bytes
const FixedLayout& ItemDataLayout() {
  static const FixedLayout layout = FixedLayout(kItemDataLength).Varies(0, 12).U32(12, 100).Varies(24, 4);
  return layout;
}

// The six fixed data records of a playlist (one of type 100, 648 bytes, then
// five of type 52, 80 bytes each), as the writer builds them; the reader
// compares data records 1 to 6 of a playlist with them.
const std::vector<FixedLayout>& FixedPlaylistRecordLayouts() {
  static const std::vector<FixedLayout> layouts = [] {
    const ByteString all = BuildPlaylistFixedRecords();
    std::vector<FixedLayout> result;
    std::size_t offset = 0;
    while (offset + kCommonHeaderLength <= all.size()) {
      const std::uint32_t length = platform::GetBigEndian32(all.data() + offset + 8);
      result.emplace_back(ByteString(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                     all.begin() + static_cast<std::ptrdiff_t>(offset + length)));
      result.back().Varies(0, 12);
      offset += length;
    }
    return result;
  }();
  return layouts;
}

// The data sets' types in the order the writer puts them.
constexpr std::int32_t kUsualDataSetTypes[] = {1, 3, 2};
constexpr std::int32_t kTrackDataSetType = 1;

// A record's header once read: where it starts and ends (its total length,
// or for a list record its header), the value at offset 8, and its entry in
// the tree.
struct Header {
  const RecordKind* kind = nullptr;
  std::size_t offset = 0;
  std::size_t end = 0;
  std::uint32_t lengthOrCount = 0;
  std::size_t index = 0;  // in DatabaseContents::records
};

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  DatabaseContents Parse() {
    if (bytes_.empty()) Fail(0, "the file is empty");
    ParseDatabase();
    return std::move(contents_);
  }

 private:
  [[noreturn]] static void Fail(std::size_t offset, const std::string& problem) {
    throw EDatabaseFormatError(offset, problem);
  }

  std::size_t Size() const { return bytes_.size(); }

  // Every read goes through these: the caller has checked the range, and the
  // assertion keeps a mistake in that from ever reading past the buffer.
  const std::uint8_t* At(std::size_t offset, std::size_t count) const {
    platform::Assert(offset <= Size() && Size() - offset >= count, "A database read lies inside the file");
    return bytes_.data() + offset;
  }
  std::uint32_t U32(std::size_t offset) const { return platform::GetBigEndian32(At(offset, 4)); }
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::uint8_t U8(std::size_t offset) const { return *At(offset, 1); }

  DatabaseRecord& Record(const Header& header) { return contents_.records[header.index]; }
  void Note(const Header& header, std::string note) { Record(header).notes.push_back(std::move(note)); }

  // Raises the truncation error unless `count` bytes from `offset` are in the
  // file; `recordOffset` is the record they belong to.
  void RequireInFile(std::size_t recordOffset, std::size_t offset, std::size_t count,
                     const std::string& what) const {
    if (offset <= Size() && Size() - offset >= count) return;
    if (recordOffset >= Size()) Fail(recordOffset, "the file ends here, before " + what);
    Fail(recordOffset, "the file ends at " + std::to_string(Size()) + ", inside " + what);
  }

  // A record with a total length must lie wholly in the file, its body too.
  void RequireRecordInFile(const Header& header) const {
    if (header.end > Size())
      Fail(header.offset, "the file ends at " + std::to_string(Size()) + ", inside record " +
                              Quoted(header.kind->tag) + " (total length " +
                              std::to_string(header.lengthOrCount) + ")");
  }

  // Reads the header of the record at `offset`, which must be one of
  // `allowed` and lie before `parentEnd`, and adds it to the tree.
  Header ReadHeader(std::size_t offset, std::size_t parentEnd, int depth,
                    std::initializer_list<const RecordKind*> allowed, const std::string& belongs) {
    const std::size_t room = parentEnd - offset;  // offset <= parentEnd always
    if (room < kCommonHeaderLength)
      Fail(offset, "only " + std::to_string(room) + " bytes left before the end of the parent record (" +
                       std::to_string(parentEnd) + "), too few for a record header");
    RequireInFile(offset, offset, kCommonHeaderLength, "the header of a record");

    const std::uint8_t* tag = At(offset, 4);
    const RecordKind* kind = nullptr;
    for (const RecordKind* candidate : allowed)
      if (std::equal(candidate->tag.begin(), candidate->tag.end(), tag)) kind = candidate;
    if (kind == nullptr) Fail(offset, "found tag " + QuotedTag(tag) + " where " + belongs + " belongs");

    const std::string name = "record " + Quoted(kind->tag);
    const std::uint32_t headerLength = U32(offset + 4);
    if (headerLength != kind->headerLength)
      Fail(offset, name + " declares header length " + std::to_string(headerLength) + ", but its header is " +
                       std::to_string(kind->headerLength) + " bytes");
    if (room < headerLength)
      Fail(offset, name + " has a " + std::to_string(headerLength) + "-byte header, beyond its parent's end (" +
                       std::to_string(parentEnd) + ")");
    RequireInFile(offset, offset, headerLength,
                  "the " + std::to_string(headerLength) + "-byte header of " + name);

    Header header;
    header.kind = kind;
    header.offset = offset;
    header.lengthOrCount = U32(offset + 8);
    if (kind->isCount) {
      header.end = offset + headerLength;
    } else {
      if (header.lengthOrCount < headerLength)
        Fail(offset, name + " declares total length " + std::to_string(header.lengthOrCount) +
                         ", less than its " + std::to_string(headerLength) + "-byte header");
      if (header.lengthOrCount > room)
        Fail(offset, name + " declares total length " + std::to_string(header.lengthOrCount) +
                         " beyond its parent's end (" + std::to_string(parentEnd) + ")");
      header.end = offset + header.lengthOrCount;
    }

    DatabaseRecord record;
    record.offset = offset;
    record.depth = depth;
    record.tag = std::string(kind->tag);
    record.headerLength = headerLength;
    record.lengthOrCount = header.lengthOrCount;
    record.isCount = kind->isCount;
    header.index = contents_.records.size();
    contents_.records.push_back(std::move(record));
    return header;
  }

  // `cursor` has reached `end` with only `found` of the `declared` records read.
  [[noreturn]] static void FailCountShort(const Header& declaring, std::uint32_t declared, std::uint32_t found,
                                          const std::string& things, const std::string& where,
                                          std::size_t end) {
    Fail(declaring.offset, "record " + Quoted(declaring.kind->tag) + " declares " + std::to_string(declared) +
                               " " + things + ", but only " + std::to_string(found) + " fit before " + where +
                               " (" + std::to_string(end) + ")");
  }

  // Bytes between the last record that `owner` declares and its end.
  static void RequireFilled(std::size_t cursor, const Header& owner, std::size_t end, const std::string& what) {
    if (cursor != end)
      Fail(cursor, std::to_string(end - cursor) + " bytes left over after " + what + " of record " +
                       Quoted(owner.kind->tag) + " at " + std::to_string(owner.offset) + ", before its end (" +
                       std::to_string(end) + ")");
  }

  void ParseDatabase() {
    const Header database = ReadHeader(0, std::numeric_limits<std::size_t>::max(), 0, {&kDatabaseHeader},
                                       "record \"dbhm\"");
    DatabaseHeaderLayout().Compare(At(0, 104), 104, Record(database).notes);
    const std::uint32_t dataSetCount = U32(20);
    if (dataSetCount != std::size(kUsualDataSetTypes))
      Note(database, "+20 declares " + std::to_string(dataSetCount) + " data sets, not 3");

    std::size_t cursor = database.offset + kDatabaseHeader.headerLength;
    for (std::uint32_t k = 0; k < dataSetCount; ++k) {
      if (cursor == database.end)
        FailCountShort(database, dataSetCount, k, "data sets", "its end", database.end);
      cursor = ParseDataSet(cursor, database.end, k);
    }
    if (cursor != database.end) {
      if (database.end != Size())
        Fail(0, "record \"dbhm\" declares total length " + std::to_string(database.lengthOrCount) +
                    ", but the file is " + std::to_string(Size()) + " bytes long");
      RequireFilled(cursor, database, database.end, "the data sets");
    }
    RequireRecordInFile(database);
    if (Size() > database.end)
      Fail(database.end, std::to_string(Size() - database.end) +
                             " bytes follow the end of the database (its total length is " +
                             std::to_string(database.lengthOrCount) + ")");
  }

  std::size_t ParseDataSet(std::size_t offset, std::size_t parentEnd, std::uint32_t index) {
    const Header dataSet = ReadHeader(offset, parentEnd, 1, {&kDataSet}, "record \"dshm\"");
    const std::int32_t type = I32(offset + 12);
    Record(dataSet).type = type;
    DataSetLayout().Compare(At(offset, 96), 96, Record(dataSet).notes);
    if (index < std::size(kUsualDataSetTypes) && type != kUsualDataSetTypes[index])
      Note(dataSet, "type " + std::to_string(kUsualDataSetTypes[index]) +
                        " belongs here (the data sets come in the order 1, 3, 2)");

    const Header list = ReadHeader(offset + 96, dataSet.end, 2, {&kTrackList, &kPlaylistList},
                                   "a list record (\"tlhm\" or \"plhm\")");
    ListLayout().Compare(At(list.offset, 92), 92, Record(list).notes);
    std::size_t cursor;
    if (list.kind == &kTrackList) {
      if (type != kTrackDataSetType) Note(dataSet, "holds the track list, which belongs in type 1");
      cursor = ParseTrackList(list, dataSet.end);
    } else {
      if (type == kTrackDataSetType) Note(dataSet, "holds a playlist list, but type 1 holds the tracks");
      cursor = ParsePlaylistList(list, dataSet.end, type);
    }
    RequireFilled(cursor, dataSet, dataSet.end, "the list");
    return cursor;
  }

  std::size_t ParseTrackList(const Header& list, std::size_t dataSetEnd) {
    std::size_t cursor = list.end;
    for (std::uint32_t i = 0; i < list.lengthOrCount; ++i) {
      if (cursor == dataSetEnd)
        FailCountShort(list, list.lengthOrCount, i, "track items", "the end of its data set", dataSetEnd);
      cursor = ParseTrack(cursor, dataSetEnd, i);
    }
    return cursor;
  }

  std::size_t ParseTrack(std::size_t offset, std::size_t parentEnd, std::uint32_t index) {
    const Header item = ReadHeader(offset, parentEnd, 3, {&kTrackItem}, "record \"tihm\"");
    TrackItemLayout().Compare(At(offset, 244), 244, Record(item).notes);
    const std::uint32_t serial = index + 143u;
    for (std::size_t at : {std::size_t{116}, std::size_t{172}})
      if (U32(offset + at) != serial)
        Note(item, "+" + std::to_string(at) + " holds " + std::to_string(U32(offset + at)) + ", not " +
                       std::to_string(serial) + " (track index + 143)");

    TrackInfo track;
    track.offset = offset;
    track.id = I32(offset + 16);
    track.size = I32(offset + 36);
    track.lengthMs = I32(offset + 40);
    track.bitrate = I32(offset + 56);
    track.sampleRate = U32(offset + 60) >> 16;

    const std::uint32_t stringCount = U32(offset + 12);
    bool seen[kLastStringType + 1] = {};
    std::size_t cursor = offset + 244;
    for (std::uint32_t k = 0; k < stringCount; ++k) {
      if (cursor == item.end) FailCountShort(item, stringCount, k, "string data records", "its end", item.end);
      const Header record = ReadHeader(cursor, item.end, 4, {&kDataRecord}, "record \"dohm\"");
      const std::int32_t type = I32(cursor + 12);
      std::string text = ReadStringRecord(record, type);
      if (!IsStringType(type)) {
        Note(record, "type " + std::to_string(type) + " is not a track text (types 1 to 5)");
      } else if (seen[type]) {
        Note(record, "a second text of type " + std::to_string(type) + "; the first one counts");
      } else {
        seen[type] = true;
        switch (type) {
          case kStringTypeArtist: track.artist = std::move(text); break;
          case kStringTypeTitle: track.title = std::move(text); break;
          case kStringTypeAlbum: track.album = std::move(text); break;
          case kStringTypeKind: track.other = std::move(text); break;
          case kStringTypePath: track.path = std::move(text); break;
          default: break;
        }
      }
      cursor = record.end;
    }
    RequireFilled(cursor, item, item.end, "the string data records");
    contents_.tracks.push_back(std::move(track));
    return cursor;
  }

  // The text of the string data record whose header is read; sets its type
  // and text in the tree.
  std::string ReadStringRecord(const Header& record, std::int32_t type) {
    const std::size_t offset = record.offset;
    Record(record).type = type;
    if (record.lengthOrCount < kStringFieldsLength)
      Fail(offset, "string data record \"dohm\" of type " + std::to_string(type) + " declares total length " +
                       std::to_string(record.lengthOrCount) + ", too short for the 40 bytes before its text");
    RequireInFile(offset, offset, kStringFieldsLength, "the fields of string data record \"dohm\"");
    StringRecordLayout().Compare(At(offset, kStringFieldsLength), kStringFieldsLength, Record(record).notes);

    const std::uint32_t textLength = U32(offset + 28);
    const std::uint32_t room = record.lengthOrCount - kStringFieldsLength;
    if (textLength > room)
      Fail(offset, "string data record \"dohm\" declares a text of " + std::to_string(textLength) +
                       " bytes, beyond its end (its total length " + std::to_string(record.lengthOrCount) +
                       " leaves " + std::to_string(room) + ")");
    RequireInFile(offset, offset + kStringFieldsLength, textLength,
                  "the text of string data record \"dohm\" (" + std::to_string(textLength) + " bytes from " +
                      std::to_string(offset + kStringFieldsLength) + ")");
    const auto* text = reinterpret_cast<const char*>(At(offset + kStringFieldsLength, textLength));
    std::string result(text, textLength);
    if (textLength < room)
      Note(record, std::to_string(room - textLength) + " bytes follow the text inside the record");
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
    PlaylistLayout().Compare(At(offset, 108), 108, Record(playlistHeader).notes);
    const std::uint32_t dataCount = U32(offset + 12);
    const std::uint32_t itemCount = U32(offset + 16);
    const std::uint8_t countBytes[2] = {static_cast<std::uint8_t>(itemCount >> 8),
                                        static_cast<std::uint8_t>(itemCount)};
    if (U8(offset + 40) != countBytes[0] || U8(offset + 41) != countBytes[1])
      Note(playlistHeader, "bytes +40..+41 are " + HexBytes(At(offset + 40, 2), 2) + ", not " +
                               HexBytes(countBytes, 2) + " (the item count's low 16 bits)");

    PlaylistInfo playlist;
    playlist.offset = offset;
    playlist.dataSetType = dataSetType;
    bool named = false;
    const auto& fixedLayouts = FixedPlaylistRecordLayouts();
    std::size_t cursor = offset + 108;
    for (std::uint32_t j = 0; j < dataCount; ++j) {
      if (cursor == playlistHeader.end)
        FailCountShort(playlistHeader, dataCount, j, "data records", "its end", playlistHeader.end);
      const Header record = ReadHeader(cursor, playlistHeader.end, 4, {&kDataRecord}, "record \"dohm\"");
      const std::int32_t type = I32(cursor + 12);
      if (IsStringType(type)) {
        std::string text = ReadStringRecord(record, type);
        if (type == kStringTypeTitle && !named) {
          playlist.name = std::move(text);
          named = true;
        }
      } else {
        Record(record).type = type;
        RequireRecordInFile(record);
        if (j >= 1 && j - 1 < fixedLayouts.size()) {
          const FixedLayout& fixed = fixedLayouts[j - 1];
          fixed.Compare(At(cursor, record.lengthOrCount), record.lengthOrCount, Record(record).notes);
          if (record.lengthOrCount != FixedRecordLength(j - 1))
            Note(record, "total length " + std::to_string(FixedRecordLength(j - 1)) + " belongs here");
        } else {
          Note(record, "not one of the playlist's fixed records");
        }
      }
      cursor = record.end;
    }
    for (std::uint32_t k = 0; k < itemCount; ++k) {
      if (cursor == playlistHeader.end)
        FailCountShort(playlistHeader, itemCount, k, "playlist items", "its end", playlistHeader.end);
      cursor = ParsePlaylistItem(cursor, playlistHeader.end, playlist);
    }
    RequireFilled(cursor, playlistHeader, playlistHeader.end, "the data records and items");
    contents_.playlists.push_back(std::move(playlist));
    return cursor;
  }

  static std::uint32_t FixedRecordLength(std::size_t k) { return k == 0 ? 648 : 80; }

  std::size_t ParsePlaylistItem(std::size_t offset, std::size_t parentEnd, PlaylistInfo& playlist) {
    const Header item = ReadHeader(offset, parentEnd, 4, {&kPlaylistItem}, "record \"pihm\"");
    PlaylistItemLayout().Compare(At(offset, 76), 76, Record(item).notes);
    PlaylistItemInfo info;
    info.offset = offset;
    info.random1 = U8(offset + 22);
    info.random2 = U8(offset + 23);
    info.trackId = I32(offset + 24);

    const std::uint32_t dataCount = U32(offset + 12);
    std::size_t cursor = offset + 76;
    for (std::uint32_t k = 0; k < dataCount; ++k) {
      if (cursor == item.end) FailCountShort(item, dataCount, k, "data records", "its end", item.end);
      const Header record = ReadHeader(cursor, item.end, 5, {&kDataRecord}, "record \"dohm\"");
      Record(record).type = I32(cursor + 12);
      if (record.lengthOrCount < kPositionEnd)
        Fail(cursor, "record \"dohm\" of a playlist item declares total length " +
                         std::to_string(record.lengthOrCount) + ", too short for the item's position (28 bytes)");
      RequireRecordInFile(record);
      ItemDataLayout().Compare(At(cursor, record.lengthOrCount), record.lengthOrCount, Record(record).notes);
      if (record.lengthOrCount != kItemDataLength) Note(record, "total length 44 belongs here");
      if (!info.position)
        info.position = I32(cursor + 24);
      else
        Note(record, "a second data record; the first one gives the position");
      cursor = record.end;
    }
    RequireFilled(cursor, item, item.end, "the data records");
    playlist.items.push_back(info);
    return cursor;
  }

  std::span<const std::uint8_t> bytes_;
  DatabaseContents contents_;
};

}  // namespace

DatabaseContents ReadDatabase(std::span<const std::uint8_t> bytes) { return Parser(bytes).Parse(); }

}  // namespace trackdb
