// Writes the card of the Windows end-to-end run (scripts/windows-card-test.sh):
//   make-windows-card DIR
// Every searched folder holds one entry only, so that the order of the files is
// the same whatever order a system lists a folder in, and the databases of the
// Windows and the Linux program can be compared byte for byte. The texts reach
// beyond every ANSI code page: a UTF-16 tag, names with Cyrillic, Icelandic and
// Japanese letters, and an ID3v1 tag of Windows-1251 bytes.
#include <cstdio>
#include <string>

#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;
using support::TextEncoding;

Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 24); }

Bytes Utf16TaggedSong() {
  support::TagSpec tag;
  tag.major_version = 3;
  tag.frames = support::Concat({support::TextFrame(3, "TPE1", TextEncoding::Utf16, u"Sigur Rós"),
                                support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"Hoppípolla 日本"),
                                support::TextFrame(3, "TALB", TextEncoding::Utf16, u"Takk… Łódź")});
  return support::Concat({support::BuildTag(tag), Audio()});
}

Bytes Windows1251Id3v1Song() {
  support::Id3v1Fields fields;
  fields.Artist = "\xCA\xE8\xED\xEE";                                // "Кино"
  fields.SongName = "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8";  // "Группа крови"
  fields.Album = "\xD1\xB8";                                         // "Сё", a well-formed UTF-8 pair by chance
  return support::Concat({Audio(), support::BuildId3v1Trailer(fields)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-windows-card DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  support::WriteFile(root + "/iTunes/Музыка/Sigur Rós - Hoppípolla.mp3", Utf16TaggedSong());
  support::WriteFile(root + "/mobile/日本/Кино - Группа крови.mp3", Windows1251Id3v1Song());
  support::WriteFile(root + "/Root - Song.mp3", Audio());
  support::WriteFile(root + "/Band - Clip.m4a", Bytes(4321, 7));
  return 0;
}
