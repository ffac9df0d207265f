#pragma once
// The row of an ".mp3" file: texts from its ID3v2 tag, else its ID3v1 trailer,
// else its file name; the four audio figures from the MPEG analysis that the
// ID3v2 reader runs when it opens the file.
#include <string>

#include "app/track_lists.h"

namespace id3 {
class TID3v1;
class TID3v2;
}  // namespace id3

namespace app {

// Appends one row to every list. The two readers are used for every file in
// turn and keep the state the last file left in them.
void ReadMp3TrackInfo(const std::string& path, id3::TID3v2& id3v2, id3::TID3v1& id3v1, TTrackFieldLists& lists);

}  // namespace app
