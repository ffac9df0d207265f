#pragma once
// The layout of every record of the track database, stated once: the named
// offsets and fixed values below are what the writer puts where, what the
// reader checks, and what the tests' byte builders line their fields up with.
//
// Every 32-bit integer is stored most significant byte first; a negative value
// as its two's complement. Bytes that no table entry names are zero.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trackdb {

// A value that a record always holds: `size` bytes (1 or 4) at `offset`, most
// significant byte first.
struct FixedValue {
  std::size_t offset;
  std::size_t size;
  std::uint32_t value;
};

// The 12 bytes every record starts with:
//
//   OFFSET  SIZE  CONTENT
//   0       4     tag: "dbhm", "dshm", "tlhm", "tihm", "dohm", "plhm", "pyhm" or "pihm"
//   4       4     header length, fixed per kind
//   8       4     total length in bytes (header, body and nested records), or,
//                 in "tlhm" and "plhm", the number of records nested directly
struct RecordHeaderLayout {
  static constexpr std::size_t kTag = 0;
  static constexpr std::size_t kHeaderLength = 4;
  static constexpr std::size_t kLengthOrCount = 8;
  static constexpr std::size_t kSize = 12;
};

// Database header, 104 bytes, first in the file:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dbhm"
//   4       4     header length, 104
//   8       4     total length: the size of the whole file
//   12      4     1
//   16      4     13
//   20      4     3, the number of data sets that follow
//   24      8     the ASCII bytes "Qrx_Soni"
//   32      1     02
//   33      71    zero bytes
struct DatabaseHeaderLayout {
  static constexpr std::string_view kTag = "dbhm";
  static constexpr std::uint32_t kHeaderLength = 104;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::size_t kDataSetCount = 20;
  static constexpr std::uint32_t kDataSets = 3;
  static constexpr std::size_t kSignature = 24;
  static constexpr std::string_view kSignatureText = "Qrx_Soni";
  static constexpr FixedValue kFixed[] = {{12, 4, 1}, {16, 4, 13}, {32, 1, 0x02}};
};

// Data set, 96 bytes, followed by one list record and everything under it:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dshm"
//   4       4     header length, 96
//   8       4     total length: 96 plus the list record and everything under it
//   12      4     type: 1 (tracks), 3 or 2 (playlist)
//   16      80    zero bytes
struct DataSetLayout {
  static constexpr std::string_view kTag = "dshm";
  static constexpr std::uint32_t kHeaderLength = 96;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::size_t kType = 12;
};

// Track list ("tlhm") and playlist list ("plhm"), 92 bytes each, no body; the
// records they count follow them inside their data set:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "tlhm" or "plhm"
//   4       4     header length, 92
//   8       4     number of records that follow (track items, or playlists)
//   12      80    zero bytes
struct ListLayout {
  static constexpr std::string_view kTrackListTag = "tlhm";
  static constexpr std::string_view kPlaylistListTag = "plhm";
  static constexpr std::uint32_t kHeaderLength = 92;
  static constexpr std::size_t kCount = 8;
};

// Track item, 244 bytes, followed by its string data records:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "tihm"
//   4       4     header length, 244
//   8       4     total length: 244 plus the bytes of the string data records
//   12      4     number of string data records that follow (2 to 5)
//   16      4     track id, i + 92
//   20      4     1
//   24      4     zero bytes
//   28      1     00
//   29      1     01
//   30      2     zero bytes
//   32      4     0xBFA6B7CE
//   36      4     file size in bytes
//   40      4     play length in milliseconds
//   44      8     zero bytes
//   52      4     year: 2005
//   56      4     bit rate in kbit/s
//   60      2     sample rate in Hz, through EncodeHighLow16
//   62      42    zero bytes
//   104     4     0xBFA6B7CE
//   108     4     zero bytes
//   112     4     0xA0D816A5
//   116     4     serial: i + 143
//   120     4     zero bytes
//   124     4     0x0000FFFF
//   128     16    zero bytes
//   144     4     0x000C0000
//   148     16    zero bytes
//   164     4     0x02000000: the bytes 02 00 00 00
//   168     4     0xA0D816A5
//   172     4     serial again: i + 143
//   176     68    zero bytes
struct TrackItemLayout {
  static constexpr std::string_view kTag = "tihm";
  static constexpr std::uint32_t kHeaderLength = 244;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::size_t kStringCount = 12;
  static constexpr std::size_t kTrackId = 16;
  static constexpr std::size_t kFileSize = 36;
  static constexpr std::size_t kLengthMs = 40;
  static constexpr std::size_t kYear = 52;
  static constexpr std::size_t kBitrate = 56;
  static constexpr std::size_t kSampleRate = 60;  // 2 bytes
  static constexpr std::size_t kSerial = 116;
  static constexpr std::size_t kValue144 = 144;
  static constexpr std::size_t kSerialAgain = 172;
  // What the assembly stores in the fields that its builder takes as arguments.
  static constexpr std::int32_t kUsualYear = 2005;
  static constexpr std::int32_t kUsualValue144 = 0x000C0000;
  static constexpr FixedValue kFixed[] = {
      {20, 4, 1},           {29, 1, 0x01},        {32, 4, 0xBFA6B7CE},  {104, 4, 0xBFA6B7CE},
      {112, 4, 0xA0D816A5}, {124, 4, 0x0000FFFF}, {164, 4, 0x02000000}, {168, 4, 0xA0D816A5},
  };
};

// String data record, 40 bytes before its n bytes of text:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 40 + n
//   12      4     type (1 title, 2 path, 3 album, 4 artist, 5 "other")
//   16      8     zero bytes
//   24      4     2
//   28      4     n, the length of the text in bytes
//   32      4     0x01000000: the bytes 01 00 00 00
//   36      4     zero bytes
//   40      n     the UTF-8 text, no terminator
struct StringRecordLayout {
  static constexpr std::string_view kTag = "dohm";
  static constexpr std::uint32_t kHeaderLength = 24;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::size_t kType = 12;
  static constexpr std::size_t kTextLength = 28;
  static constexpr std::size_t kText = 40;
  static constexpr FixedValue kFixed[] = {{24, 4, 2}, {32, 4, 0x01000000}};
};

// Playlist, 108 bytes, followed by its seven data records and its items:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "pyhm"
//   4       4     header length, 108
//   8       4     total length: 108 plus the seven data records and all items
//   12      4     7, the number of data records that follow directly
//   16      4     number of playlist items that follow them
//   20      1     flag: the assembly passes 0
//   21      19    zero bytes
//   40      2     number of playlist items, through EncodeHighLow16
//   42      1     00
//   43      1     00
//   44      4     1
//   48      60    zero bytes
struct PlaylistLayout {
  static constexpr std::string_view kTag = "pyhm";
  static constexpr std::uint32_t kHeaderLength = 108;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::size_t kDataRecordCount = 12;
  static constexpr std::uint32_t kDataRecords = 7;
  static constexpr std::size_t kItemCount = 16;
  static constexpr std::size_t kFlag = 20;
  static constexpr std::size_t kItemCount16 = 40;  // 2 bytes
  static constexpr FixedValue kFixed[] = {{44, 4, 1}};
};

// The six fixed data records of the playlist, 1048 bytes that never change:
// one of type 100 (648 bytes), then five of type 52 (80 bytes each).
//
// Type 100, 648 bytes:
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
// Type 52, 80 bytes, five in a row with V = 0x03000000, 0x05000000, 0x04000000,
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
struct FixedPlaylistRecordsLayout {
  struct Entry {
    std::uint32_t first;
    std::uint32_t second;
  };
  static constexpr std::uint32_t kHeaderLength = 24;
  static constexpr std::size_t kType = 12;

  static constexpr std::uint32_t kColumnsLength = 648;
  static constexpr std::int32_t kColumnsType = 100;
  static constexpr FixedValue kColumnsFixed[] = {{40, 4, 0x00840001}, {44, 4, 1}, {48, 4, 9}};
  static constexpr std::size_t kEntries = 56;
  static constexpr std::size_t kEntrySize = 16;
  static constexpr Entry kEntryValues[9] = {
      {0x00010023, 0},          {0x000200C8, 0},          {0x000D003B, 0},
      {0x0004007D, 0},          {0x0003007D, 0},          {0x00080050, 0},
      {0x0017004F, 0x01000000}, {0x00140050, 0x01000000}, {0x0015007D, 0x01000000},
  };

  static constexpr std::uint32_t kValueLength = 80;
  static constexpr std::int32_t kValueType = 52;
  static constexpr std::size_t kValue = 24;
  static constexpr std::uint32_t kValues[5] = {0x03000000, 0x05000000, 0x04000000, 0x07000000, 0x12000000};
  static constexpr FixedValue kValueFixed[] = {{28, 4, 0x02000000}, {72, 4, 0x01000000}};

  static constexpr std::size_t kSize = kColumnsLength + 5 * kValueLength;  // 1048
};

// Playlist item, 76 bytes, followed by its 44-byte data record:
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
struct PlaylistItemLayout {
  static constexpr std::string_view kTag = "pihm";
  static constexpr std::uint32_t kHeaderLength = 76;
  static constexpr std::size_t kTotalLength = 8;
  static constexpr std::uint32_t kUsualTotalLength = 120;
  static constexpr std::size_t kDataRecordCount = 12;
  static constexpr std::uint32_t kDataRecords = 1;
  static constexpr std::size_t kRandom1 = 22;
  static constexpr std::size_t kRandom2 = 23;
  static constexpr std::size_t kTrackId = 24;
  static constexpr FixedValue kFixed[] = {{28, 4, 0xBFA7EAE1}};
};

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
struct ItemDataLayout {
  static constexpr std::string_view kTag = "dohm";
  static constexpr std::uint32_t kHeaderLength = 24;
  static constexpr std::uint32_t kSize = 44;
  static constexpr std::size_t kType = 12;
  static constexpr std::int32_t kItemType = 100;
  static constexpr std::size_t kPosition = 24;
};

}  // namespace trackdb
