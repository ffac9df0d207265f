#include "trackdb/playlist_records.h"

namespace trackdb {

namespace {

std::uint32_t itemRandomState = 0;

// The nine entries of the fixed record of type 100: first and second value.
struct FixedEntry {
  std::uint32_t first;
  std::uint32_t second;
};
constexpr FixedEntry kFixedEntries[9] = {
    {0x00010023u, 0},           {0x000200C8u, 0},           {0x000D003Bu, 0},
    {0x0004007Du, 0},           {0x0003007Du, 0},           {0x00080050u, 0},
    {0x0017004Fu, 0x01000000u}, {0x00140050u, 0x01000000u}, {0x0015007Du, 0x01000000u},
};

// V of the five fixed records of type 52, in order.
constexpr std::uint32_t kFixedValues[5] = {0x03000000u, 0x05000000u, 0x04000000u, 0x07000000u,
                                           0x12000000u};

// A 32-bit constant given by its bits (0xBFA7EAE1), most significant byte first.
void AppendBits32(ByteString& out, std::uint32_t bits) {
  AppendBigEndian32(out, static_cast<std::int32_t>(bits));
}

}  // namespace

std::uint32_t ItemRandom() {
  itemRandomState = itemRandomState * 134775813u + 1u;
  return static_cast<std::uint32_t>((std::uint64_t{itemRandomState} * 255u) >> 32);
}

void ResetItemRandom() { itemRandomState = 0; }

// Layout in playlist_records.h, above the declaration.
void AppendPlaylistListHeader(ByteString& out, std::int32_t playlistCount) {
  AppendListHeader(out, "plhm", playlistCount);
}

ByteString BuildPlaylistListHeader(std::int32_t playlistCount) {
  ByteString out;
  AppendPlaylistListHeader(out, playlistCount);
  return out;
}

// Layout in playlist_records.h, above the declaration.
void AppendPlaylistHeader(ByteString& out, std::int32_t totalLength, std::int32_t itemCount,
                          std::int32_t flag) {
  AppendTag(out, "pyhm");
  AppendBigEndian32(out, 108);
  AppendBigEndian32(out, totalLength);
  AppendBigEndian32(out, 7);
  AppendBigEndian32(out, itemCount);  // 16
  AppendByte(out, flag);                       // 20
  AppendZeroRun(out, 19);
  AppendHighLow16(out, itemCount);  // 40
  AppendByte(out, 0x00);
  AppendByte(out, 0x00);
  AppendBigEndian32(out, 1);  // 44
  AppendZeroRun(out, 60);
}

ByteString BuildPlaylistHeader(std::int32_t totalLength, std::int32_t itemCount, std::int32_t flag) {
  ByteString out;
  AppendPlaylistHeader(out, totalLength, itemCount, flag);
  return out;
}

// Layout in playlist_records.h, above the declaration.
void AppendPlaylistFixedRecords(ByteString& out) {
  AppendTag(out, "dohm");
  AppendBigEndian32(out, 24);
  AppendBigEndian32(out, 648);
  AppendBigEndian32(out, 100);
  AppendZeroRun(out, 24);  // 16
  AppendBits32(out, 0x00840001u);  // 40
  AppendBigEndian32(out, 1);
  AppendBigEndian32(out, 9);
  AppendZeroRun(out, 4);
  for (const FixedEntry& entry : kFixedEntries) {  // 56
    AppendBits32(out, entry.first);
    AppendBits32(out, entry.second);
    AppendZeroRun(out, 8);
  }
  AppendZeroRun(out, 448);  // 200

  for (std::uint32_t value : kFixedValues) {
    AppendTag(out, "dohm");
    AppendBigEndian32(out, 24);
    AppendBigEndian32(out, 80);
    AppendBigEndian32(out, 52);
    AppendZeroRun(out, 8);  // 16
    AppendBits32(out, value);  // 24
    AppendBits32(out, 0x02000000u);
    AppendZeroRun(out, 40);  // 32
    AppendBits32(out, 0x01000000u);  // 72
    AppendZeroRun(out, 4);
  }
}

ByteString BuildPlaylistFixedRecords() {
  ByteString out;
  AppendPlaylistFixedRecords(out);
  return out;
}

// Layout in playlist_records.h, above the declaration.
void AppendPlaylistItem(ByteString& out, std::int32_t trackId) {
  const std::uint32_t first = ItemRandom();
  const std::uint32_t second = ItemRandom();
  AppendTag(out, "pihm");
  AppendBigEndian32(out, 76);
  AppendBigEndian32(out, 120);
  AppendBigEndian32(out, 1);
  AppendZeroRun(out, 6);  // 16
  AppendByte(out, static_cast<std::int32_t>(first));  // 22
  AppendByte(out, static_cast<std::int32_t>(second));
  AppendBigEndian32(out, trackId);  // 24
  AppendBits32(out, 0xBFA7EAE1u);
  AppendZeroRun(out, 44);  // 32
}

ByteString BuildPlaylistItem(std::int32_t trackId) {
  ByteString out;
  AppendPlaylistItem(out, trackId);
  return out;
}

// Layout in playlist_records.h, above the declaration.
void AppendPlaylistItemData(ByteString& out, std::int32_t position) {
  AppendTag(out, "dohm");
  AppendBigEndian32(out, 24);
  AppendBigEndian32(out, 44);
  AppendBigEndian32(out, 100);
  AppendZeroRun(out, 8);  // 16
  AppendBigEndian32(out, position);  // 24
  AppendZeroRun(out, 16);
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
  AppendPlaylistHeader(out, LengthField(108 + kName.size() + kFixed.size() + items.size()), itemCount,
                       0);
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
