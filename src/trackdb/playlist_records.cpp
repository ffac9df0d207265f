/*
 * Builds the playlist part of the database: the list header, the playlist header, its fixed data
 * records, and an item plus item data record for each track. Headers are laid out through
 * RecordWriter. Items are copied from one prototype that holds an item and its data record side by
 * side, and then their varying fields are overwritten. Each item draws twice from a process-wide
 * generator, so the bytes depend on how many items were already built in this run.
 * AppendPlaylistBlock fills in the playlist's total length last.
 */
#include "trackdb/playlist_records.h"

#include <algorithm>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "trackdb/track_records.h"

namespace trackdb {

namespace {

std::uint32_t itemRandomState = 0;

}  // namespace

std::uint32_t ItemRandom() {
  // Unsigned arithmetic wraps mod 2^32. From state 0 the first step gives s = 1, and 1 * 255 >> 32
  // is 0. The next step gives s = 134775814, whose product by 255, 34,367,832,570, shifted right
  // by 32 is 8.
  itemRandomState = itemRandomState * 134775813u + 1u;
  return static_cast<std::uint32_t>((std::uint64_t{itemRandomState} * 255u) >> 32);
}

void ResetItemRandom() { itemRandomState = 0; }

void AppendPlaylistListHeader(ByteString& out, std::int32_t playlistCount) {
  AppendListHeader(out, ListLayout::kPlaylistListTag, playlistCount);
}

ByteString BuildPlaylistListHeader(std::int32_t playlistCount) {
  ByteString out;
  AppendPlaylistListHeader(out, playlistCount);
  return out;
}

void AppendPlaylistHeader(ByteString& out, std::int32_t totalLength, std::int32_t itemCount,
                          std::int32_t flag) {
  using L = PlaylistLayout;
  // The item count is stored twice: as a 32-bit number and as a high/low pair that keeps only its
  // low 16 bits (70,000 becomes bytes 0x11 0x70, read as 4,464).
  RecordWriter(out, L::kTag, L::kHeaderLength)
      .U32(L::kTotalLength, totalLength)
      .Bits32(L::kDataRecordCount, L::kDataRecords)
      .U32(L::kItemCount, itemCount)
      .Byte(L::kFlag, flag)
      .HighLow16(L::kItemCount16, itemCount)
      .Fixed(L::kFixed);
}

ByteString BuildPlaylistHeader(std::int32_t totalLength, std::int32_t itemCount, std::int32_t flag) {
  ByteString out;
  AppendPlaylistHeader(out, totalLength, itemCount, flag);
  return out;
}

void AppendPlaylistFixedRecords(ByteString& out) {
  using L = FixedPlaylistRecordsLayout;
  // A named writer, because the loop below keeps writing into this record; its total length
  // kColumnsLength is larger than its header, so the entries lie inside the span the writer may
  // touch.
  RecordWriter columns(out, StringRecordLayout::kTag, L::kHeaderLength, L::kColumnsLength);
  columns.Bits32(RecordHeaderLayout::kLengthOrCount, L::kColumnsLength)
      .U32(L::kType, L::kColumnsType)
      .Fixed(L::kColumnsFixed);
  std::size_t entry = L::kEntries;
  // Each entry is two 32-bit values. At() asserts that the last entry still ends inside
  // kColumnsLength.
  for (const L::Entry& values : L::kEntryValues) {
    columns.Bits32(entry, values.first).Bits32(entry + 4, values.second);
    entry += L::kEntrySize;
  }
  // One record is appended per element of kValues, in array order; they differ only in the value
  // at kValue.
  for (std::uint32_t value : L::kValues) {
    RecordWriter(out, StringRecordLayout::kTag, L::kHeaderLength, L::kValueLength)
        .Bits32(RecordHeaderLayout::kLengthOrCount, L::kValueLength)
        .U32(L::kType, L::kValueType)
        .Bits32(L::kValue, value)
        .Fixed(L::kValueFixed);
  }
}

ByteString BuildPlaylistFixedRecords() {
  ByteString out;
  AppendPlaylistFixedRecords(out);
  return out;
}

namespace {

// A playlist item followed by its data record, with the fields that never vary
// written in. The layouts of both records are laid out here only.
class ItemPrototype {
 public:
  static constexpr std::size_t kItemSize = PlaylistItemLayout::kHeaderLength;
  // The item and its data record are adjacent, so AppendPlaylistItems copies both with one insert.
  static constexpr std::size_t kSize = kItemSize + ItemDataLayout::kSize;

  ItemPrototype() {
    using I = PlaylistItemLayout;
    using D = ItemDataLayout;
    RecordWriter(bytes_, I::kTag, I::kHeaderLength)
        .Bits32(I::kTotalLength, I::kUsualTotalLength)
        .Bits32(I::kDataRecordCount, I::kDataRecords)
        .Fixed(I::kFixed);
    RecordWriter(bytes_, D::kTag, D::kHeaderLength, D::kSize)
        .Bits32(RecordHeaderLayout::kLengthOrCount, D::kSize)
        .U32(D::kType, D::kItemType);
    platform::Assert(bytes_.size() == kSize, "A playlist item and its data record fill the prototype");
  }
  const std::uint8_t* Item() const { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data() + kItemSize; }

 private:
  ByteString bytes_;
};

const ItemPrototype& Prototype() {
  static const ItemPrototype kPrototype;
  return kPrototype;
}

// The varying fields of an item at `item`: two draws, the first for offset 22, and the track's id.
void WriteItemFields(std::uint8_t* item, std::int32_t trackId) {
  using L = PlaylistItemLayout;
  // The draws happen in this order, so swapping these two statements would swap the bytes at
  // offsets 22 and 23 throughout the database.
  const std::uint32_t first = ItemRandom();
  const std::uint32_t second = ItemRandom();
  item[L::kRandom1] = static_cast<std::uint8_t>(first);
  item[L::kRandom2] = static_cast<std::uint8_t>(second);
  platform::PutBigEndian32(item + L::kTrackId, static_cast<std::uint32_t>(trackId));
}

void WriteItemDataFields(std::uint8_t* data, std::int32_t position) {
  platform::PutBigEndian32(data + ItemDataLayout::kPosition, static_cast<std::uint32_t>(position));
}

// Appends `count` bytes of the prototype from `from` on; returns where they begin.
std::uint8_t* AppendFromPrototype(ByteString& out, const std::uint8_t* from, std::size_t count) {
  // The returned pointer points into `out` and holds only until `out` next grows, so callers write
  // through it before appending anything else.
  const std::size_t start = out.size();
  out.insert(out.end(), from, from + count);
  return out.data() + start;
}

}  // namespace

void AppendPlaylistItem(ByteString& out, std::int32_t trackId) {
  WriteItemFields(AppendFromPrototype(out, Prototype().Item(), ItemPrototype::kItemSize), trackId);
}

ByteString BuildPlaylistItem(std::int32_t trackId) {
  ByteString out;
  AppendPlaylistItem(out, trackId);
  return out;
}

void AppendPlaylistItemData(ByteString& out, std::int32_t position) {
  WriteItemDataFields(AppendFromPrototype(out, Prototype().Data(), ItemDataLayout::kSize), position);
}

ByteString BuildPlaylistItemData(std::int32_t position) {
  ByteString out;
  AppendPlaylistItemData(out, position);
  return out;
}

void AppendPlaylistItems(ByteString& out, std::int32_t itemCount) {
  // Each pair is appended as a copy of the prototype (not as zero bytes
  // overwritten), then its fields are written: a database has thousands.
  const auto count = static_cast<std::size_t>(std::max(itemCount, 0));
  // The count is clamped at zero, so a negative itemCount appends nothing; reserving up front
  // avoids repeated reallocation.
  out.reserve(out.size() + count * ItemPrototype::kSize);
  const ItemPrototype& prototype = Prototype();
  for (std::size_t track = 0; track < count; ++track) {
    std::uint8_t* const item = AppendFromPrototype(out, prototype.Item(), ItemPrototype::kSize);
    // The track index starts at 0 but the position starts at 1; LengthField raises rather than
    // storing a wrapped number.
    WriteItemFields(item, TrackId(track));
    WriteItemDataFields(item + ItemPrototype::kItemSize, LengthField(track + 1));
  }
}

void AppendPlaylistBlock(ByteString& out, std::int32_t itemCount) {
  // The name and the fixed records never change; built once and reused.
  static const ByteString kName = BuildStringRecord(kStringTypeTitle, kPlaylistName);
  static const ByteString kFixed = BuildPlaylistFixedRecords();
  AppendPlaylistListHeader(out, 1);
  const std::size_t playlistStart = out.size();
  // Written with total length 0, then patched below once the items are in.
  AppendPlaylistHeader(out, 0, itemCount, 0);
  out.insert(out.end(), kName.begin(), kName.end());
  out.insert(out.end(), kFixed.begin(), kFixed.end());
  AppendPlaylistItems(out, itemCount);
  // The length covers everything from the playlist record on, but not the list header: for 2
  // tracks, 108 + 51 + 1048 + 2 * 120 = 1447.
  PatchBigEndian32(out, playlistStart + PlaylistLayout::kTotalLength, LengthField(out.size() - playlistStart));
}

ByteString BuildPlaylistBlock(std::int32_t itemCount) {
  ByteString out;
  AppendPlaylistBlock(out, itemCount);
  return out;
}

}  // namespace trackdb
