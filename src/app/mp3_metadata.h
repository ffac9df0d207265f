#pragma once
// The row of an ".mp3" file: texts from its ID3v2 tag, else its ID3v1 trailer,
// else an APEv2 tag at its end, else its file name; the four audio figures from
// the MPEG analysis that the ID3v2 reader runs when it opens the file.
#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "trackdb/track_row.h"

namespace id3 {
class TID3Controller;
class TID3v1;
class TID3v2;
}  // namespace id3

namespace platform {
class TFileStream;
}  // namespace platform

namespace app {

// The row of the file, opened once (or held in memory) and read by both
// readers through one stream; its size is at most kLargestTrackSize. The two
// readers are used for every file in turn and keep the state the last file
// left in them; they let go of the file before this returns. Texts stored as
// 8-bit bytes that are not UTF-8 are read in `code_page`.
//
// A lead artist, title or album frame that could not be read is passed over,
// and `warnings` gets a line for it (AddPassedOverFrameWarnings). A tag that
// declares more bytes than the file holds gives the texts of the frames the
// file holds whole, with `warning: "<path>": the tag runs past the end of the
// file; texts from its whole frames` (or from the source that gave them). A
// file whose ID3v2 tag cannot be read at all (an error of the tag machinery)
// still gets its row: texts from the other sources, and the figures of the
// audio after the tag; `warnings` then gets `warning: "<path>": <message>;
// texts from the ...`. Errors of the card itself (the file cannot be opened or
// read) are raised.
trackdb::TrackRow ReadMp3TrackInfo(const std::shared_ptr<platform::TFileStream>& file, id3::TID3v2& id3v2,
                                   id3::TID3v1& id3v1, platform::TCodePage code_page,
                                   std::vector<std::string>& warnings);
// The same for a file opened here.
trackdb::TrackRow ReadMp3TrackInfo(const std::string& path, id3::TID3v2& id3v2, id3::TID3v1& id3v1,
                                   platform::TCodePage code_page, std::vector<std::string>& warnings);

// Adds a line for each frame of the tag just read that was passed over and
// would have given a text of the row (lead artist, title, album, in either
// form): `warning: "<path>": <frame>: <reason>; frame passed over`.
void AddPassedOverFrameWarnings(const std::string& path, const id3::TID3Controller& id3v2,
                                std::vector<std::string>& warnings);

}  // namespace app
