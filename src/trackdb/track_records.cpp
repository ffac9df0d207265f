#include "trackdb/track_records.h"

#include <string>


namespace trackdb {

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
  using L = TrackItemLayout;
  RecordWriter(out, L::kTag, L::kHeaderLength)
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
      .U32(L::kSerialAgain, fields.serial)
      .Fixed(L::kFixed);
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

  struct StringField {
    const std::string* text;
    std::int32_t type;
  };
  static const std::string kKindText = "other";
  const StringField stringFields[] = {
      {&row.Artist, kStringTypeArtist}, {&row.Title, kStringTypeTitle}, {&row.Album, kStringTypeAlbum},
      {&kKindText, kStringTypeKind},    {&row.Path, kStringTypePath},
  };
  // The item goes first with its total length and string count at 0; both
  // are patched once its string records follow it.
  const std::size_t itemStart = out.size();
  TrackItemFields fields;
  fields.trackId = TrackId(track);
  fields.fileSize = row.Size;
  fields.lengthMs = lengthMs;
  fields.bitrate = row.Bitrate;
  fields.sampleRate = row.SampleRate;
  fields.serial = LengthField(track + kFirstTrackSerial);
  AppendTrackItem(out, fields);
  std::int32_t stringCount = 0;
  for (const StringField& entry : stringFields) {
    if (entry.text->empty()) continue;
    AppendStringRecord(out, entry.type, *entry.text, drivePrefixLength);
    ++stringCount;
  }
  PatchBigEndian32(out, itemStart + TrackItemLayout::kTotalLength, LengthField(out.size() - itemStart));
  PatchBigEndian32(out, itemStart + TrackItemLayout::kStringCount, stringCount);
}

ByteString BuildTrackRecords(const TrackRow& row, std::size_t track, std::size_t drivePrefixLength) {
  ByteString out;
  AppendTrackRecords(out, row, track, drivePrefixLength);
  return out;
}

}  // namespace trackdb
