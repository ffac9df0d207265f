#pragma once
// The texts a track row may take from an APEv2 tag at the end of an MP3 file:
// the items Artist, Title and Album, as taggers that write no ID3 tag leave them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/stream.h"

namespace id3 {

// 8-bit texts as the item values hold them (UTF-8 as the format has it, or
// whatever bytes a writer put there), each up to its first zero byte; empty for
// an item the tag lacks. The list is read in requests of 8 KB: a value longer
// than one request holds of it is cut there.
struct TApeTexts {
  std::string Artist;
  std::string Title;
  std::string Album;
};

// The texts of the APEv2 tag (version 2000) whose footer ends the file or
// stands just before its ID3v1 trailer; the footer is looked for in the last
// TFileStream::kTailSize bytes, which the file stream keeps. Only text items
// count, their keys compared whole and without regard to ASCII letter case.
// Nothing when there is no such tag or it is damaged (a size that does not fit
// the tag, an item that runs past it); reading the card may raise.
std::optional<TApeTexts> ReadApeTexts(platform::TStream& file);

}  // namespace id3
