#include "trackdb/track_records.h"

#include <string>

#include "platform/exceptions.h"
#include "platform/str_to_int.h"

namespace trackdb {

namespace {

const std::string& Row(const std::vector<std::string>& list, std::size_t track) {
  if (track >= list.size())
    throw platform::Exception("List index out of bounds (" + std::to_string(track) + ")");
  return list[track];
}

}  // namespace

const std::string& TrackField(const TrackLists& lists, std::size_t track, TrackFieldNumber field) {
  static const std::string kKindText = "other";
  switch (field) {
    case TrackFieldNumber::Artist: return Row(lists.ArtistList, track);
    case TrackFieldNumber::Title: return Row(lists.TitleList, track);
    case TrackFieldNumber::Album: return Row(lists.AlbumList, track);
    case TrackFieldNumber::Kind: return kKindText;
    case TrackFieldNumber::Length: return Row(lists.LengthList, track);
    case TrackFieldNumber::Size: return Row(lists.SizeList, track);
    case TrackFieldNumber::Path: return Row(lists.FileList, track);
    case TrackFieldNumber::Bitrate: return Row(lists.BitrateList, track);
    case TrackFieldNumber::SampleRate: return Row(lists.SampleRateList, track);
  }
  throw platform::EProgrammingError("Unknown track field number");
}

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

void AppendTrackRecords(ByteString& out, const TrackLists& lists, std::size_t track,
                        std::size_t drivePrefixLength) {
  // The play length in ms keeps the low 32 bits of the product: a length above
  // 2147483 s wraps rather than failing.
  const std::uint32_t seconds =
      static_cast<std::uint32_t>(platform::StrToInt(TrackField(lists, track, TrackFieldNumber::Length)));
  const auto lengthMs = static_cast<std::int32_t>(seconds * 1000u);

  struct StringField {
    TrackFieldNumber field;
    std::int32_t type;
  };
  static constexpr StringField kStringFields[] = {
      {TrackFieldNumber::Artist, kStringTypeArtist}, {TrackFieldNumber::Title, kStringTypeTitle},
      {TrackFieldNumber::Album, kStringTypeAlbum},   {TrackFieldNumber::Kind, kStringTypeKind},
      {TrackFieldNumber::Path, kStringTypePath},
  };
  ByteString strings;
  strings.reserve(512);
  std::int32_t stringCount = 0;
  for (const StringField& entry : kStringFields) {
    const std::string& text = TrackField(lists, track, entry.field);
    if (text.empty()) continue;
    AppendStringRecord(strings, entry.type, text, drivePrefixLength);
    ++stringCount;
  }

  const std::int32_t fileSize = platform::StrToInt(TrackField(lists, track, TrackFieldNumber::Size));
  const std::int32_t bitrate = platform::StrToInt(TrackField(lists, track, TrackFieldNumber::Bitrate));
  const std::int32_t sampleRate =
      platform::StrToInt(TrackField(lists, track, TrackFieldNumber::SampleRate));

  TrackItemFields fields;
  fields.totalLength = LengthField(TrackItemLayout::kHeaderLength + strings.size());
  fields.stringCount = stringCount;
  fields.trackId = TrackId(track);
  fields.fileSize = fileSize;
  fields.lengthMs = lengthMs;
  fields.bitrate = bitrate;
  fields.sampleRate = sampleRate;
  fields.serial = LengthField(track + kFirstTrackSerial);
  AppendTrackItem(out, fields);
  out.insert(out.end(), strings.begin(), strings.end());
}

ByteString BuildTrackRecords(const TrackLists& lists, std::size_t track, std::size_t drivePrefixLength) {
  ByteString out;
  AppendTrackRecords(out, lists, track, drivePrefixLength);
  return out;
}

}  // namespace trackdb
