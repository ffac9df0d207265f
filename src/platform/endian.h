/*
 * Each Put writes the value into `out` and each Get reads it back from `in`, one byte at a time,
 * so the results do not depend on the host's byte order or alignment. The caller must provide 2,
 * 3, 4 or 8 bytes as the name says; none of these functions checks a length.
 */
#pragma once
// Big-endian (and, for the APEv2 tag and a checksum's words, little-endian) encode/decode helpers,
// as matched pairs.
#include <cstdint>

namespace platform {

// Most significant byte first: 0x12345678 becomes 12 34 56 78.
inline void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}
inline std::uint32_t GetBigEndian32(const std::uint8_t* in) {
  // Each byte is widened to 32 bits before shifting, so a first byte of 0x80 or more is not
  // shifted into a signed int.
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
         std::uint32_t{in[3]};
}
inline void PutBigEndian16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}
inline std::uint16_t GetBigEndian16(const std::uint8_t* in) {
  // Both bytes are promoted to int, which holds 16 bits without overflow; the cast narrows the
  // result back.
  return static_cast<std::uint16_t>((in[0] << 8) | in[1]);
}
inline void PutBigEndian64(std::uint8_t* out, std::uint64_t value) {
  PutBigEndian32(out, static_cast<std::uint32_t>(value >> 32));
  PutBigEndian32(out + 4, static_cast<std::uint32_t>(value));
}
inline std::uint64_t GetBigEndian64(const std::uint8_t* in) {
  return (std::uint64_t{GetBigEndian32(in)} << 32) | GetBigEndian32(in + 4);
}
// Reads three bytes into the low 24 bits, so the result is at most 0xFFFFFF.
inline std::uint32_t GetBigEndian24(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | std::uint32_t{in[2]};
}
// Least significant byte first: 0x12345678 becomes 78 56 34 12.
inline void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}
inline std::uint32_t GetLittleEndian32(const std::uint8_t* in) {
  return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
         (std::uint32_t{in[3]} << 24);
}
// The first four bytes are the low half, the reverse of GetBigEndian64.
inline std::uint64_t GetLittleEndian64(const std::uint8_t* in) {
  return std::uint64_t{GetLittleEndian32(in)} | (std::uint64_t{GetLittleEndian32(in + 4)} << 32);
}

}  // namespace platform
