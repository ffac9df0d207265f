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

// Track list record, 92 bytes, no body:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "tlhm"
//   4       4     header length, 92
//   8       4     number of track items that follow
//   12      80    zero bytes
ByteString BuildTrackListHeader(std::int32_t trackCount);
void AppendTrackListHeader(ByteString& out, std::int32_t trackCount);

// Track item record, 244 bytes, followed by its string data records:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "tihm"
//   4       4     header length, 244
//   8       4     total length: 244 plus the bytes of the string data records
//   12      4     number of string data records that follow (2 to 5)
//   16      4     track id, i + 92
//   20      4     1
//   24      4     zero bytes
//   28      1     00
//   29      1     01
//   30      2     zero bytes
//   32      4     0xBFA6B7CE
//   36      4     file size in bytes
//   40      4     play length in milliseconds
//   44      8     zero bytes
//   52      4     `year` (the assembly passes 2005)
//   56      4     bit rate in kbit/s
//   60      2     sample rate in Hz, through EncodeHighLow16
//   62      42    zero bytes
//   104     4     0xBFA6B7CE
//   108     4     zero bytes
//   112     4     0xA0D816A5
//   116     4     `serial` (i + 143)
//   120     4     zero bytes
//   124     4     0x0000FFFF
//   128     16    zero bytes
//   144     4     `value144` (the assembly passes 0x000C0000)
//   148     16    zero bytes
//   164     4     0x02000000: the bytes 02 00 00 00
//   168     4     0xA0D816A5
//   172     4     `serial` (i + 143)
//   176     68    zero bytes
ByteString BuildTrackItem(std::int32_t totalLength, std::int32_t stringCount, std::int32_t trackId,
                          std::int32_t fileSize, std::int32_t lengthMs, std::int32_t year,
                          std::int32_t bitrate, std::int32_t sampleRate, std::int32_t serial,
                          std::int32_t value144);
void AppendTrackItem(ByteString& out, std::int32_t totalLength, std::int32_t stringCount,
                     std::int32_t trackId, std::int32_t fileSize, std::int32_t lengthMs,
                     std::int32_t year, std::int32_t bitrate, std::int32_t sampleRate,
                     std::int32_t serial, std::int32_t value144);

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
