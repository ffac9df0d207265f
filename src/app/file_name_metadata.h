#pragma once
// Track texts from a file name, and the row of an ".m4a" file, whose content is never read.
#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "trackdb/track_row.h"

namespace app {

struct TTrackFileName {
  std::string Artist;
  std::string Title;
};

// "Artist - Title.mp3" gives Artist and Title; a name without "-" gives
// "Unknown Artist" and the name without its extension. A name that is not
// valid UTF-8 is read in `code_page`.
TTrackFileName ParseTrackFileName(const std::string& path, platform::TCodePage code_page);

// The row of an ".m4a" file of `size` bytes (at most kLargestTrackSize): texts
// from its name, an empty album, the fixed length 600 s, bit rate and sample rate 0.
trackdb::TrackRow ReadM4aTrackInfo(const std::string& path, std::int64_t size, platform::TCodePage code_page);

}  // namespace app
