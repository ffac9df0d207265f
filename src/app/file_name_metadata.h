#pragma once
// Track texts from a file name, and the row of an ".m4a" file, whose content is never read.
#include <cstdint>
#include <string>

#include "app/track_lists.h"

namespace app {

struct TTrackFileName {
  std::string Artist;
  std::string Title;
};

// "Artist - Title.mp3" gives Artist and Title; a name without "-" gives
// "Unknown Artist" and the name without its extension.
TTrackFileName ParseTrackFileName(const std::string& path);

// Appends the row of an ".m4a" file: texts from its name, an empty album, the
// fixed length "600", its size from the directory entry, bit rate and sample rate "0".
void ReadM4aTrackInfo(const std::string& path, TTrackFieldLists& lists);
// The same with the size already known.
void ReadM4aTrackInfo(const std::string& path, std::int64_t size, TTrackFieldLists& lists);

}  // namespace app
