// A run on a card of MP3 files of every kind, checked byte for byte.
#include <gtest/gtest.h>

#include <map>

#include "app/driver.h"
#include "support/card_builder.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "platform/code_page.h"
#include "trackdb/database.h"
#include "trackdb/database_reader.h"
#include "trackdb/playlist_records.h"
#include "support/track_rows.h"

namespace {

using support::Bytes;
using support::TextEncoding;

using Row = support::TrackRow;
// Stands for the size of the file the row is added with.
constexpr std::int64_t kFileSize = -1;

Bytes TagOf(int version, const char* artist_id, const char* title_id, const char* album_id, TextEncoding encoding) {
  support::TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  tag.frames = support::Concat({support::TextFrame(version, artist_id, encoding, u"Art\u00e9"),
                                support::TextFrame(version, title_id, encoding, u"Title " + std::u16string(1, u'0' + version)),
                                support::TextFrame(version, album_id, encoding, u"Album")});
  tag.padding = 64;
  return support::BuildTag(tag);
}

TEST(Mp3CardTest, ReadsEveryKindOfFileIntoTheDatabase) {
  support::TempCard card;
  const support::MpegHeaderFields cbr;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
  // 1200 frames of 417 bytes = 500400 bytes: 31.275 s, so 31.
  const Bytes audio = support::BuildFrames(cbr, 1200);
  std::map<std::string, Row> expected;

  // Version 2.2, ISO-8859-1: the byte E9 stays as it is and reaches the database as its UTF-8 form.
  Bytes v22 = TagOf(2, "TP1", "TT2", "TAL", TextEncoding::Latin1);
  const std::size_t v22_tag = v22.size();
  support::Append(v22, audio);
  card.AddFile("iTunes/Music/v22.mp3", v22);
  expected[card.Path("iTunes/Music/v22.mp3")] = {"Art\xC3\xA9", "Title 2", "Album", 31, std::int64_t(v22_tag + audio.size()), 128, 44100};

  // Version 2.3, UTF-16 with byte-order marks.
  Bytes v23 = TagOf(3, "TPE1", "TIT2", "TALB", TextEncoding::Utf16);
  support::Append(v23, audio);
  card.AddFile("iTunes/v23.mp3", v23);
  expected[card.Path("iTunes/v23.mp3")] = {"Art\xC3\xA9", "Title 3", "Album", 31, std::int64_t(v23.size()), 128, 44100};

  // Version 2.4, UTF-8, with a Xing header: 10000 frames of 5000000 bytes give
  // 153 kbit/s (153.125) and 261 s (261.22).
  Bytes v24 = TagOf(4, "TPE1", "TIT2", "TALB", TextEncoding::Utf8);
  support::VbrHeaderFields xing;
  xing.FrameCount = 10000;
  xing.ByteCount = 5000000;
  support::Append(v24, support::BuildFirstFrame(cbr, xing));
  support::Append(v24, support::BuildFrames(cbr, 10));
  card.AddFile("mobile/v24.mp3", v24);
  expected[card.Path("mobile/v24.mp3")] = {"Art\xC3\xA9", "Title 4", "Album", 261, std::int64_t(v24.size()), 153, 44100};

  // An ID3v1 trailer only: the audio ends 128 bytes before the file.
  support::Id3v1Fields fields;
  fields.Artist = "Old";
  fields.SongName = "Timer";
  fields.Album = "Past";
  Bytes v1 = audio;
  support::Append(v1, support::BuildId3v1Trailer(fields));
  card.AddFile("mobile/old.mp3", v1);
  expected[card.Path("mobile/old.mp3")] = {"Old", "Timer", "Past", 31, std::int64_t(v1.size()), 128, 44100};

  // No tag at all: the name gives the texts.
  card.AddFile("Plain - Song.mp3", audio);
  expected[card.Path("Plain - Song.mp3")] = {"Plain", "Song", "", 31, std::int64_t(audio.size()), 128, 44100};

  card.AddFile("Band - Clip.m4a", Bytes(777, 0));
  expected[card.Path("Band - Clip.m4a")] = {"Band", "Clip", "", 600, 777, 0, 0};

  // The ISO-8859-1 bytes of version 2.2 are read in Windows-1252 whatever the
  // system's code page (the Windows tests run under 1251 too).
  const auto result = support::RunProgram(support::ProgramPath(), {"--codepage", "1252", card.Root()});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  const auto lines = support::TranscriptLines(result.Output);
  ASSERT_EQ(lines.size(), 4 + expected.size() + 5);
  EXPECT_EQ(lines[0], app::kBanner);
  EXPECT_EQ(lines[3], "Files found:");
  EXPECT_EQ(lines[lines.size() - 3], "Complete! Total: 6 files.");

  // Within one folder the system's order is kept, so the rows follow the listing.
  std::vector<std::string> files(lines.begin() + 4, lines.begin() + 4 + static_cast<long>(expected.size()));
  EXPECT_EQ(files[0].find(card.Path("iTunes/")), 0u);
  EXPECT_EQ(files[4], card.Path("Plain - Song.mp3"));  // root MP3s come before root M4As
  EXPECT_EQ(files[5], card.Path("Band - Clip.m4a"));
  const Bytes database = support::DatabaseOfRows(card, files, expected);
  EXPECT_EQ(card.Database(), database);

  // The inspector reads the tracks back as they were gathered.
  const trackdb::DatabaseContents contents = trackdb::ReadDatabase(card.Database());
  ASSERT_EQ(contents.tracks.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Row& row = expected[files[i]];
    const trackdb::TrackInfo& track = contents.tracks[i];
    EXPECT_EQ(track.title, row.title) << files[i];
    EXPECT_EQ(track.artist, row.artist) << files[i];
    EXPECT_EQ(track.LengthSeconds(), row.length) << files[i];
    EXPECT_EQ(track.size, row.size) << files[i];
    EXPECT_EQ(track.bitrate, row.bitrate) << files[i];
    EXPECT_EQ(track.sampleRate, row.sample_rate) << files[i];
  }
}

TEST(Mp3CardTest, FilesWhoseTagCannotBeReadGetTheirRowsAndAWarningEach) {
  support::TempCard card;
  const support::MpegHeaderFields cbr;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
  const Bytes audio = support::BuildFrames(cbr, 1200);  // 31 s
  support::Id3v1Fields fields;
  fields.Artist = "Old";
  fields.SongName = "Timer";
  fields.Album = "Past";
  const Bytes trailer = support::BuildId3v1Trailer(fields);
  auto padded_trailer = [](std::string artist, std::string title, std::string album) {
    support::Id3v1Fields padded;
    padded.Artist = std::move(artist);
    padded.SongName = std::move(title);
    padded.Album = std::move(album);
    padded.Padding = ' ';
    return support::BuildId3v1Trailer(padded);
  };
  std::map<std::string, Row> expected;
  std::map<std::string, std::string> warnings;
  auto add = [&](const std::string& name, const Bytes& bytes, Row row, const std::string& warning = "") {
    card.AddFile(name, bytes);
    if (row.size == kFileSize) row.size = std::int64_t(bytes.size());
    expected[card.Path(name)] = row;
    if (!warning.empty()) warnings[card.Path(name)] = "warning: \"" + card.Path(name) + "\": " + warning;
  };

  // Ordinary files, as the run above reads them.
  add("mobile/v23.mp3", support::Concat({TagOf(3, "TPE1", "TIT2", "TALB", TextEncoding::Utf16), audio}),
      {"Art\xC3\xA9", "Title 3", "Album", 31, kFileSize, 128, 44100});
  add("mobile/old.mp3", support::Concat({audio, trailer}), {"Old", "Timer", "Past", 31, kFileSize, 128, 44100});
  add("Plain - Song.mp3", audio, {"Plain", "Song", "", 31, kFileSize, 128, 44100});
  // Other things named like MP3s, read as before: junk before the audio, a
  // file of another format, a file too short for a tag header. Without a
  // frame the size is 0 too.
  add("Junk - Before.mp3", support::Concat({Bytes(1000, 0), audio}), {"Junk", "Before", "", 31, kFileSize, 128, 44100});
  add("Other - Format.mp3", support::Concat({support::Raw("RIFF"), Bytes(3000, 0x20)}),
      {"Other", "Format", "", 0, 0, 0, 0});
  add("Short - Bit.mp3", support::Raw("ID3"), {"Short", "Bit", "", 0, 0, 0, 0});

  // A tag that declares more bytes than the file holds: nothing but the header
  // is left, and no audio.
  add("mobile/Band - Cut.mp3", support::Concat({support::TagHeader(3, 0, 100000), Bytes(50, 0)}),
      {"Band", "Cut", "", 0, 0, 0, 0}, "the tag runs past the end of the file; texts from the file name");
  // The same with its title and artist frames whole before the audio: their
  // texts, and the audio after them.
  add("mobile/Band - Cut Short.mp3",
      support::Concat({support::TagHeader(3, 0, 0x0FFFFFFF), support::TextFrame(3, "TIT2", TextEncoding::Latin1, u"Whole"),
                       support::TextFrame(3, "TPE1", TextEncoding::Latin1, u"Copy"), audio}),
      {"Copy", "Whole", "", 31, kFileSize, 128, 44100}, "the tag runs past the end of the file; texts from its whole frames");
  // An ID3v1 trailer whose slots are padded with spaces: the texts without
  // them; one of spaces only gives way to the file name.
  add("mobile/Padded.mp3", support::Concat({audio, padded_trailer("AFI", "Miseria Cantare", "Sing the Sorrow")}),
      {"AFI", "Miseria Cantare", "Sing the Sorrow", 31, kFileSize, 128, 44100});
  add("mobile/Band - Blank.mp3", support::Concat({audio, padded_trailer("", "", "Blank Album")}),
      {"Band", "Blank", "", 31, kFileSize, 128, 44100});
  // The same, unsynchronised, with the audio after a short tag of its own.
  add("mobile/Band - Unsynced.mp3",
      support::Concat({support::TagHeader(3, 0x80, 0x00FFFFFF), TagOf(3, "TPE1", "TIT2", "TALB", TextEncoding::Latin1),
                       audio}),
      {"Band", "Unsynced", "", 31, kFileSize, 128, 44100},
      "Could not read data from stream; texts from the file name");
  // A text frame with an encoding that does not exist, and a trailer: the
  // frame is passed over and the tag's other texts are read.
  Bytes coded = TagOf(3, "TPE1", "TIT2", "TALB", TextEncoding::Latin1);
  coded[20] = 5;  // the artist frame's encoding byte, after the tag and frame headers
  add("mobile/Band - Coded.mp3", support::Concat({coded, audio, trailer}),
      {"", "Title 3", "Album", 31, kFileSize, 128, 44100}, "TPE1: Unknown encoding; frame passed over");

  const Bytes previous(300, 0x42);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  const auto lines = support::TranscriptLines(result.Output);
  ASSERT_EQ(lines.size(), 4 + expected.size() + 5);
  EXPECT_EQ(lines[lines.size() - 3], "Complete! Total: " + std::to_string(expected.size()) + " files.");
  const std::vector<std::string> files(lines.begin() + 4, lines.begin() + 4 + static_cast<long>(expected.size()));
  // One warning per unreadable tag or frame, in the order of the listing.
  std::vector<std::string> expected_errors;
  for (const std::string& file : files)
    if (warnings.count(file) != 0) expected_errors.push_back(warnings[file]);
  EXPECT_EQ(support::TranscriptLines(result.Errors), expected_errors);
  EXPECT_EQ(card.Database(), support::DatabaseOfRows(card, files, expected));
}

// Windows refuses a path of more than 260 characters to many of its calls, and
// some of them answer for a handle by its path: such a song must still be read.
TEST(Mp3CardTest, ReadsASongWhosePathIsLongerThan260Characters) {
  support::TempCard card;
  std::string relative = "mobile";
  for (const char letter : {'a', 'b', 'c', 'd'}) relative += "/" + std::string(60, letter);
  relative += "/Band - Song.mp3";
  const Bytes song =
      support::Concat({TagOf(3, "TPE1", "TIT2", "TALB", TextEncoding::Utf16), support::BuildFrames({}, 1200)});
  card.AddFile(relative, song);
  const std::string path = card.Path(relative);
  ASSERT_GT(path.size() - card.Root().size(), 260u);

  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const auto lines = support::TranscriptLines(result.Output);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], path);
  const Row row{"Art\xC3\xA9", "Title 3", "Album", 31, std::int64_t(song.size()), 128, 44100};
  EXPECT_EQ(card.Database(), support::DatabaseOfRows(card, {path}, {{path, row}}));
}

}  // namespace
