#pragma once
// The row of an ".mp3" file: texts from its ID3v2 tag, else its ID3v1 trailer,
// else its file name; the four audio figures from the MPEG analysis that the
// ID3v2 reader runs when it opens the file.
#include <memory>
#include <string>
#include <vector>

#include "app/track_lists.h"

namespace id3 {
class TID3Controller;
class TID3v1;
class TID3v2;
}  // namespace id3

namespace platform {
class TFileStream;
}  // namespace platform

namespace app {

// Appends one row to every list. The two readers are used for every file in
// turn and keep the state the last file left in them. The file is opened once
// and both readers read it through one stream.
//
// Returns the warnings to show for the file, in order, each a line
// `warning: "<path>": ...`: one for every lead artist, title or album frame
// that could not be read and was passed over (PassedOverFrameWarnings).
// A file whose ID3v2 tag cannot be read (an error of the tag machinery) still
// gets its row: texts from its trailer when usable, else from its name, and
// the figures of the audio after the tag; its one warning is then
// `warning: "<path>": <message>; texts from the ...`.
// Errors of the card itself (the file cannot be opened or read) are raised.
std::vector<std::string> ReadMp3TrackInfo(const std::string& path, id3::TID3v2& id3v2, id3::TID3v1& id3v1,
                                          TTrackFieldLists& lists);
// The same for a file already opened, or held in memory. The readers let go of
// it before this returns.
std::vector<std::string> ReadMp3TrackInfo(const std::shared_ptr<platform::TFileStream>& file,
                                          id3::TID3v2& id3v2, id3::TID3v1& id3v1, TTrackFieldLists& lists);

// The warning lines for the frames of the tag just read that were passed over
// and would have given a text of the row (lead artist, title, album, in either
// form): `warning: "<path>": <frame>: <reason>; frame passed over`.
std::vector<std::string> PassedOverFrameWarnings(const std::string& path, const id3::TID3Controller& id3v2);

}  // namespace app
