#pragma once
// The records of the one playlist, "TRANS FLASH", that lists every track, and
// the generator of the two varying bytes of each playlist item.
//
// A playlist block, for N tracks, is in this order:
//   playlist list record ("plhm", 92 bytes)
//   playlist record ("pyhm", 108 bytes)
//   name record: string data record of type 1, "TRANS FLASH" (51 bytes)
//   the six fixed records (1048 bytes)
//   per track: playlist item ("pihm", 76 bytes) and its data record (44 bytes)
// so it is 1299 + 120 * N bytes long.
#include <cstddef>
#include <cstdint>

#include "trackdb/record_encoding.h"

namespace trackdb {

// The generator of the playlist items' two varying bytes. Its state is one
// 32-bit number, 0 when the program starts, shared by the whole process and
// never seeded; each draw sets s = s * 134775813 + 1 (mod 2^32) and returns
// the high 32 bits of the 64-bit product s * 255, a value from 0 to 254.
// The first draws are 0, 8, 219, 51, 69, 171, 81, 41, 94, 108, 20, 121.
// Not thread-safe; the program builds its database on one thread.
std::uint32_t ItemRandom();
// Puts the generator back to its starting state. Only tests call this: the
// program relies on the state starting at 0 once per run.
void ResetItemRandom();

// Playlist list record, 92 bytes, no body: ListLayout with the tag "plhm" and
// the number of playlists that follow (always 1).
ByteString BuildPlaylistListHeader(std::int32_t playlistCount);
void AppendPlaylistListHeader(ByteString& out, std::int32_t playlistCount);

// Playlist record, 108 bytes (PlaylistLayout), followed by its seven data
// records and its items. The low 8 bits of `flag` go to offset 20 (the
// assembly passes 0).
ByteString BuildPlaylistHeader(std::int32_t totalLength, std::int32_t itemCount, std::int32_t flag);
void AppendPlaylistHeader(ByteString& out, std::int32_t totalLength, std::int32_t itemCount,
                          std::int32_t flag);

// The six fixed data records, 1048 bytes that never change
// (FixedPlaylistRecordsLayout): one of type 100, then five of type 52.
ByteString BuildPlaylistFixedRecords();
void AppendPlaylistFixedRecords(ByteString& out);

// Playlist item record, 76 bytes (PlaylistItemLayout), followed by its 44-byte
// data record. Each call draws two values from ItemRandom, the first for
// offset 22.
ByteString BuildPlaylistItem(std::int32_t trackId);
void AppendPlaylistItem(ByteString& out, std::int32_t trackId);

// Playlist item data record, 44 bytes (ItemDataLayout).
ByteString BuildPlaylistItemData(std::int32_t position);
void AppendPlaylistItemData(ByteString& out, std::int32_t position);

// The items of the tracks 0 .. itemCount - 1 in track order: per track its
// playlist item (track id i + 92, two draws from ItemRandom) and its data
// record (position i + 1), the same bytes as AppendPlaylistItem and
// AppendPlaylistItemData give one by one.
void AppendPlaylistItems(ByteString& out, std::int32_t itemCount);

// The playlist block (order above) of `itemCount` tracks, their items drawn
// as AppendPlaylistItems draws them. The playlist's total length is taken
// from the bytes built.
ByteString BuildPlaylistBlock(std::int32_t itemCount);
void AppendPlaylistBlock(ByteString& out, std::int32_t itemCount);

// The playlist's name.
inline constexpr const char* kPlaylistName = "TRANS FLASH";

}  // namespace trackdb
