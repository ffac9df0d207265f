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

// Playlist list record, 92 bytes, no body:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "plhm"
//   4       4     header length, 92
//   8       4     number of playlists that follow (always 1)
//   12      80    zero bytes
ByteString BuildPlaylistListHeader(std::int32_t playlistCount);
void AppendPlaylistListHeader(ByteString& out, std::int32_t playlistCount);

// Playlist record, 108 bytes, followed by its seven data records and its items:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "pyhm"
//   4       4     header length, 108
//   8       4     total length: 108 plus the seven data records and all items
//   12      4     7, the number of data records that follow directly
//   16      4     number of playlist items
//   20      1     low 8 bits of `flag` (the assembly passes 0)
//   21      19    zero bytes
//   40      2     number of playlist items, through EncodeHighLow16
//   42      1     00
//   43      1     00
//   44      4     1
//   48      60    zero bytes
ByteString BuildPlaylistHeader(std::int32_t totalLength, std::int32_t itemCount, std::int32_t flag);
void AppendPlaylistHeader(ByteString& out, std::int32_t totalLength, std::int32_t itemCount,
                          std::int32_t flag);

// The six fixed data records, 1048 bytes that never change: one of type 100
// (648 bytes), then five of type 52 (80 bytes each).
//
// Type 100:
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 648
//   12      4     type, 100
//   16      24    zero bytes
//   40      4     0x00840001
//   44      4     1
//   48      4     9, the number of entries that follow
//   52      4     zero bytes
//   56      144   nine entries of 16 bytes at 56 + 16 * k, below
//   200     448   zero bytes
//
// Entry k of the record of type 100:
//   OFFSET  SIZE  CONTENT
//   0       4     first value
//   4       4     second value
//   8       8     zero bytes
//
//   k  OFFSET  FIRST VALUE  SECOND VALUE
//   0  56      0x00010023   0
//   1  72      0x000200C8   0
//   2  88      0x000D003B   0
//   3  104     0x0004007D   0
//   4  120     0x0003007D   0
//   5  136     0x00080050   0
//   6  152     0x0017004F   0x01000000
//   7  168     0x00140050   0x01000000
//   8  184     0x0015007D   0x01000000
//
// Type 52, five in a row with V = 0x03000000, 0x05000000, 0x04000000,
// 0x07000000, 0x12000000:
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 80
//   12      4     type, 52
//   16      8     zero bytes
//   24      4     V
//   28      4     0x02000000: the bytes 02 00 00 00
//   32      40    zero bytes
//   72      4     0x01000000: the bytes 01 00 00 00
//   76      4     zero bytes
ByteString BuildPlaylistFixedRecords();
void AppendPlaylistFixedRecords(ByteString& out);

// Playlist item record, 76 bytes, followed by its 44-byte data record. Each
// call draws two values from ItemRandom, the first for offset 22.
//
//   OFFSET  SIZE  CONTENT
//   0       4     "pihm"
//   4       4     header length, 76
//   8       4     total length, 120 (this header and its data record)
//   12      4     1, the number of data records that follow
//   16      6     zero bytes
//   22      1     first value drawn from ItemRandom
//   23      1     second value drawn from ItemRandom
//   24      4     track id of the listed track
//   28      4     0xBFA7EAE1
//   32      44    zero bytes
ByteString BuildPlaylistItem(std::int32_t trackId);
void AppendPlaylistItem(ByteString& out, std::int32_t trackId);

// Playlist item data record, 44 bytes:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 44
//   12      4     type, 100
//   16      8     zero bytes
//   24      4     position of the item in the playlist, from 1
//   28      16    zero bytes
ByteString BuildPlaylistItemData(std::int32_t position);
void AppendPlaylistItemData(ByteString& out, std::int32_t position);

// The playlist block (order above) for `items`, the playlist items with their
// data records of all `itemCount` tracks. The playlist's total length is taken
// from the bytes built.
ByteString BuildPlaylistBlock(const ByteString& items, std::int32_t itemCount);
void AppendPlaylistBlock(ByteString& out, const ByteString& items, std::int32_t itemCount);

// The playlist's name.
inline constexpr const char* kPlaylistName = "TRANS FLASH";

}  // namespace trackdb
