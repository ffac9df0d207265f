#pragma once
// The row of an ".m4a" file read from its content (the --read-m4a run): texts
// from its item list, else its file name; the three audio figures from its
// first audio track.
#include <string>

#include "app/track_lists.h"

namespace platform {
class TFileStream;
}  // namespace platform

namespace app {

// Appends one row to every list. The file is opened once.
//
// A file whose content cannot be read (not MP4, a broken box, no audio track)
// still gets the row every ".m4a" file gets without the option (texts from its
// name, 600 s, its size, bit rate 0, sample rate 0). The result is then the
// warning to show, `warning: "<path>": <reason>; texts from the file name`;
// else it is empty. Errors of the card itself (the file cannot be opened or
// read) are raised.
std::string ReadM4aFileTrackInfo(const std::string& path, TTrackFieldLists& lists);
// The same for a file already opened, or held in memory.
std::string ReadM4aFileTrackInfo(platform::TFileStream& file, TTrackFieldLists& lists);

}  // namespace app
