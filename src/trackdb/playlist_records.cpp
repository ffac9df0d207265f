#include "trackdb/playlist_records.h"

namespace trackdb {

namespace {

std::uint32_t itemRandomState = 0;

}  // namespace

std::uint32_t ItemRandom() {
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
  RecordWriter columns(out, StringRecordLayout::kTag, L::kHeaderLength, L::kColumnsLength);
  columns.Bits32(RecordHeaderLayout::kLengthOrCount, L::kColumnsLength)
      .U32(L::kType, L::kColumnsType)
      .Fixed(L::kColumnsFixed);
  std::size_t entry = L::kEntries;
  for (const L::Entry& values : L::kEntryValues) {
    columns.Bits32(entry, values.first).Bits32(entry + 4, values.second);
    entry += L::kEntrySize;
  }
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

void AppendPlaylistItem(ByteString& out, std::int32_t trackId) {
  using L = PlaylistItemLayout;
  const std::uint32_t first = ItemRandom();
  const std::uint32_t second = ItemRandom();
  RecordWriter(out, L::kTag, L::kHeaderLength)
      .Bits32(L::kTotalLength, L::kUsualTotalLength)
      .Bits32(L::kDataRecordCount, L::kDataRecords)
      .Byte(L::kRandom1, static_cast<std::int32_t>(first))
      .Byte(L::kRandom2, static_cast<std::int32_t>(second))
      .U32(L::kTrackId, trackId)
      .Fixed(L::kFixed);
}

ByteString BuildPlaylistItem(std::int32_t trackId) {
  ByteString out;
  AppendPlaylistItem(out, trackId);
  return out;
}

void AppendPlaylistItemData(ByteString& out, std::int32_t position) {
  using L = ItemDataLayout;
  RecordWriter(out, L::kTag, L::kHeaderLength, L::kSize)
      .Bits32(RecordHeaderLayout::kLengthOrCount, L::kSize)
      .U32(L::kType, L::kItemType)
      .U32(L::kPosition, position);
}

ByteString BuildPlaylistItemData(std::int32_t position) {
  ByteString out;
  AppendPlaylistItemData(out, position);
  return out;
}

void AppendPlaylistBlock(ByteString& out, const ByteString& items, std::int32_t itemCount) {
  // The name and the fixed records never change; built once and reused.
  static const ByteString kName = BuildStringRecord(kStringTypeTitle, kPlaylistName);
  static const ByteString kFixed = BuildPlaylistFixedRecords();
  AppendPlaylistListHeader(out, 1);
  AppendPlaylistHeader(out,
                       LengthField(PlaylistLayout::kHeaderLength + kName.size() + kFixed.size() + items.size()),
                       itemCount, 0);
  out.insert(out.end(), kName.begin(), kName.end());
  out.insert(out.end(), kFixed.begin(), kFixed.end());
  out.insert(out.end(), items.begin(), items.end());
}

ByteString BuildPlaylistBlock(const ByteString& items, std::int32_t itemCount) {
  ByteString out;
  AppendPlaylistBlock(out, items, itemCount);
  return out;
}

}  // namespace trackdb
