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
  if (count > 0) out.resize(out.size() + static_cast<std::size_t>(count), 0);
}

ByteString ZeroRun(std::int64_t count) {
  ByteString out;
  AppendZeroRun(out, count);
  return out;
}

void AppendByte(ByteString& out, std::int32_t value) {
  out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu));
}

ByteString EncodeByte(std::int32_t value) {
  ByteString out;
  AppendByte(out, value);
  return out;
}

namespace {

// The two bytes of EncodeHighLow16.
void PutHighLow16(std::uint8_t* out, std::int32_t value) {
  const std::int32_t quotient = value / 256;  // truncated toward zero
  const std::int32_t remainder = value - 256 * quotient;  // has the sign of value
  out[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(quotient) & 0xFFu);
  out[1] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(remainder) & 0xFFu);
}

}  // namespace

void AppendHighLow16(ByteString& out, std::int32_t value) {
  std::uint8_t bytes[2];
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

RecordPrototype::RecordPrototype(std::string_view tag, std::uint32_t headerLength, std::size_t size,
                                 std::span<const FixedValue> fixed)
    : bytes_(size) {
  RecordWriter(bytes_, 0, tag, headerLength, size).Fixed(fixed);
}

RecordWriter& RecordWriter::HighLow16(std::size_t offset, std::int32_t value) {
  PutHighLow16(At(offset, 2), value);
  return *this;
}

void AppendListHeader(ByteString& out, std::string_view tag, std::int32_t count) {
  RecordWriter(out, tag, ListLayout::kHeaderLength).U32(ListLayout::kCount, count);
}

ByteString EncodeTag(std::string_view tag) {
  ByteString out;
  AppendTag(out, tag);
  return out;
}

void PatchBigEndian32(ByteString& out, std::size_t offset, std::int32_t value) {
  platform::Assert(offset <= out.size() && out.size() - offset >= 4,
                   "A patched field lies inside the record");
  platform::PutBigEndian32(out.data() + offset, static_cast<std::uint32_t>(value));
}

void RaiseLengthFieldOverflow(std::size_t count) {
  throw platform::Exception("The track database is too large: " + std::to_string(count) +
                            " does not fit in a 32-bit length field");
}

std::string_view StoredTrackPathText(std::string_view path, std::size_t drivePrefixLength, std::string& converted) {
  if (path.size() <= drivePrefixLength) return {};
  return platform::PathAsText(path.substr(drivePrefixLength), converted);
}

void SeparatorsToColons(std::uint8_t* bytes, std::size_t count) {
  // A path holds a few separators among many bytes: memchr finds each.
  std::uint8_t* const end = bytes + count;
  for (const std::uint8_t separator : {std::uint8_t{'/'}, std::uint8_t{'\\'}}) {
    for (std::uint8_t* at = bytes; at != end; ++at) {
      at = static_cast<std::uint8_t*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      *at = ':';
    }
  }
}

std::string StoredTrackPath(std::string_view path, std::size_t drivePrefixLength) {
  std::string converted;
  std::string stored(StoredTrackPathText(path, drivePrefixLength, converted));
  SeparatorsToColons(reinterpret_cast<std::uint8_t*>(stored.data()), stored.size());
  return stored;
}

std::size_t StoredTrackPathSize(std::string_view path, std::size_t drivePrefixLength) {
  std::string converted;
  return StoredTrackPathText(path, drivePrefixLength, converted).size();
}

// Layout: StringRecordLayout.
std::size_t WriteStringRecord(ByteString& out, std::size_t start, std::int32_t type, std::string_view text) {
  using L = StringRecordLayout;
  static const RecordPrototype kPrototype(L::kTag, L::kHeaderLength, L::kText, L::kFixed);
  const std::size_t size = L::kText + text.size();
  RecordWriter(out, start, kPrototype, size)
      .U32(L::kTotalLength, LengthField(size))
      .U32(L::kType, type)
      .U32(L::kTextLength, LengthField(text.size()))
      .Text(L::kText, text);
  return size;
}

void AppendStringRecord(ByteString& out, std::int32_t type, std::string_view text,
                        std::size_t drivePrefixLength) {
  // A path goes in as StoredTrackPath gives it: its text, then its separators made colons in place.
  const bool isPath = type == kStringTypePath;
  std::string converted;
  const std::string_view stored = isPath ? StoredTrackPathText(text, drivePrefixLength, converted) : text;
  const std::size_t start = out.size();
  out.resize(start + StringRecordLayout::kText + stored.size());
  WriteStringRecord(out, start, type, stored);
  if (isPath) SeparatorsToColons(out.data() + start + StringRecordLayout::kText, stored.size());
}

ByteString BuildStringRecord(std::int32_t type, std::string_view text, std::size_t drivePrefixLength) {
  ByteString out;
  AppendStringRecord(out, type, text, drivePrefixLength);
  return out;
}

}  // namespace trackdb
