#pragma once
// Builds ID3v2 tags byte by byte for tests: frames of versions 2.2, 2.3 and
// 2.4, text-frame bodies in each text encoding, extended headers and whole
// tags with padding and unsynchronisation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using Bytes = std::vector<std::uint8_t>;

// Appends `tail` to `bytes`.
void Append(Bytes& bytes, const Bytes& tail);
// The bytes of all the parts, one after the other.
Bytes Concat(std::initializer_list<Bytes> parts);
// The bytes of a text, taken as they are (no terminator).
Bytes Raw(std::string_view text);
// The bytes of a string literal, embedded zero bytes included (no terminator).
template <std::size_t N>
Bytes Raw(const char (&text)[N]) {
  return Bytes(text, text + N - 1);
}
// `count` copies of `value`.
Bytes Filled(std::size_t count, std::uint8_t value);

// Integers as a tag stores them.
Bytes BigEndian16(std::uint16_t value);
Bytes BigEndian24(std::uint32_t value);
Bytes BigEndian32(std::uint32_t value);
// Four bytes of seven bits each, most significant first (values up to 2^28 - 1).
Bytes Syncsafe32(std::uint32_t value);

// Inserts 0x00 after every 0xFF that is followed by 0x00 or by a byte of
// 0xE0 and above, and after a 0xFF at the very end.
Bytes Unsynchronise(const Bytes& bytes);

// --- Text.

// The text-encoding byte values of ID3v2.
enum class TextEncoding : std::uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };
// The order of the units of TextEncoding::Utf16 and the byte-order mark written
// in front of them: FF FE for LittleEndian, FE FF for BigEndian.
enum class ByteOrder : std::uint8_t { LittleEndian, BigEndian };

// The text in the encoding, without terminator. Latin1 takes each unit as one
// byte (units must be below 256); Utf16 writes the byte-order mark first.
Bytes EncodeText(TextEncoding encoding, std::u16string_view text, ByteOrder order = ByteOrder::LittleEndian);
// UTF-16 units in the byte order, without a byte-order mark (as some writers
// store encoding 1).
Bytes EncodeUtf16Units(std::u16string_view text, ByteOrder order);
// EncodeText followed by the terminator of the encoding (one or two zero bytes).
Bytes EncodeTerminated(TextEncoding encoding, std::u16string_view text,
                       ByteOrder order = ByteOrder::LittleEndian);
// The terminator of the encoding: 00 for Latin1 and Utf8, 00 00 otherwise.
Bytes Terminator(TextEncoding encoding);

// Body of a text frame: the encoding byte, then the text (no terminator).
Bytes TextBody(TextEncoding encoding, std::u16string_view text, ByteOrder order = ByteOrder::LittleEndian);
// Body of a text frame from bytes already encoded: the encoding byte, then the bytes.
Bytes TextBody(std::uint8_t encoding_byte, const Bytes& encoded);

// --- Frames.

// One frame. The declared size defaults to the bytes written after the
// 10-byte header: the extra fields plus the body (the 2.3 and 2.4 standards
// both count them).
struct FrameSpec {
  std::string id;                // "TIT2" (2.3, 2.4) or "TT2" (2.2), written as given
  Bytes body;                    // the frame body, before any unsynchronisation
  std::uint8_t status_flags = 0; // header byte 8 (2.3 and 2.4 only)
  std::uint8_t format_flags = 0; // header byte 9 (2.3 and 2.4 only)
  Bytes extra;                   // extra header fields, written between header and body
  bool unsynchronise = false;    // the builder applies unsynchronisation to the body
  std::optional<std::uint32_t> declared_size;  // replaces the computed size
  std::optional<bool> syncsafe_size;           // default: syncsafe for 2.4 only
};

// Frame header layouts written by BuildFrame:
//
// Version 2.2 (major version 2), 6 bytes:
//   OFFSET  SIZE  CONTENT
//   0       3     frame ID
//   3       3     size, big-endian
//
// Versions 2.3 and 2.4 (major version 3 or 4), 10 bytes:
//   OFFSET  SIZE  CONTENT
//   0       4     frame ID
//   4       4     size: big-endian (2.3) or syncsafe (2.4)
//   8       1     status flags
//   9       1     format flags
//   10      n     extra fields (FrameSpec::extra), then the body
Bytes BuildFrame(int major_version, const FrameSpec& frame);

// A text frame: BuildFrame with TextBody(encoding, text).
Bytes TextFrame(int major_version, std::string id, TextEncoding encoding, std::u16string_view text);

// --- Extended headers.

// Version 2.3 extended header:
//   OFFSET  SIZE  CONTENT
//   0       4     size after these 4 bytes, big-endian (6, or 10 with CRC)
//   4       1     flags: 0x80 CRC present
//   5       1     second flags byte (0)
//   6       4     size of padding, big-endian
//   10      4     CRC, big-endian, only with the CRC flag
Bytes ExtendedHeaderV23(std::uint32_t padding_size, std::optional<std::uint32_t> crc = std::nullopt);

// Version 2.4 extended header:
//   OFFSET  SIZE  CONTENT
//   0       4     whole size including these 4 bytes, syncsafe
//   4       1     number of flag bytes (1)
//   5       1     flags: 0x40 update, 0x20 CRC, 0x10 restrictions
//   6       ...   per set flag, in that order: a length byte, then its data
//                 (update: none; CRC: 5 bytes syncsafe; restrictions: 1 byte)
Bytes ExtendedHeaderV24(bool update, std::optional<std::uint32_t> crc = std::nullopt,
                        std::optional<std::uint8_t> restrictions = std::nullopt);

// --- Whole tags.

struct TagSpec {
  std::uint8_t major_version = 3;
  std::uint8_t revision = 0;
  std::uint8_t flags = 0;         // header flags; 0x80 and 0x40 are added as said below
  Bytes extended_header;          // when not empty: written first in the body, flag 0x40 set
  Bytes frames;                   // the frames, one after the other
  std::size_t padding = 0;        // zero bytes after the frames
  bool unsynchronise = false;     // tag-wide unsynchronisation of the body, flag 0x80 set
  std::optional<std::uint32_t> declared_size;  // replaces the size of the body
};

// Tag header (the first 10 bytes):
//   OFFSET  SIZE  CONTENT
//   0       3     "ID3"
//   3       1     major version
//   4       1     revision
//   5       1     flags
//   6       4     size of the body after the header, syncsafe
// then the body: extended header, frames, padding (unsynchronised as a whole
// when asked).
Bytes BuildTag(const TagSpec& tag);
// The 10-byte header alone.
Bytes TagHeader(std::uint8_t major_version, std::uint8_t flags, std::uint32_t size,
                std::uint8_t revision = 0);

// --- APEv2 tags (at the end of a file, before or after an ID3v1 trailer).

// An APEv2 tag holding `items` (taken as they are), with its 32-byte footer and,
// when asked, a 32-byte header in front. Header and footer, numbers little-endian:
//   OFFSET  SIZE  CONTENT
//   0       8     "APETAGEX"
//   8       4     version (`version`, 2000 by default)
//   12      4     tag size: the items and the footer, not the header
//                 (`declared_size` replaces it)
//   16      4     item count (`item_count`)
//   20      4     flags: 0x80000000 a header is present, 0x20000000 this is the header
//   24      8     zero
Bytes ApeTag(const Bytes& items, bool with_header, std::optional<std::uint32_t> declared_size = std::nullopt,
             std::uint32_t item_count = 1, std::uint32_t version = 2000);

// One item of an APEv2 tag, numbers little-endian:
//   OFFSET  SIZE  CONTENT
//   0       4     value size
//   4       4     flags (`flags`; bits 1-2: 0 text, 1 binary, 2 locator)
//   8       n+1   key, then a zero byte
//   9+n     size  value, as given
Bytes ApeItem(std::string_view key, const Bytes& value, std::uint32_t flags = 0);

}  // namespace support
