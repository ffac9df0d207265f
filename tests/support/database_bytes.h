#pragma once
// Expected bytes of track database records, written out field by field from
// the record layouts, independently of the writer in src/trackdb: tests
// compare what the writer builds with what these produce.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Appends fields to a byte vector: tags, big-endian 32-bit values, single
// bytes, runs of zeros, texts.
class ByteWriter {
 public:
  using Bytes = std::vector<std::uint8_t>;

  ByteWriter& Tag(std::string_view tag) { return Text(tag); }
  ByteWriter& U32(std::uint32_t value) {
    return Raw({static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  ByteWriter& Raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  ByteWriter& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
  }
  ByteWriter& Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  ByteWriter& Append(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

using DbBytes = ByteWriter::Bytes;

// String data record ("dohm"); `text` is the stored UTF-8 text.
inline DbBytes ExpectedStringRecord(std::uint32_t type, std::string_view text) {
  return ByteWriter()
      .Tag("dohm").U32(24).U32(static_cast<std::uint32_t>(40 + text.size())).U32(type)
      .Zeros(8).U32(2).U32(static_cast<std::uint32_t>(text.size())).Raw({0x01, 0, 0, 0})
      .Zeros(4).Text(text).bytes();
}

// The fields of a track item ("tihm") that vary.
struct ExpectedTrack {
  std::uint32_t totalLength;
  std::uint32_t stringCount;
  std::uint32_t trackId;
  std::uint32_t fileSize;
  std::uint32_t lengthMs;
  std::uint32_t bitrate;
  std::uint8_t sampleRateHigh;  // offset 60
  std::uint8_t sampleRateLow;   // offset 61
  std::uint32_t serial;         // offsets 116 and 172
};

inline DbBytes ExpectedTrackItem(const ExpectedTrack& t) {
  return ByteWriter()
      .Tag("tihm").U32(244).U32(t.totalLength).U32(t.stringCount)
      .U32(t.trackId).U32(1).Zeros(4).Raw({0x00, 0x01}).Zeros(2)            // 16
      .U32(0xBFA6B7CE).U32(t.fileSize).U32(t.lengthMs).Zeros(8)             // 32
      .U32(2005).U32(t.bitrate).Raw({t.sampleRateHigh, t.sampleRateLow})    // 52
      .Zeros(42)                                                            // 62
      .U32(0xBFA6B7CE).Zeros(4).U32(0xA0D816A5).U32(t.serial)               // 104
      .Zeros(4).U32(0x0000FFFF).Zeros(16)                                   // 120
      .Raw({0x00, 0x0C, 0x00, 0x00}).Zeros(16)                              // 144
      .Raw({0x02, 0x00, 0x00, 0x00}).U32(0xA0D816A5).U32(t.serial)          // 164
      .Zeros(68)                                                            // 176
      .bytes();
}

inline DbBytes ExpectedDatabaseHeader(std::uint32_t totalLength) {
  return ByteWriter()
      .Tag("dbhm").U32(104).U32(totalLength).U32(1).U32(13).U32(3).Text("Qrx_Soni")
      .Raw({0x02}).Zeros(71).bytes();
}

inline DbBytes ExpectedDataSet(std::uint32_t totalLength, std::uint32_t type) {
  return ByteWriter().Tag("dshm").U32(96).U32(totalLength).U32(type).Zeros(80).bytes();
}

inline DbBytes ExpectedTrackList(std::uint32_t count) {
  return ByteWriter().Tag("tlhm").U32(92).U32(count).Zeros(80).bytes();
}

inline DbBytes ExpectedPlaylistList() {
  return ByteWriter().Tag("plhm").U32(92).U32(1).Zeros(80).bytes();
}

// Playlist record ("pyhm"); `countHigh`/`countLow` are the bytes at 40 and 41.
inline DbBytes ExpectedPlaylistHeader(std::uint32_t totalLength, std::uint32_t itemCount,
                                      std::uint8_t countHigh, std::uint8_t countLow) {
  return ByteWriter()
      .Tag("pyhm").U32(108).U32(totalLength).U32(7).U32(itemCount).Zeros(20)
      .Raw({countHigh, countLow, 0x00, 0x00}).U32(1).Zeros(60).bytes();
}

// The six fixed data records of the playlist, 1048 bytes.
inline DbBytes ExpectedFixedRecords() {
  ByteWriter w;
  w.Tag("dohm").U32(24).U32(648).U32(100).Zeros(24).U32(0x00840001).U32(1).U32(9).Zeros(4);
  const std::uint32_t entries[9][2] = {
      {0x00010023, 0}, {0x000200C8, 0}, {0x000D003B, 0},
      {0x0004007D, 0}, {0x0003007D, 0}, {0x00080050, 0},
      {0x0017004F, 0x01000000}, {0x00140050, 0x01000000}, {0x0015007D, 0x01000000}};
  for (const auto& entry : entries) w.U32(entry[0]).U32(entry[1]).Zeros(8);
  w.Zeros(448);
  for (std::uint8_t first : {0x03, 0x05, 0x04, 0x07, 0x12})
    w.Tag("dohm").U32(24).U32(80).U32(52).Zeros(8).Raw({first, 0, 0, 0})
        .Raw({0x02, 0, 0, 0}).Zeros(40).Raw({0x01, 0, 0, 0}).Zeros(4);
  return w.bytes();
}

// A playlist item ("pihm") with its 44-byte data record.
inline DbBytes ExpectedPlaylistItem(std::uint8_t random1, std::uint8_t random2,
                                    std::uint32_t trackId, std::uint32_t position) {
  return ByteWriter()
      .Tag("pihm").U32(76).U32(120).U32(1).Zeros(6).Raw({random1, random2}).U32(trackId)
      .U32(0xBFA7EAE1).Zeros(44)
      .Tag("dohm").U32(24).U32(44).U32(100).Zeros(8).U32(position).Zeros(16).bytes();
}

// Equal byte vectors, or a message naming the sizes and the first offset
// where they differ.
inline ::testing::AssertionResult SameBytes(const DbBytes& actual, const DbBytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t offset = 0;
  while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
    ++offset;
  auto result = ::testing::AssertionFailure();
  result << "sizes " << actual.size() << " (actual) and " << expected.size()
         << " (expected); first difference at offset " << offset;
  if (offset < actual.size() && offset < expected.size())
    result << ": actual " << int{actual[offset]} << ", expected " << int{expected[offset]};
  return result;
}

// The big-endian 32-bit value at `offset`.
inline std::uint32_t ReadU32(const DbBytes& bytes, std::size_t offset) {
  return (std::uint32_t{bytes.at(offset)} << 24) | (std::uint32_t{bytes.at(offset + 1)} << 16) |
         (std::uint32_t{bytes.at(offset + 2)} << 8) | std::uint32_t{bytes.at(offset + 3)};
}

}  // namespace support
