#pragma once
// What the row builders share: a new row with its texts cut to the row's cap,
// and the size a track can have.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "trackdb/track_row.h"

namespace app {

using TStringList = std::vector<std::string>;

// The settings of a run that shape its rows.
struct TRowSettings {
  platform::TCodePage CodePage = platform::TCodePage::cpWindows1252;
  bool ReadM4a = false;  // read the tags and the audio track of ".m4a" files
  bool operator==(const TRowSettings&) const = default;
};

// A track's size is a signed 32-bit field of the database: a larger file (a
// film named like a song) cannot be a track.
inline constexpr std::int64_t kLargestTrackSize = std::numeric_limits<std::int32_t>::max();

// The row of `path` with its three texts (UTF-8), each cut to
// TrackRow::kMaxTextBytes; the figures are 0.
trackdb::TrackRow NewRow(std::string path, std::string_view artist, std::string_view title, std::string_view album);

// The same for texts of 8-bit bytes, each read by platform::TextFromBytes (UTF-8
// when valid as a whole, else the code page) before it is cut.
trackdb::TrackRow NewRowOfBytes(std::string path, std::string_view artist, std::string_view title,
                                std::string_view album, platform::TCodePage code_page);

// The UTF-8 text cut to at most `max_bytes` bytes, never inside a character.
std::string_view CutText(std::string_view text, std::size_t max_bytes);

}  // namespace app
