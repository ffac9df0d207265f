/*
 * Implements the encoders that records are made of: fixed-width integers, tags, zero runs, list
 * headers, length patches and string data records. A string data record is built in zero bytes
 * already appended to the buffer. A static prototype of its header is copied over them, the
 * lengths and type are written, and then the text is copied in. A path is cut below the drive
 * prefix, converted to text, and copied with every slash or backslash turned into a colon by a
 * scan that works eight bytes at a time. Sizes go through LengthField, so anything above INT32_MAX
 * raises platform::Exception instead of wrapping.
 */
#include "trackdb/record_encoding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "platform/code_page.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/utf8.h"

namespace trackdb {

void AppendBigEndian32(ByteString& out, std::int32_t value) {
  std::uint8_t bytes[4];
  platform::PutBigEndian32(bytes, static_cast<std::uint32_t>(value));
  for (const std::uint8_t byte : bytes) out.push_back(byte);
}

ByteString EncodeBigEndian32(std::int32_t value) {
  ByteString out;
  AppendBigEndian32(out, value);
  return out;
}

void AppendZeroRun(ByteString& out, std::int64_t count) {
  // Zero and negative counts are skipped before the cast to size_t, which would otherwise turn -1
  // into a huge resize.
  if (count > 0) out.resize(out.size() + static_cast<std::size_t>(count), 0);
}

ByteString ZeroRun(std::int64_t count) {
  ByteString out;
  AppendZeroRun(out, count);
  return out;
}

void AppendByte(ByteString& out, std::int32_t value) {
  // The cast to unsigned first makes the mask well defined for negatives: -2 gives 0xFE.
  out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu));
}

ByteString EncodeByte(std::int32_t value) {
  ByteString out;
  AppendByte(out, value);
  return out;
}

void AppendHighLow16(ByteString& out, std::int32_t value) {
  std::uint8_t bytes[2];
  // 300 splits into q = 1 and remainder 44, giving bytes 01 2C.
  PutHighLow16(bytes, value);
  out.push_back(bytes[0]);
  out.push_back(bytes[1]);
}

ByteString EncodeHighLow16(std::int32_t value) {
  ByteString out;
  AppendHighLow16(out, value);
  return out;
}

void AppendTag(ByteString& out, std::string_view tag) {
  platform::Assert(tag.size() == 4, "A record tag has four characters");
  out.insert(out.end(), tag.begin(), tag.end());
}

void AppendListHeader(ByteString& out, std::string_view tag, std::int32_t count) {
  // The writer zero-fills all 92 bytes and sets the tag and header length; only the count is
  // written after that.
  RecordWriter(out, tag, ListLayout::kHeaderLength).U32(ListLayout::kCount, count);
}

ByteString EncodeTag(std::string_view tag) {
  ByteString out;
  AppendTag(out, tag);
  return out;
}

void PatchBigEndian32(ByteString& out, std::size_t offset, std::int32_t value) {
  // Two comparisons, so offset + 4 is never computed and cannot wrap; the last offset accepted is
  // 4 bytes before the end.
  platform::Assert(offset <= out.size() && out.size() - offset >= 4,
                   "A patched field lies inside the record");
  platform::PutBigEndian32(out.data() + offset, static_cast<std::uint32_t>(value));
}

void RaiseLengthFieldOverflow(std::size_t count) {
  throw platform::Exception("The track database is too large: " + std::to_string(count) +
                            " does not fit in a 32-bit length field");
}

std::string_view StoredTrackPathText(std::string_view path, std::size_t drivePrefixLength, std::string& converted) {
  // A path no longer than the prefix yields an empty view and leaves `converted` untouched.
  if (path.size() <= drivePrefixLength) return {};
  // The result may refer to `converted`, so the caller must keep that string alive while it uses
  // the view.
  return platform::PathAsText(path.substr(drivePrefixLength), converted);
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7Fu;

// 0x80 in each byte of `word` that equals `byte`, 0 in every other byte. The
// sum never carries from one byte into the next, so no other byte is flagged.
std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ (kEveryByte * byte);  // 0 exactly where equal
  // Worked: a byte equal to `byte` gives x = 0, so (0 + 0x7F) | 0 | 0x7F = 0x7F, complemented to
  // 0x80. A byte 0x01 gives 0x80 | 0x01 | 0x7F = 0xFF, complemented to 0. A byte 0x80 gives 0x7F |
  // 0x80 | 0x7F = 0xFF, also 0.
  return ~(((x & kLowSevenBits) + kLowSevenBits) | x | kLowSevenBits);
}

bool IsSeparator(std::uint8_t byte) { return byte == '/' || byte == '\\'; }

}  // namespace

void CopySeparatorsAsColons(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  // One pass, eight bytes at a time: a path holds a few separators among many
  // bytes, and most words of it have none.
  std::size_t i = 0;
  // i never exceeds count, so count - i cannot wrap.
  for (; count - i >= 8; i += 8) {
    std::uint64_t word;
    // memcpy reads an unaligned word without breaking aliasing rules. The test works byte by byte,
    // so host byte order does not matter. The whole word is read before it is written, which lets
    // `to` equal `from`.
    std::memcpy(&word, from + i, 8);
    const std::uint64_t separators = BytesEqualTo(word, '/') | BytesEqualTo(word, '\\');
    if (separators != 0) {
      // Each flag 0x80 shifted down to 0x01 and multiplied by 0xFF becomes 0xFF in its own byte
      // with no carry, so only separator bytes take the ':'.
      const std::uint64_t mask = (separators >> 7) * 0xFFu;  // 0xFF in each separator byte
      word = (word & ~mask) | (kEveryByte * ':' & mask);
    }
    std::memcpy(to + i, &word, 8);
  }
  // The last count % 8 bytes go one at a time.
  for (; i < count; ++i) to[i] = IsSeparator(from[i]) ? std::uint8_t{':'} : from[i];
}

void SeparatorsToColons(std::uint8_t* bytes, std::size_t count) { CopySeparatorsAsColons(bytes, bytes, count); }

std::string StoredTrackPath(std::string_view path, std::size_t drivePrefixLength) {
  std::string converted;
  // Copied into its own string first, because the view points into `path` or `converted`, and
  // neither may be changed.
  std::string stored(StoredTrackPathText(path, drivePrefixLength, converted));
  SeparatorsToColons(reinterpret_cast<std::uint8_t*>(stored.data()), stored.size());
  return stored;
}

std::size_t StoredTrackPathSize(std::string_view path, std::size_t drivePrefixLength) {
  std::string converted;
  // Turning separators into colons keeps the size, so the size of the text before conversion is
  // already the stored size.
  return StoredTrackPathText(path, drivePrefixLength, converted).size();
}

namespace {

// Layout: StringRecordLayout. The record's bytes before its text, for a text
// of `textSize` bytes, in the zero bytes of `out` at `start`; returns where
// the text goes.
std::uint8_t* WriteStringRecordHeader(ByteString& out, std::size_t start, std::int32_t type, std::size_t textSize) {
  using L = StringRecordLayout;
  // Built on the first call with the tag, header length and fixed values; after that only the
  // three varying fields are written for each record.
  static const RecordPrototype<L::kText> kPrototype(L::kTag, L::kHeaderLength, L::kFixed);
  const std::size_t size = L::kText + textSize;
  // The writer asserts that `out` already holds `size` bytes from `start`, so callers resize
  // first; LengthField raises before a size too large for 32 bits is stored.
  RecordWriter(out, start, kPrototype, size)
      .U32(L::kTotalLength, LengthField(size))
      .U32(L::kType, type)
      .U32(L::kTextLength, LengthField(textSize));
  // The pointer is valid only until `out` next grows, so the text must be copied in before any
  // append.
  return out.data() + start + L::kText;
}

}  // namespace

std::size_t WriteStringRecord(ByteString& out, std::size_t start, std::int32_t type, std::string_view text) {
  std::uint8_t* const at = WriteStringRecordHeader(out, start, type, text.size());
  // memcpy, not std::copy: from char to std::uint8_t the latter copies byte by byte.
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  // For a 13-byte text this returns kText + 13, the same size AppendStringRecord grew the buffer
  // by.
  return StringRecordLayout::kText + text.size();
}

std::size_t WritePathRecord(ByteString& out, std::size_t start, std::string_view pathText) {
  std::uint8_t* const at = WriteStringRecordHeader(out, start, kStringTypePath, pathText.size());
  CopySeparatorsAsColons(at, reinterpret_cast<const std::uint8_t*>(pathText.data()), pathText.size());
  return StringRecordLayout::kText + pathText.size();
}

void AppendStringRecord(ByteString& out, std::int32_t type, std::string_view text,
                        std::size_t drivePrefixLength) {
  // A path goes in as StoredTrackPath gives it.
  std::string converted;
  const std::size_t start = out.size();
  if (type == kStringTypePath) {
    // `converted` is declared outside the branch because `stored` may refer to it until
    // WritePathRecord has copied the text.
    const std::string_view stored = StoredTrackPathText(text, drivePrefixLength, converted);
    // The buffer grows to the record's exact size in zero bytes, and the header is then written
    // over them.
    out.resize(start + StringRecordLayout::kText + stored.size());
    WritePathRecord(out, start, stored);
  } else {
    out.resize(start + StringRecordLayout::kText + text.size());
    WriteStringRecord(out, start, type, text);
  }
}

ByteString BuildStringRecord(std::int32_t type, std::string_view text, std::size_t drivePrefixLength) {
  ByteString out;
  AppendStringRecord(out, type, text, drivePrefixLength);
  return out;
}

}  // namespace trackdb
