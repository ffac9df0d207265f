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

// Layout in track_records.h, above the declaration.
void AppendTrackListHeader(ByteString& out, std::int32_t trackCount) {
  AppendListHeader(out, "tlhm", trackCount);
}

ByteString BuildTrackListHeader(std::int32_t trackCount) {
  ByteString out;
  AppendTrackListHeader(out, trackCount);
  return out;
}

// Layout in track_records.h, above the declaration.
void AppendTrackItem(ByteString& out, std::int32_t totalLength, std::int32_t stringCount,
                     std::int32_t trackId, std::int32_t fileSize, std::int32_t lengthMs,
                     std::int32_t year, std::int32_t bitrate, std::int32_t sampleRate,
                     std::int32_t serial, std::int32_t value144) {
  constexpr auto kStamp = static_cast<std::int32_t>(0xBFA6B7CEu);
  constexpr auto kMarker = static_cast<std::int32_t>(0xA0D816A5u);
  AppendTag(out, "tihm");
  AppendBigEndian32(out, 244);
  AppendBigEndian32(out, totalLength);
  AppendBigEndian32(out, stringCount);
  AppendBigEndian32(out, trackId);  // 16
  AppendBigEndian32(out, 1);
  AppendZeroRun(out, 4);  // 24
  AppendByte(out, 0x00);
  AppendByte(out, 0x01);
  AppendZeroRun(out, 2);
  AppendBigEndian32(out, kStamp);  // 32
  AppendBigEndian32(out, fileSize);
  AppendBigEndian32(out, lengthMs);  // 40
  AppendZeroRun(out, 8);
  AppendBigEndian32(out, year);  // 52
  AppendBigEndian32(out, bitrate);
  AppendHighLow16(out, sampleRate);  // 60
  AppendZeroRun(out, 42);
  AppendBigEndian32(out, kStamp);  // 104
  AppendZeroRun(out, 4);
  AppendBigEndian32(out, kMarker);  // 112
  AppendBigEndian32(out, serial);
  AppendZeroRun(out, 4);  // 120
  AppendBigEndian32(out, 0x0000FFFF);
  AppendZeroRun(out, 16);  // 128
  AppendBigEndian32(out, value144);
  AppendZeroRun(out, 16);  // 148
  AppendBigEndian32(out, 0x02000000);
  AppendBigEndian32(out, kMarker);  // 168
  AppendBigEndian32(out, serial);
  AppendZeroRun(out, 68);  // 176
}

ByteString BuildTrackItem(std::int32_t totalLength, std::int32_t stringCount, std::int32_t trackId,
                          std::int32_t fileSize, std::int32_t lengthMs, std::int32_t year,
                          std::int32_t bitrate, std::int32_t sampleRate, std::int32_t serial,
                          std::int32_t value144) {
  ByteString out;
  AppendTrackItem(out, totalLength, stringCount, trackId, fileSize, lengthMs, year, bitrate,
                  sampleRate, serial, value144);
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

  AppendTrackItem(out, LengthField(244 + strings.size()), stringCount, TrackId(track), fileSize,
                  lengthMs, 2005, bitrate, sampleRate, LengthField(track + kFirstTrackSerial),
                  0x000C0000);
  out.insert(out.end(), strings.begin(), strings.end());
}

ByteString BuildTrackRecords(const TrackLists& lists, std::size_t track, std::size_t drivePrefixLength) {
  ByteString out;
  AppendTrackRecords(out, lists, track, drivePrefixLength);
  return out;
}

}  // namespace trackdb
