#pragma once
// One track as it travels from the reader of rows to the database writer: the
// file's path as listed and its row. The figures are signed 32-bit, as the
// database stores them (a bit rate of -1 is stored as FF FF FF FF).
#include <cstddef>
#include <cstdint>
#include <string>

namespace trackdb {

struct TrackRow {
  // A text of a row keeps at most this many bytes of UTF-8, cut before a
  // character: real artists, titles and albums take well under 200; a tag
  // cannot make the database hold megabytes per track.
  static constexpr std::size_t kMaxTextBytes = 4096;

  std::string Path{};    // as listed: the card root's prefix, then the path below it
  std::string Artist{};  // UTF-8, at most kMaxTextBytes each
  std::string Title{};
  std::string Album{};
  std::int32_t Size = 0;        // bytes
  std::int32_t Length = 0;      // seconds
  std::int32_t Bitrate = 0;     // kbit/s
  std::int32_t SampleRate = 0;  // Hz

  bool operator==(const TrackRow&) const = default;
};

}  // namespace trackdb
