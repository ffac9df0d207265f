#pragma once
// The row of an ".mp3" file.
#include <string>

#include "app/track_lists.h"

namespace app {

// PLACEHOLDER until the MP3 reader lands: appends the file-name texts and the
// figures "0", so that rows stay aligned with the file list. The MP3 reader
// (ID3v2 tag, else ID3v1 trailer, else file name; figures from the first MPEG
// frame) replaces this function.
void ReadMp3TrackInfo(const std::string& path, TTrackFieldLists& lists);

}  // namespace app
