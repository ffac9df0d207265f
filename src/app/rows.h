#pragma once
// What the row builders share: a new row with its texts cut to the row's cap,
// the size a track can have, and the rules every row they make follows.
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

// The database keeps a sample rate as a 16-bit whole number of Hz: a reader
// that finds a higher rate gives 0.
inline constexpr std::int32_t kHighestStoredSampleRate = 65535;

// The length in seconds of an ".m4a" row whose content is not read (the file
// name's row); its bit rate and sample rate are 0.
inline constexpr std::int32_t kUnreadM4aLength = 600;

// The row of `path` with its three texts (UTF-8), each cut to
// TrackRow::kMaxTextBytes; the figures are 0.
trackdb::TrackRow NewRow(std::string path, std::string_view artist, std::string_view title, std::string_view album);

// The same for texts of 8-bit bytes, each read by platform::TextFromBytes (UTF-8
// when valid as a whole, else the code page) before it is cut.
trackdb::TrackRow NewRowOfBytes(std::string path, std::string_view artist, std::string_view title,
                                std::string_view album, platform::TCodePage code_page);

// The UTF-8 text cut to at most `max_bytes` bytes, never inside a character.
std::string_view CutText(std::string_view text, std::size_t max_bytes);

// Which reader makes the row of a listed file: an ".mp3" file's is read by the
// MP3 readers, every other listed file is an ".m4a" one.
enum class TRowKind : std::uint8_t { rkMp3, rkM4a };
TRowKind RowKindOf(std::string_view path);

// What the readers can give, stated once: a row that breaks it is none they
// made (a row kept by a faulty or foreign writer, say). `listed_size` is the
// file's size as listed. Null when `row` is one the readers could have made
// for such a file read with `settings`; else what is wrong with it, in words.
// The row's Path is not looked at. A reader that widens what it gives widens
// this too.
const char* BrokenRowRule(const trackdb::TrackRow& row, TRowKind kind, std::int64_t listed_size,
                          const TRowSettings& settings);

}  // namespace app
