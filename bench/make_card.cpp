// Writes a deterministic memory card of MP3 and M4A files for the sample run and
// the benchmarks:
//   make-sample-card DIR                      a small card showing every kind of file
//   make-sample-card DIR MP3S M4AS [PICTURE-BYTES [PICTURE-EVERY]]
//   make-sample-card DIR --realistic COUNT [FIRST]
// The MP3 files cycle through ID3v2.2, 2.3 (Latin-1 and UTF-16), 2.4 (UTF-8),
// ID3v1-only and untagged files; every PICTURE-EVERY-th tag (default 10) holds a
// picture of PICTURE-BYTES bytes (default 0: none).
// --realistic writes COUNT songs numbered from FIRST (default 0) of 3 to 6 MB
// each, as an encoder leaves them: in turn LAME CBR (an "Info" header), LAME
// VBR (a "Xing" header, frames of several bit rates), an old CBR file without
// either, an ID3v1-only file, and a LAME CBR file whose tag holds a 120 KB cover.
#include <algorithm>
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

// The LAME header of an encoder's first frame: "Info" for CBR, "Xing" for VBR,
// the encoder's name after the counts as LAME writes it.
Bytes LameFirstFrame(const support::MpegHeaderFields& fields, bool vbr, std::uint32_t frames, std::uint32_t bytes) {
  support::VbrHeaderFields header;
  header.Tag = vbr ? "Xing" : "Info";
  header.FrameCount = frames;
  header.ByteCount = bytes;
  Bytes frame = support::BuildFirstFrame(fields, header);
  const std::size_t encoder = support::VbrHeaderOffsetFor(fields.VersionCode, fields.ChannelMode) + 16 + 100 + 4;
  const Bytes name = support::Raw("LAME3.100");
  if (frame.size() >= encoder + name.size()) std::copy(name.begin(), name.end(), frame.begin() + encoder);
  return frame;
}

// A song of 3 to 6 MB, as described at the top.
Bytes RealisticMp3(std::size_t index) {
  const std::string artist = "Artist " + std::to_string(index % 41);
  const std::string title = "Song number " + std::to_string(index);
  const std::string album = "Album " + std::to_string(index / 11);
  const int kind = static_cast<int>(index % 5);
  const std::size_t target = 3'000'000 + (index * 2'654'435'761u) % 3'000'000;
  Bytes file;
  if (kind != 3) {
    support::TagSpec tag;
    tag.major_version = 3;
    const auto text = [&](const char* id, const std::string& value) {
      support::Append(tag.frames, support::TextFrame(3, id, TextEncoding::Latin1, Wide(value)));
    };
    text("TIT2", title);
    text("TPE1", artist);
    text("TALB", album);
    text("TRCK", std::to_string(index % 12 + 1) + "/12");
    text("TYER", std::to_string(1970 + index % 50));
    text("TCON", "Rock");
    if (kind != 2) text("TSSE", "LAME 64bits version 3.100 (http://lame.sf.net)");
    support::FrameSpec comment;
    comment.id = "COMM";
    comment.body = support::Concat({Bytes{0}, support::Raw("eng"), Bytes{0}, support::Raw("Ripped from CD")});
    support::Append(tag.frames, support::BuildFrame(3, comment));
    if (kind == 4) support::Append(tag.frames, PictureFrame(3, 120 * 1024));
    tag.padding = kind == 2 ? 512 : 1024;
    file = support::BuildTag(tag);
  }
  support::MpegHeaderFields fields;
  fields.ChannelMode = 1;
  if (kind == 0 || kind == 4) fields.BitrateIndex = 11;  // 192 kbit/s
  if (kind == 2) fields.BitrateIndex = 10;               // 160 kbit/s
  const std::size_t audio_bytes = target > file.size() + 128 ? target - file.size() - 128 : 1;
  if (kind == 1) {
    // VBR: runs of 128, 192 and 256 kbit/s frames.
    Bytes frames;
    std::uint32_t count = 0;
    for (std::uint8_t run = 0; frames.size() < audio_bytes; ++run) {
      support::MpegHeaderFields run_fields = fields;
      run_fields.BitrateIndex = static_cast<std::uint8_t>(9 + (run % 3) * 2);
      support::Append(frames, support::BuildFrames(run_fields, 200));
      count += 200;
    }
    support::Append(file, LameFirstFrame(fields, true, count, static_cast<std::uint32_t>(frames.size())));
    support::Append(file, frames);
  } else {
    const std::size_t count = audio_bytes / support::MpegFrameSize(fields) + 1;
    if (kind != 2 && kind != 3)
      support::Append(file, LameFirstFrame(fields, false, static_cast<std::uint32_t>(count),
                                           static_cast<std::uint32_t>(count * support::MpegFrameSize(fields))));
    support::Append(file, support::BuildFrames(fields, count));
  }
  if (kind == 3) {
    support::Id3v1Fields trailer;
    trailer.Artist = artist;
    trailer.SongName = title;
    trailer.Album = album;
    trailer.AlbumTrack = static_cast<std::uint8_t>(index % 12 + 1);
    support::Append(file, support::BuildId3v1Trailer(trailer));
  }
  return file;
}

void WriteRealisticCard(const std::string& root, std::size_t count, std::size_t first) {
  for (std::size_t i = first; i < first + count; ++i)
    support::WriteFile(root + "/iTunes/Music/Artist " + std::to_string(i % 41) + "/Song number " +
                           std::to_string(i) + ".mp3",
                       RealisticMp3(i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && (argc < 4 || argc > 6)) {
    std::fprintf(stderr, "usage: make-sample-card DIR [MP3S M4AS [PICTURE-BYTES [PICTURE-EVERY]]]\n"
                 "       make-sample-card DIR --realistic COUNT [FIRST]\n");
    return 2;
  }
  const std::string root = argv[1];
  if (argc >= 4 && argc <= 5 && std::string(argv[2]) == "--realistic") {
    WriteRealisticCard(root, std::strtoul(argv[3], nullptr, 10), argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0);
    return 0;
  }
  if (argc == 2) {
    WriteCard(root, 6, 3, 0, 0);
  } else {
    WriteCard(root, std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
              argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0, argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 10);
  }
  return 0;
}
