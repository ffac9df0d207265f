#pragma once
// Expected bytes of track database records, written out field by field,
// independently of the writer in src/trackdb: tests compare what the writer
// builds with what these produce. The fields are written one after another with
// their own widths and values; At() checks that each named field lands on the
// offset that trackdb/record_layout.h gives it, so the layout the writer and
// the reader use is checked too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "trackdb/record_layout.h"

namespace support {

// Appends fields to a byte vector: tags, big-endian 32-bit values, single
// bytes, runs of zeros, texts.
class ByteWriter {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // A new record starts here: At() counts from this point.
  ByteWriter& Record() {
    recordStart_ = bytes_.size();
    return *this;
  }
  // The next field lies at `offset` of the current record; a failure names
  // where it lies instead.
  ByteWriter& At(std::size_t offset) {
    const std::size_t actual = bytes_.size() - recordStart_;
    if (actual != offset)
      ADD_FAILURE() << "a field the layout puts at offset " << offset << " is written at offset " << actual;
    return *this;
  }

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
  std::size_t recordStart_ = 0;
};

using DbBytes = ByteWriter::Bytes;

// String data record ("dohm"); `text` is the stored UTF-8 text.
inline DbBytes ExpectedStringRecord(std::uint32_t type, std::string_view text) {
  using L = trackdb::StringRecordLayout;
  return ByteWriter()
      .Tag("dohm").U32(24).At(L::kTotalLength).U32(static_cast<std::uint32_t>(40 + text.size()))
      .At(L::kType).U32(type).Zeros(8).U32(2).At(L::kTextLength).U32(static_cast<std::uint32_t>(text.size()))
      .Raw({0x01, 0, 0, 0}).Zeros(4).At(L::kText).Text(text).bytes();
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
  using L = trackdb::TrackItemLayout;
  return ByteWriter()
      .Tag("tihm").U32(244).At(L::kTotalLength).U32(t.totalLength).At(L::kStringCount).U32(t.stringCount)
      .At(L::kTrackId).U32(t.trackId).U32(1).Zeros(4).Raw({0x00, 0x01}).Zeros(2)                // 16
      .U32(0xBFA6B7CE).At(L::kFileSize).U32(t.fileSize).At(L::kLengthMs).U32(t.lengthMs)        // 32
      .Zeros(8).At(L::kYear).U32(2005).At(L::kBitrate).U32(t.bitrate)                           // 44
      .At(L::kSampleRate).Raw({t.sampleRateHigh, t.sampleRateLow}).Zeros(42)                    // 60
      .U32(0xBFA6B7CE).Zeros(4).U32(0xA0D816A5).At(L::kSerial).U32(t.serial)                    // 104
      .Zeros(4).U32(0x0000FFFF).Zeros(16)                                                       // 120
      .At(L::kValue144).Raw({0x00, 0x0C, 0x00, 0x00}).Zeros(16)                                 // 144
      .Raw({0x02, 0x00, 0x00, 0x00}).U32(0xA0D816A5).At(L::kSerialAgain).U32(t.serial)          // 164
      .Zeros(68).At(L::kHeaderLength)                                                           // 176
      .bytes();
}

inline DbBytes ExpectedDatabaseHeader(std::uint32_t totalLength) {
  using L = trackdb::DatabaseHeaderLayout;
  return ByteWriter()
      .Tag("dbhm").U32(104).At(L::kTotalLength).U32(totalLength).U32(1).U32(13).At(L::kDataSetCount).U32(3)
      .At(L::kSignature).Text("Qrx_Soni").Raw({0x02}).Zeros(71).At(L::kHeaderLength).bytes();
}

inline DbBytes ExpectedDataSet(std::uint32_t totalLength, std::uint32_t type) {
  using L = trackdb::DataSetLayout;
  return ByteWriter()
      .Tag("dshm").U32(96).At(L::kTotalLength).U32(totalLength).At(L::kType).U32(type).Zeros(80)
      .At(L::kHeaderLength).bytes();
}

inline DbBytes ExpectedTrackList(std::uint32_t count) {
  using L = trackdb::ListLayout;
  return ByteWriter().Tag("tlhm").U32(92).At(L::kCount).U32(count).Zeros(80).At(L::kHeaderLength).bytes();
}

inline DbBytes ExpectedPlaylistList() {
  using L = trackdb::ListLayout;
  return ByteWriter().Tag("plhm").U32(92).At(L::kCount).U32(1).Zeros(80).At(L::kHeaderLength).bytes();
}

// Playlist record ("pyhm"); `countHigh`/`countLow` are the bytes at 40 and 41.
inline DbBytes ExpectedPlaylistHeader(std::uint32_t totalLength, std::uint32_t itemCount,
                                      std::uint8_t countHigh, std::uint8_t countLow) {
  using L = trackdb::PlaylistLayout;
  return ByteWriter()
      .Tag("pyhm").U32(108).At(L::kTotalLength).U32(totalLength).At(L::kDataRecordCount).U32(7)
      .At(L::kItemCount).U32(itemCount).At(L::kFlag).Zeros(20)
      .At(L::kItemCount16).Raw({countHigh, countLow, 0x00, 0x00}).U32(1).Zeros(60).At(L::kHeaderLength).bytes();
}

// The six fixed data records of the playlist, 1048 bytes.
inline DbBytes ExpectedFixedRecords() {
  using L = trackdb::FixedPlaylistRecordsLayout;
  ByteWriter w;
  w.Record().Tag("dohm").U32(24).U32(648).At(L::kType).U32(100).Zeros(24).U32(0x00840001).U32(1).U32(9).Zeros(4);
  const std::uint32_t entries[9][2] = {
      {0x00010023, 0}, {0x000200C8, 0}, {0x000D003B, 0},
      {0x0004007D, 0}, {0x0003007D, 0}, {0x00080050, 0},
      {0x0017004F, 0x01000000}, {0x00140050, 0x01000000}, {0x0015007D, 0x01000000}};
  w.At(L::kEntries);
  for (const auto& entry : entries) w.U32(entry[0]).U32(entry[1]).Zeros(8);
  w.Zeros(448).At(L::kColumnsLength);
  for (std::uint8_t first : {0x03, 0x05, 0x04, 0x07, 0x12})
    w.Record().Tag("dohm").U32(24).U32(80).At(L::kType).U32(52).Zeros(8).At(L::kValue).Raw({first, 0, 0, 0})
        .Raw({0x02, 0, 0, 0}).Zeros(40).Raw({0x01, 0, 0, 0}).Zeros(4).At(L::kValueLength);
  return w.bytes();
}

// A playlist item ("pihm") with its 44-byte data record.
inline DbBytes ExpectedPlaylistItem(std::uint8_t random1, std::uint8_t random2,
                                    std::uint32_t trackId, std::uint32_t position) {
  using Item = trackdb::PlaylistItemLayout;
  using Data = trackdb::ItemDataLayout;
  return ByteWriter()
      .Tag("pihm").U32(76).At(Item::kTotalLength).U32(120).At(Item::kDataRecordCount).U32(1).Zeros(6)
      .At(Item::kRandom1).Raw({random1}).At(Item::kRandom2).Raw({random2}).At(Item::kTrackId).U32(trackId)
      .U32(0xBFA7EAE1).Zeros(44).At(Item::kHeaderLength)
      .Record().Tag("dohm").U32(24).U32(44).At(Data::kType).U32(100).Zeros(8).At(Data::kPosition).U32(position)
      .Zeros(16).At(Data::kSize).bytes();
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
