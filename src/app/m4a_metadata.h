#pragma once
// The row of an ".m4a" file read from its content (the --read-m4a run): texts
// from its item list, else its file name; the three audio figures from its
// first audio track.
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "trackdb/track_row.h"

namespace platform {
class TFileStream;
}  // namespace platform

namespace app {

// The row of the file, opened once, or held in memory; its size is at most
// kLargestTrackSize.
//
// A file whose content cannot be read (not MP4, a broken box, no audio track)
// still gets the row every ".m4a" file gets without the option (texts from its
// name, 600 s, its size, bit rate 0, sample rate 0), and `warnings` gets
// `warning: "<path>": <reason>; texts from the file name`. Errors of the card
// itself (the file cannot be opened or read) are raised.
trackdb::TrackRow ReadM4aFileTrackInfo(platform::TFileStream& file, platform::TCodePage code_page,
                                       std::vector<std::string>& warnings);
// The same for a file opened here.
trackdb::TrackRow ReadM4aFileTrackInfo(const std::string& path, platform::TCodePage code_page,
                                       std::vector<std::string>& warnings);

}  // namespace app
