#include "trackdb/record_encoding.h"

#include <limits>
#include <string>

#include "platform/code_page.h"
#include "platform/exceptions.h"

namespace trackdb {

namespace {

// Most significant byte first, whatever the byte order of the machine.
void PutBigEndian32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  out[0] = static_cast<std::uint8_t>(bits >> 24);
  out[1] = static_cast<std::uint8_t>(bits >> 16);
  out[2] = static_cast<std::uint8_t>(bits >> 8);
  out[3] = static_cast<std::uint8_t>(bits);
}

}  // namespace

void AppendBigEndian32(ByteString& out, std::int32_t value) {
  std::uint8_t bytes[4];
  PutBigEndian32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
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

void AppendHighLow16(ByteString& out, std::int32_t value) {
  const std::int32_t quotient = value / 256;  // truncated toward zero
  const std::int32_t remainder = value - 256 * quotient;  // has the sign of value
  AppendByte(out, quotient);
  AppendByte(out, remainder);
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
  AppendTag(out, tag);
  AppendBigEndian32(out, 92);
  AppendBigEndian32(out, count);
  AppendZeroRun(out, 80);
}

ByteString EncodeTag(std::string_view tag) {
  ByteString out;
  AppendTag(out, tag);
  return out;
}

void PatchBigEndian32(ByteString& out, std::size_t offset, std::int32_t value) {
  platform::Assert(offset <= out.size() && out.size() - offset >= 4,
                   "A patched field lies inside the record");
  PutBigEndian32(out.data() + offset, value);
}

std::int32_t LengthField(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw platform::Exception("The track database is too large: " + std::to_string(count) +
                              " does not fit in a 32-bit length field");
  return static_cast<std::int32_t>(count);
}

std::string StoredTrackPath(std::string_view path, std::size_t drivePrefixLength) {
  if (path.size() <= drivePrefixLength) return {};
  std::string stored = platform::PathToText(path.substr(drivePrefixLength));
  for (char& c : stored)
    if (c == '\\' || c == '/') c = ':';
  return stored;
}

// Layout in record_encoding.h, above the declaration.
void AppendStringRecord(ByteString& out, std::int32_t type, std::string_view text,
                        std::size_t drivePrefixLength) {
  std::string storedPath;
  if (type == kStringTypePath) storedPath = StoredTrackPath(text, drivePrefixLength);
  const std::string_view utf8 = type == kStringTypePath ? std::string_view(storedPath) : text;
  const std::int32_t textLength = LengthField(utf8.size());
  const std::int32_t totalLength = LengthField(40 + utf8.size());
  AppendTag(out, "dohm");
  AppendBigEndian32(out, 24);
  AppendBigEndian32(out, totalLength);
  AppendBigEndian32(out, type);
  AppendZeroRun(out, 8);
  AppendBigEndian32(out, 2);
  AppendBigEndian32(out, textLength);
  AppendBigEndian32(out, 0x01000000);
  AppendZeroRun(out, 4);
  out.insert(out.end(), utf8.begin(), utf8.end());
}

ByteString BuildStringRecord(std::int32_t type, std::string_view text, std::size_t drivePrefixLength) {
  ByteString out;
  AppendStringRecord(out, type, text, drivePrefixLength);
  return out;
}

}  // namespace trackdb
