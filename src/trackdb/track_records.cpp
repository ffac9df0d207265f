/*
 * Builds the byte records of the tracks: the track list header and, for each track, a 244-byte
 * track item followed by its string data records. Each Build function wraps its Append function
 * around a fresh ByteString. Each Append function grows the buffer with zero bytes, and the
 * matching Write function fills the fields at an offset. AppendTrackRecords works out the size of
 * the item and all its string records first, resizes once, then writes the item and each record in
 * place while moving one offset forward. Track ids and serials both come from the track's index.
 */
#include "trackdb/track_records.h"

#include <cstring>
#include <iterator>
#include <string>


namespace trackdb {

// Index 0 gives the id 92, index 5 gives 97; the size_t sum is turned into the stored 32-bit value
// by LengthField.
std::int32_t TrackId(std::size_t track) { return LengthField(track + kFirstTrackId); }

void AppendTrackListHeader(ByteString& out, std::int32_t trackCount) {
  AppendListHeader(out, ListLayout::kTrackListTag, trackCount);
}

ByteString BuildTrackListHeader(std::int32_t trackCount) {
  ByteString out;
  AppendTrackListHeader(out, trackCount);
  return out;
}

void AppendTrackItem(ByteString& out, const TrackItemFields& fields) {
  const std::size_t start = out.size();
  // The resize fills the 244 bytes with zeros, so every offset that WriteTrackItem leaves alone is
  // zero, as the layout requires.
  out.resize(start + TrackItemLayout::kHeaderLength);
  WriteTrackItem(out, start, fields);
}

void WriteTrackItem(ByteString& out, std::size_t start, const TrackItemFields& fields) {
  using L = TrackItemLayout;
  // The prototype holds the tag, the header length and TrackItemLayout's fixed values; it is built
  // on the first call and shared by all later calls.
  static const RecordPrototype<L::kHeaderLength> kPrototype(L::kTag, L::kHeaderLength, L::kFixed);
  // The serial goes to both 116 and 172. The year and value144 come from the fields, which default
  // to 2005 and 0x000C0000.
  RecordWriter(out, start, kPrototype, L::kHeaderLength)
      .U32(L::kTotalLength, fields.totalLength)
      .U32(L::kStringCount, fields.stringCount)
      .U32(L::kTrackId, fields.trackId)
      .U32(L::kFileSize, fields.fileSize)
      .U32(L::kLengthMs, fields.lengthMs)
      .U32(L::kYear, fields.year)
      .U32(L::kBitrate, fields.bitrate)
      .HighLow16(L::kSampleRate, fields.sampleRate)
      .U32(L::kSerial, fields.serial)
      .U32(L::kValue144, fields.value144)
      .U32(L::kSerialAgain, fields.serial);
}

ByteString BuildTrackItem(const TrackItemFields& fields) {
  ByteString out;
  AppendTrackItem(out, fields);
  return out;
}

void AppendTrackRecords(ByteString& out, const TrackRow& row, std::size_t track, std::size_t drivePrefixLength) {
  // The play length in ms keeps the low 32 bits of the product: a length above
  // 2147483 s wraps rather than failing.
  const auto lengthMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(row.Length) * 1000u);

  // The kind's record is the same for every track: built once and copied.
  static const ByteString kKindRecord = BuildStringRecord(kStringTypeKind, "other");
  // The texts and kTextTypes match index by index, and this order is the order of the records in
  // the output.
  const std::string_view texts[] = {row.Artist, row.Title, row.Album};
  constexpr std::int32_t kTextTypes[] = {kStringTypeArtist, kStringTypeTitle, kStringTypeAlbum};
  std::string convertedPath;
  // convertedPath is declared here so that it lives alongside the returned view until the path
  // record is written.
  const std::string_view path = StoredTrackPathText(row.Path, drivePrefixLength, convertedPath);

  // The item and its string records (an empty text has none) are sized
  // together and written into the zero bytes in place.
  std::size_t size = TrackItemLayout::kHeaderLength + kKindRecord.size();
  // The count starts at 1 for the kind record, which is always present. With an artist, a title,
  // no album and a path, the count is 4 and the size is 244 + kind + (40+a) + (40+t) + (40+p).
  std::int32_t stringCount = 1;
  for (const std::string_view text : texts) {
    if (text.empty()) continue;
    size += StringRecordLayout::kText + text.size();
    ++stringCount;
  }
  if (!path.empty()) {
    size += StringRecordLayout::kText + path.size();
    ++stringCount;
  }
  const std::size_t itemStart = out.size();
  // This one resize covers every later write, which stays inside the computed size.
  out.resize(itemStart + size);

  TrackItemFields fields;
  fields.totalLength = LengthField(size);
  fields.stringCount = stringCount;
  fields.trackId = TrackId(track);
  fields.fileSize = row.Size;
  fields.lengthMs = lengthMs;
  fields.bitrate = row.Bitrate;
  fields.sampleRate = row.SampleRate;
  // Track 0 gets the id 92 and the serial 143.
  fields.serial = LengthField(track + kFirstTrackSerial);
  WriteTrackItem(out, itemStart, fields);
  std::size_t at = itemStart + TrackItemLayout::kHeaderLength;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    // WriteStringRecord returns the number of bytes it wrote, which moves `at` to the start of the
    // next record.
    if (!texts[i].empty()) at += WriteStringRecord(out, at, kTextTypes[i], texts[i]);
  }
  std::memcpy(out.data() + at, kKindRecord.data(), kKindRecord.size());
  at += kKindRecord.size();
  // The path record comes last. The size above counted it as kText plus its bytes, so it fills the
  // buffer to the end.
  if (!path.empty()) WritePathRecord(out, at, path);
}

ByteString BuildTrackRecords(const TrackRow& row, std::size_t track, std::size_t drivePrefixLength) {
  ByteString out;
  AppendTrackRecords(out, row, track, drivePrefixLength);
  return out;
}

}  // namespace trackdb
