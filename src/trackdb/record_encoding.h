#pragma once
// The small encoders every database record is made of, the writer that lays a
// record's header out at its named offsets, and the string data record that
// track and playlist records share. The layouts of all records are in
// record_layout.h.
//
// Each encoder comes in two forms: a named function returning a new byte
// string, and an Append... form that adds the same bytes to the end of a
// growing buffer (which is how the database itself is built).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "trackdb/record_layout.h"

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
// The same two bytes written at `out`.
inline void PutHighLow16(std::uint8_t* out, std::int32_t value) {
  const std::int32_t quotient = value / 256;  // truncated toward zero
  const std::int32_t remainder = value - 256 * quotient;  // has the sign of value
  out[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(quotient) & 0xFFu);
  out[1] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(remainder) & 0xFFu);
}

// The four ASCII bytes of a record tag ("dohm").
ByteString EncodeTag(std::string_view tag);
void AppendTag(ByteString& out, std::string_view tag);

template <std::size_t Size>
class RecordPrototype;

// A record's fixed part appended to a buffer as zero bytes and then filled in
// at the offsets its layout names; a field outside it is a programming error.
// The tag and the header length go in first. The fixed part is the header, or
// for a data record ("dohm") the header and the fields of its body (`size`).
// Its members are defined here: a database writes some 45,000 records, and
// the checks and offsets fold away where the compiler sees them.
class RecordWriter {
 public:
  RecordWriter(ByteString& out, std::string_view tag, std::uint32_t headerLength)
      : RecordWriter(out, tag, headerLength, headerLength) {}
  RecordWriter(ByteString& out, std::string_view tag, std::uint32_t headerLength, std::size_t size)
      : RecordWriter(out, Grow(out, size), tag, headerLength, size) {}
  // A record in `size` zero bytes already in `out` from `start` on.
  RecordWriter(ByteString& out, std::size_t start, std::string_view tag, std::uint32_t headerLength,
               std::size_t size)
      : out_(out), start_(start), size_(size) {
    platform::Assert(tag.size() == 4, "A record tag has four characters");
    platform::Assert(start <= out.size() && out.size() - start >= size, "A record lies inside its buffer");
    Text(RecordHeaderLayout::kTag, tag);
    Bits32(RecordHeaderLayout::kHeaderLength, headerLength);
  }
  // A record in `size` bytes already in `out` from `start` on, its first bytes
  // overwritten with `prototype` (the rest, if any, left as they are).
  template <std::size_t PrototypeSize>
  RecordWriter(ByteString& out, std::size_t start, const RecordPrototype<PrototypeSize>& prototype, std::size_t size)
      : out_(out), start_(start), size_(size) {
    platform::Assert(start <= out.size() && out.size() - start >= size, "A record lies inside its buffer");
    platform::Assert(PrototypeSize <= size, "A record holds its prototype");
    std::memcpy(out.data() + start, prototype.Bytes().data(), PrototypeSize);
  }

  RecordWriter& U32(std::size_t offset, std::int32_t value) { return Bits32(offset, static_cast<std::uint32_t>(value)); }
  // A 32-bit constant given by its bits (0xBFA6B7CE).
  RecordWriter& Bits32(std::size_t offset, std::uint32_t bits) {
    platform::PutBigEndian32(At(offset, 4), bits);
    return *this;
  }
  RecordWriter& Byte(std::size_t offset, std::int32_t value) {
    *At(offset, 1) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
    return *this;
  }
  RecordWriter& HighLow16(std::size_t offset, std::int32_t value) {
    PutHighLow16(At(offset, 2), value);
    return *this;
  }
  RecordWriter& Text(std::size_t offset, std::string_view text) {
    // memcpy, not std::copy: from char to std::uint8_t the latter copies byte by byte.
    if (!text.empty()) std::memcpy(At(offset, text.size()), text.data(), text.size());
    return *this;
  }
  RecordWriter& Fixed(std::span<const FixedValue> values) {
    for (const FixedValue& fixed : values) {
      if (fixed.size == 1)
        Byte(fixed.offset, static_cast<std::int32_t>(fixed.value));
      else
        Bits32(fixed.offset, fixed.value);
    }
    return *this;
  }

 private:
  // Appends `size` zero bytes; returns where they begin.
  static std::size_t Grow(ByteString& out, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + size);
    return start;
  }
  std::uint8_t* At(std::size_t offset, std::size_t count) {
    platform::Assert(offset <= size_ && size_ - offset >= count, "A record field lies inside its header");
    return out_.data() + start_ + offset;
  }

  ByteString& out_;
  std::size_t start_;
  std::size_t size_;
};

// The first `Size` bytes of every record of one kind, with the fields that
// never vary written in: the tag, the header length and the fixed values, zero
// elsewhere. A record written once a track starts as a copy of them (see
// RecordWriter), and only the fields that vary are written one by one; the
// size is a constant, so the copy is a few moves rather than a call.
template <std::size_t Size>
class RecordPrototype {
 public:
  RecordPrototype(std::string_view tag, std::uint32_t headerLength, std::span<const FixedValue> fixed) {
    ByteString bytes(Size);
    RecordWriter(bytes, 0, tag, headerLength, Size).Fixed(fixed);
    std::memcpy(bytes_.data(), bytes.data(), Size);
  }
  const std::array<std::uint8_t, Size>& Bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, Size> bytes_{};
};

// The 92-byte header of a list record ("tlhm", "plhm"), ListLayout; it has no body.
void AppendListHeader(ByteString& out, std::string_view tag, std::int32_t count);

// Overwrites the four bytes at `offset` with `value`, most significant first:
// a header's length field is filled in once its nested records are built.
void PatchBigEndian32(ByteString& out, std::size_t offset, std::int32_t value);

// A byte count or record count as the 32-bit field that stores it. Raises
// platform::Exception when it does not fit, rather than storing a wrapped
// length that no longer matches the bytes emitted.
[[noreturn]] void RaiseLengthFieldOverflow(std::size_t count);
inline std::int32_t LengthField(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) RaiseLengthFieldOverflow(count);
  return static_cast<std::int32_t>(count);
}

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
// Its size in bytes, without building it when the path is UTF-8.
std::size_t StoredTrackPathSize(std::string_view path, std::size_t drivePrefixLength);

// String data record, StringRecordLayout. A text of type 2 is a full
// music-file path and is stored in the form StoredTrackPath gives; every other
// type is a text (UTF-8) and is stored as it is.
ByteString BuildStringRecord(std::int32_t type, std::string_view text,
                             std::size_t drivePrefixLength = kDefaultDrivePrefixLength);
void AppendStringRecord(ByteString& out, std::int32_t type, std::string_view text,
                        std::size_t drivePrefixLength = kDefaultDrivePrefixLength);
// The same record written into the zero bytes of `out` at `start`, its text
// already in its stored form (a path as StoredTrackPath gives it); returns the
// record's size (StringRecordLayout::kText plus the text's bytes).
std::size_t WriteStringRecord(ByteString& out, std::size_t start, std::int32_t type, std::string_view text);
// The same for a path record (type 2) whose text is StoredTrackPathText's:
// its separators become colons as it is copied in.
std::size_t WritePathRecord(ByteString& out, std::size_t start, std::string_view pathText);
// The text a track's path is stored with, before its separators become
// colons: the path itself below the card when it is UTF-8, else its
// conversion, kept in `converted`.
std::string_view StoredTrackPathText(std::string_view path, std::size_t drivePrefixLength, std::string& converted);
// Makes every "\" and "/" of bytes[0, count) a ":".
void SeparatorsToColons(std::uint8_t* bytes, std::size_t count);
// Copies `count` bytes from `from` to `to` (the same place, or places that do
// not overlap), every "\" and "/" made a ":".
void CopySeparatorsAsColons(std::uint8_t* to, const std::uint8_t* from, std::size_t count);

// Type numbers of string data records.
inline constexpr std::int32_t kStringTypeTitle = 1;  // also the playlist's name
inline constexpr std::int32_t kStringTypePath = 2;
inline constexpr std::int32_t kStringTypeAlbum = 3;
inline constexpr std::int32_t kStringTypeArtist = 4;
inline constexpr std::int32_t kStringTypeKind = 5;  // the fixed text "other"

}  // namespace trackdb
