// Writes a deterministic memory card of MP3 and M4A files for the sample run and
// the benchmarks:
//   make-sample-card DIR                      a small card showing every kind of file
//   make-sample-card DIR MP3S M4AS [PICTURE-BYTES [PICTURE-EVERY]]
// The MP3 files cycle through ID3v2.2, 2.3 (Latin-1 and UTF-16), 2.4 (UTF-8),
// ID3v1-only and untagged files; every PICTURE-EVERY-th tag (default 10) holds a
// picture of PICTURE-BYTES bytes (default 0: none).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;
using support::TextEncoding;

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A few seconds of 128 kbit/s MPEG-1 Layer III; every third file is VBR with a Xing header.
Bytes Audio(std::size_t index) {
  support::MpegHeaderFields fields;
  Bytes audio;
  if (index % 3 == 1) {
    support::VbrHeaderFields vbr;
    vbr.FrameCount = 40;
    vbr.ByteCount = 40 * 417;
    audio = support::BuildFirstFrame(fields, vbr);
  }
  support::Append(audio, support::BuildFrames(fields, 24));
  return audio;
}

Bytes PictureFrame(int version, std::size_t bytes) {
  Bytes body{0};
  support::Append(body, support::Raw(version == 2 ? "JPG" : std::string("image/jpeg") + '\0'));
  body.push_back(3);  // front cover
  support::Append(body, support::Raw(std::string("Cover") + '\0'));
  for (std::size_t i = 0; i < bytes; ++i) body.push_back(static_cast<std::uint8_t>(i * 7));
  support::FrameSpec frame;
  frame.id = version == 2 ? "PIC" : "APIC";
  frame.body = body;
  return support::BuildFrame(version, frame);
}

Bytes Mp3File(std::size_t index, const std::string& artist, const std::string& title, const std::string& album,
              std::size_t picture_bytes) {
  Bytes file;
  const int kind = static_cast<int>(index % 6);
  if (kind <= 3) {
    support::TagSpec tag;
    TextEncoding encoding = TextEncoding::Latin1;
    const char* ids[3] = {"TPE1", "TIT2", "TALB"};
    if (kind == 0) tag.major_version = 2, ids[0] = "TP1", ids[1] = "TT2", ids[2] = "TAL";
    if (kind == 2) encoding = TextEncoding::Utf16;
    if (kind == 3) tag.major_version = 4, encoding = TextEncoding::Utf8;
    support::Append(tag.frames, support::TextFrame(tag.major_version, ids[0], encoding, Wide(artist)));
    support::Append(tag.frames, support::TextFrame(tag.major_version, ids[1], encoding, Wide(title)));
    support::Append(tag.frames, support::TextFrame(tag.major_version, ids[2], encoding, Wide(album)));
    if (picture_bytes > 0) support::Append(tag.frames, PictureFrame(tag.major_version, picture_bytes));
    tag.padding = 256;
    file = support::BuildTag(tag);
  }
  support::Append(file, Audio(index));
  if (kind == 4) {
    support::Id3v1Fields trailer;
    trailer.Artist = artist;
    trailer.SongName = title;
    trailer.Album = album;
    trailer.AlbumTrack = static_cast<std::uint8_t>(index % 20 + 1);
    support::Append(file, support::BuildId3v1Trailer(trailer));
  }
  return file;
}

std::string Folder(const std::string& root, std::size_t index) {
  switch (index % 3) {
    case 0: return root + "/iTunes/Music/Artist " + std::to_string(index / 60);
    case 1: return root + "/mobile";
    default: return index % 30 == 2 ? root : root + "/mobile/Album " + std::to_string(index / 90);
  }
}

void WriteCard(const std::string& root, std::size_t mp3s, std::size_t m4as, std::size_t picture_bytes,
               std::size_t picture_every) {
  for (std::size_t i = 0; i < mp3s; ++i) {
    const std::string artist = "Artist " + std::to_string(i % 97);
    const std::string title = "Song " + std::to_string(i);
    const std::size_t picture = picture_every > 0 && i % picture_every == 0 ? picture_bytes : 0;
    support::WriteFile(Folder(root, i) + "/" + artist + " - " + title + ".mp3",
                       Mp3File(i, artist, title, "Album " + std::to_string(i / 12), picture));
  }
  for (std::size_t i = 0; i < m4as; ++i) {
    const std::string folder = i % 5 == 0 ? root : root + "/mobile/m4a";
    support::WriteFile(folder + "/Band " + std::to_string(i % 13) + " - Track " + std::to_string(i) + ".m4a",
                       Bytes(1000 + 37 * i, static_cast<std::uint8_t>(i)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && (argc < 4 || argc > 6)) {
    std::fprintf(stderr, "usage: make-sample-card DIR [MP3S M4AS [PICTURE-BYTES [PICTURE-EVERY]]]\n");
    return 2;
  }
  const std::string root = argv[1];
  if (argc == 2) {
    WriteCard(root, 6, 3, 0, 0);
  } else {
    WriteCard(root, std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
              argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0, argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 10);
  }
  return 0;
}
