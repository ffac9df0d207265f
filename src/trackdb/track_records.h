#pragma once
// The records of the tracks: the track list record that heads them, and per
// track one track item record followed by its string data records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trackdb/record_encoding.h"

namespace trackdb {

// The found file list and the seven track field lists: row i of every list
// belongs to entry i of FileList. Numbers are plain decimal texts.
struct TrackLists {
  const std::vector<std::string>& FileList;
  const std::vector<std::string>& ArtistList;
  const std::vector<std::string>& TitleList;
  const std::vector<std::string>& AlbumList;
  const std::vector<std::string>& BitrateList;
  const std::vector<std::string>& SizeList;
  const std::vector<std::string>& LengthList;
  const std::vector<std::string>& SampleRateList;
};

// The field numbers TrackField understands, with where each field ends up.
enum class TrackFieldNumber : int {
  Artist = 0,      // string data record of type 4
  Title = 1,       // string data record of type 1
  Album = 2,       // string data record of type 3
  Kind = 3,        // the fixed text "other", string data record of type 5
  Length = 4,      // play length in seconds, offset 40 of the track item (in ms)
  Size = 5,        // file size in bytes, offset 36
  Path = 6,        // the file's full path, string data record of type 2
  Bitrate = 7,     // bit rate in kbit/s, offset 56
  SampleRate = 8,  // sample rate in Hz, offsets 60 and 61
};

// One field of track `track`. Raises platform::Exception
// "List index out of bounds (<track>)" when the field's list has no such row.
const std::string& TrackField(const TrackLists& lists, std::size_t track, TrackFieldNumber field);

// Track i has the id i + 92; the track item also stores i + 143.
inline constexpr std::int32_t kFirstTrackId = 92;
inline constexpr std::int32_t kFirstTrackSerial = 143;
std::int32_t TrackId(std::size_t track);

// Track list record, 92 bytes, no body: ListLayout with the tag "tlhm" and
// the number of track items that follow.
ByteString BuildTrackListHeader(std::int32_t trackCount);
void AppendTrackListHeader(ByteString& out, std::int32_t trackCount);

// The values of a track item's fields that are not fixed (TrackItemLayout).
struct TrackItemFields {
  std::int32_t totalLength = 0;  // 244 plus the bytes of the string data records
  std::int32_t stringCount = 0;  // string data records that follow
  std::int32_t trackId = 0;      // i + 92
  std::int32_t fileSize = 0;     // bytes
  std::int32_t lengthMs = 0;     // play length in milliseconds
  std::int32_t year = TrackItemLayout::kUsualYear;
  std::int32_t bitrate = 0;      // kbit/s
  std::int32_t sampleRate = 0;   // Hz, stored through EncodeHighLow16
  std::int32_t serial = 0;       // i + 143, at two offsets
  std::int32_t value144 = TrackItemLayout::kUsualValue144;
};

// Track item record, 244 bytes (TrackItemLayout); its string data records follow it.
ByteString BuildTrackItem(const TrackItemFields& fields);
void AppendTrackItem(ByteString& out, const TrackItemFields& fields);

// The records of track `track`: its track item followed by the string data
// records of artist (type 4), title (1), album (3), "other" (5) and path (2),
// each left out when its text is empty. The path is stored without its first
// `drivePrefixLength` characters. A numeric field that is not a decimal
// 32-bit integer raises platform::EConvertError; the fields are converted in
// the order length, size, bit rate, sample rate.
ByteString BuildTrackRecords(const TrackLists& lists, std::size_t track,
                             std::size_t drivePrefixLength = kDefaultDrivePrefixLength);
void AppendTrackRecords(ByteString& out, const TrackLists& lists, std::size_t track,
                        std::size_t drivePrefixLength = kDefaultDrivePrefixLength);

}  // namespace trackdb
