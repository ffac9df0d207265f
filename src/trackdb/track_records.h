#pragma once
// The records of the tracks: the track list record that heads them, and per
// track one track item record followed by its string data records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trackdb/record_encoding.h"
#include "trackdb/track_row.h"

namespace trackdb {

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
// The same written into 244 zero bytes of `out` at `start`.
void WriteTrackItem(ByteString& out, std::size_t start, const TrackItemFields& fields);

// The records of the track at index `track` of the database: its track item
// followed by the string data records of artist (type 4), title (1), album (3),
// "other" (5) and path (2), each left out when its text is empty. The path is
// stored without its first `drivePrefixLength` characters.
ByteString BuildTrackRecords(const TrackRow& row, std::size_t track,
                             std::size_t drivePrefixLength = kDefaultDrivePrefixLength);
void AppendTrackRecords(ByteString& out, const TrackRow& row, std::size_t track,
                        std::size_t drivePrefixLength = kDefaultDrivePrefixLength);

}  // namespace trackdb
