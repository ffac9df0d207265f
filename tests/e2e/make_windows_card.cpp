// Writes the card of the Windows end-to-end run (scripts/windows-card-test.sh):
//   make-windows-card DIR
//   make-windows-card --m4a DIR
//   make-windows-card --song FILE
// Every searched folder holds one entry only, so that the order of the files is
// the same whatever order a system lists a folder in, and the databases of the
// Windows and the Linux program can be compared byte for byte. The texts reach
// beyond every ANSI code page: a UTF-16 tag, names with Cyrillic, Icelandic and
// Japanese letters, and an ID3v1 tag of Windows-1251 bytes.
// With --m4a, DIR gets one card a folder (DIR/dash, DIR/amr, ...), each holding
// one .m4a file for a run with --read-m4a: a streaming download, AMR narrow and
// wide band, protected AAC, and a title of Windows-1252 bytes in a UTF-8 item.
// With --song, FILE gets the card's song with the UTF-16 tag alone (the script
// moves it to where a path of this tool could not reach).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/mp4_builder.h"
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

// The .m4a cards: a folder name and the file's bytes.
std::vector<std::pair<std::string, Bytes>> M4aCards() {
  using namespace support;
  std::vector<std::pair<std::string, Bytes>> cards;

  M4aTrackLayout stream;  // the media header gives the whole 2 s the fragments hold
  stream.timescale = 1000;
  stream.duration = 2000;
  stream.sample_table = Stsz(0, 0);
  M4aLayout download;
  download.tracks = {Trak(stream)};
  download.mvex = Mp4Box("mvex", Trex(1, 1000, 5000));
  download.after = {Moof({Traf({Tfhd(1), Trun(0, 2)})}), Mp4Box("mdat", Bytes(10000, 3))};
  cards.emplace_back("dash", BuildM4a(download));

  for (const char* kind : {"samr", "sawb"}) {
    M4aTrackLayout amr;
    amr.sample_entry = AmrEntry(kind);
    amr.timescale = 50;
    amr.duration = 500;
    M4aLayout phone;
    phone.tracks = {Trak(amr)};
    cards.emplace_back(kind, BuildM4a(phone));
  }

  M4aTrackLayout protected_track;
  protected_track.sample_entry = EncaEntry(Esds(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}})));
  protected_track.timescale = 10000000;
  protected_track.duration = 100000000;
  M4aLayout store;
  store.tracks = {Trak(protected_track)};
  store.udta = TextItems("Store", "Bought", "");
  cards.emplace_back("enca", BuildM4a(store));

  M4aLayout old_tagger;
  old_tagger.udta = UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("Band"))}), IlstItem("\xA9nam", {DataAtom(1, Bytes{'M', 0xD8})})});
  cards.emplace_back("8-bit", BuildM4a(old_tagger));
  return cards;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--m4a") {
    for (const auto& [name, bytes] : M4aCards())
      support::WriteFile(std::string(argv[2]) + "/" + name + "/mobile/Test - " + name + ".m4a", bytes);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--song") {
    support::WriteFile(argv[2], Utf16TaggedSong());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-windows-card [--m4a] DIR | --song FILE\n");
    return 2;
  }
  const std::string root = argv[1];
  support::WriteFile(root + "/iTunes/Музыка/Sigur Rós - Hoppípolla.mp3", Utf16TaggedSong());
  support::WriteFile(root + "/mobile/日本/Кино - Группа крови.mp3", Windows1251Id3v1Song());
  support::WriteFile(root + "/Root - Song.mp3", Audio());
  support::WriteFile(root + "/Band - Clip.m4a", Bytes(4321, 7));
  return 0;
}
