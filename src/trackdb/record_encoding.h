#pragma once
// The small encoders every database record is made of, and the string data
// record that track and playlist records share.
//
// The database is a tree of records laid out one after another in one byte
// string. Every 32-bit integer is stored most significant byte first, and
// every record starts with a four-letter ASCII tag, its header length and
// either its total length or (in the two list records) the number of records
// nested directly under it:
//
//   OFFSET  SIZE  CONTENT
//   0       4     tag: "dbhm", "dshm", "tlhm", "tihm", "dohm", "plhm", "pyhm" or "pihm"
//   4       4     header length, fixed per kind
//   8       4     total length in bytes (header, body and nested records), or,
//                 in "tlhm" and "plhm", the number of records nested directly
//
// Each encoder comes in two forms: a named function returning a new byte
// string, and an Append... form that adds the same bytes to the end of a
// growing buffer (which is how the database itself is built).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trackdb {

using ByteString = std::vector<std::uint8_t>;

// The value with its four bytes in reverse order.
constexpr std::uint32_t SwapBytes32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The four bytes of `value`, most significant first; a negative value is
// stored as its two's complement (-1 gives FF FF FF FF).
ByteString EncodeBigEndian32(std::int32_t value);
void AppendBigEndian32(ByteString& out, std::int32_t value);

// `count` bytes of value 0; a count of 0 or less gives nothing.
ByteString ZeroRun(std::int64_t count);
void AppendZeroRun(ByteString& out, std::int64_t count);

// The low 8 bits of `value`, as one byte.
ByteString EncodeByte(std::int32_t value);
void AppendByte(ByteString& out, std::int32_t value);

// Two bytes: the low 8 bits of q = value / 256 (truncated toward zero), then
// the low 8 bits of value - 256 * q. For 0..65535 this is the value as a
// 16-bit big-endian number; bits above bit 15 are dropped; -1 gives 00 FF.
ByteString EncodeHighLow16(std::int32_t value);
void AppendHighLow16(ByteString& out, std::int32_t value);

// The four ASCII bytes of a record tag ("dohm").
ByteString EncodeTag(std::string_view tag);
void AppendTag(ByteString& out, std::string_view tag);

// The 92-byte header of a list record ("tlhm", "plhm"); it has no body:
// OFFSET SIZE CONTENT
// 0      4    the tag
// 4      4    header length, 92
// 8      4    number of records that follow
// 12     80   zero bytes
void AppendListHeader(ByteString& out, std::string_view tag, std::int32_t count);

// Overwrites the four bytes at `offset` with `value`, most significant first:
// a header's length field is filled in once its nested records are built.
void PatchBigEndian32(ByteString& out, std::size_t offset, std::int32_t value);

// A byte count or record count as the 32-bit field that stores it. Raises
// platform::Exception when it does not fit, rather than storing a wrapped
// length that no longer matches the bytes emitted.
std::int32_t LengthField(std::size_t count);

// The number of leading characters of a full music-file path that name the
// card: "E:" on a Windows drive.
inline constexpr std::size_t kDefaultDrivePrefixLength = 2;

// The stored form of a music file's full path: the first `drivePrefixLength`
// characters (the card: "E:" or a POSIX mount point such as "/media/card")
// are dropped, the names below are read as text (platform::PathToText: a name
// that is not valid UTF-8 is in the 8-bit code page) and every "\" and "/"
// becomes ":". "E:\mobile\a.mp3" gives ":mobile:a.mp3"; a path not longer than
// the prefix gives "".
std::string StoredTrackPath(std::string_view path,
                            std::size_t drivePrefixLength = kDefaultDrivePrefixLength);

// String data record. A text of type 2 is a full music-file path and is
// stored in the form StoredTrackPath gives; every other type is a text (UTF-8)
// and is stored as it is, n bytes long.
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dohm"
//   4       4     header length, 24
//   8       4     total length, 40 + n
//   12      4     type
//   16      8     zero bytes
//   24      4     2
//   28      4     n, the length of the text in bytes
//   32      4     0x01000000: the bytes 01 00 00 00
//   36      4     zero bytes
//   40      n     the UTF-8 text, no terminator
ByteString BuildStringRecord(std::int32_t type, std::string_view text,
                             std::size_t drivePrefixLength = kDefaultDrivePrefixLength);
void AppendStringRecord(ByteString& out, std::int32_t type, std::string_view text,
                        std::size_t drivePrefixLength = kDefaultDrivePrefixLength);

// Type numbers of string data records.
inline constexpr std::int32_t kStringTypeTitle = 1;  // also the playlist's name
inline constexpr std::int32_t kStringTypePath = 2;
inline constexpr std::int32_t kStringTypeAlbum = 3;
inline constexpr std::int32_t kStringTypeArtist = 4;
inline constexpr std::int32_t kStringTypeKind = 5;  // the fixed text "other"

}  // namespace trackdb
