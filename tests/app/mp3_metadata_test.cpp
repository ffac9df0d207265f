#include "app/mp3_metadata.h"

#include <gtest/gtest.h>

#include <cmath>

#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace app {
namespace {

using support::Bytes;
using support::TextEncoding;

struct Row {
  std::string artist, title, album, length, size, bitrate, sample_rate;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << '{' << r.artist << '|' << r.title << '|' << r.album << '|' << r.length << '|' << r.size << '|'
               << r.bitrate << '|' << r.sample_rate << '}';
  }
};

Row RowAt(const TTrackFieldLists& lists, std::size_t i) {
  return {lists.ArtistList.at(i), lists.TitleList.at(i),  lists.AlbumList.at(i),    lists.LengthList.at(i),
          lists.SizeList.at(i),   lists.BitrateList.at(i), lists.SampleRateList.at(i)};
}

// 128 kbit/s MPEG-1 Layer III at 44100 Hz: 300 frames of 417 bytes, about 8 seconds.
Bytes Audio() { return support::BuildFrames(support::MpegHeaderFields{}, 300); }

Bytes Tag(int version, std::initializer_list<std::pair<const char*, std::u16string>> frames,
          TextEncoding encoding = TextEncoding::Latin1) {
  support::TagSpec tag;
  tag.major_version = static_cast<std::uint8_t>(version);
  for (const auto& [id, text] : frames) support::Append(tag.frames, support::TextFrame(version, id, encoding, text));
  tag.padding = 20;
  return support::BuildTag(tag);
}

Bytes Trailer(const std::string& artist, const std::string& title, const std::string& album) {
  support::Id3v1Fields fields;
  fields.Artist = artist;
  fields.SongName = title;
  fields.Album = album;
  return support::BuildId3v1Trailer(fields);
}

// The figures a CBR file of these parts gets: the audio runs from the end of the
// tag to the end of the file, less a trailer.
Row Figures(std::string artist, std::string title, std::string album, std::size_t tag_size, std::size_t file_size,
            bool trailer) {
  const double audio = static_cast<double>(file_size - tag_size - (trailer ? 128 : 0));
  const auto seconds = static_cast<long>(std::nearbyint(audio * 8 / 128000));
  return {artist, title, album, std::to_string(seconds), std::to_string(file_size), "128", "44100"};
}

class ReadMp3TrackInfoTest : public testing::Test {
 protected:
  ReadMp3TrackInfoTest() { platform::SetSystemCodePage(platform::TCodePage::cpWindows1252); }

  // Writes the file from its parts and reads its row.
  Row Read(const std::string& name, const Bytes& tag, const Bytes& trailer = {}) {
    Bytes file = tag;
    support::Append(file, Audio());
    support::Append(file, trailer);
    const std::string path = folder_ / name;
    support::WriteFile(path, file);
    ReadMp3TrackInfo(path, id3v2_, id3v1_, lists_);
    EXPECT_EQ(lists_.RowCount(), ++rows_);
    return RowAt(lists_, rows_ - 1);
  }
  static std::size_t FileSize(const Bytes& tag, const Bytes& trailer = {}) {
    return tag.size() + Audio().size() + trailer.size();
  }

  support::TempFolder folder_;
  id3::TID3v1 id3v1_{nullptr};
  id3::TID3v2 id3v2_{nullptr};
  TTrackFieldLists lists_;
  std::size_t rows_ = 0;
};

TEST_F(ReadMp3TrackInfoTest, TakesArtistTitleAndAlbumOfTheId3v2Tag) {
  const Bytes tag = Tag(3, {{"TPE1", u"Band"}, {"TIT2", u"Song"}, {"TALB", u"Record"}});
  EXPECT_EQ(Read("x - y.mp3", tag), Figures("Band", "Song", "Record", tag.size(), FileSize(tag), false));
}

TEST_F(ReadMp3TrackInfoTest, TakesOnlyTheFirstOfSeveralLeadArtists) {
  const Bytes tag = Tag(3, {{"TPE1", u"A/B"}, {"TIT2", u"Song"}});
  EXPECT_EQ(Read("x.mp3", tag).artist, "A");
}

TEST_F(ReadMp3TrackInfoTest, ATitleWithoutArtistGivesAnEmptyArtist) {
  const Bytes tag = Tag(4, {{"TIT2", u"Alone"}}, TextEncoding::Utf8);
  const Row row = Read("Name - Here.mp3", tag);
  EXPECT_EQ(row.artist, "");
  EXPECT_EQ(row.title, "Alone");
}

TEST_F(ReadMp3TrackInfoTest, AnAlbumOnlyTagFallsBackToTheTrailerWithoutItsAlbum) {
  const Bytes tag = Tag(3, {{"TALB", u"Unused"}});
  const Bytes trailer = Trailer("Old", "Tune", "Disc");
  EXPECT_EQ(Read("x.mp3", tag, trailer),
            Figures("Old", "Tune", "Disc", tag.size(), FileSize(tag, trailer), true));
}

TEST_F(ReadMp3TrackInfoTest, AnAlbumOnlyTagWithoutTrailerFallsBackToTheFileName) {
  const Bytes tag = Tag(3, {{"TALB", u"Unused"}});
  EXPECT_EQ(Read("Band - Song.mp3", tag), Figures("Band", "Song", "", tag.size(), FileSize(tag), false));
}

TEST_F(ReadMp3TrackInfoTest, ATrailerOfSpacesIsNotEmpty) {
  const std::string spaces(30, ' ');
  const Bytes trailer = Trailer(spaces, spaces, "");
  const Row row = Read("Band - Song.mp3", {}, trailer);
  EXPECT_EQ(row.artist, spaces);
  EXPECT_EQ(row.title, spaces);
  EXPECT_EQ(row.album, "");
}

TEST_F(ReadMp3TrackInfoTest, AnUntaggedFileTakesItsNameAndItsOwnFigures) {
  EXPECT_EQ(Read("Artist - Title.mp3", {}), Figures("Artist", "Title", "", 0, FileSize({}), false));
}

TEST_F(ReadMp3TrackInfoTest, NothingOfOneFileReachesTheRowOfTheNext) {
  const Bytes tag = Tag(3, {{"TPE1", u"First"}, {"TIT2", u"One"}, {"TALB", u"Album"}});
  const Bytes trailer = Trailer("Second", "Two", "");
  EXPECT_EQ(Read("a.mp3", tag).artist, "First");
  EXPECT_EQ(Read("b.mp3", {}, trailer), Figures("Second", "Two", "", 0, FileSize({}, trailer), true));
  EXPECT_EQ(Read("C - Three.mp3", {}), Figures("C", "Three", "", 0, FileSize({}), false));
  EXPECT_EQ(Read("d.mp3", tag).title, "One");
}

TEST_F(ReadMp3TrackInfoTest, TagsOfEveryVersionAndEncodingGiveUtf8Text) {
  struct Case {
    int version;
    const char* artist_id;
    const char* title_id;
    TextEncoding encoding;
  };
  int file = 0;
  for (const Case& c : {Case{2, "TP1", "TT2", TextEncoding::Utf16}, Case{3, "TPE1", "TIT2", TextEncoding::Utf16},
                        Case{4, "TPE1", "TIT2", TextEncoding::Utf16BE}, Case{4, "TPE1", "TIT2", TextEncoding::Utf8},
                        Case{3, "TPE1", "TIT2", TextEncoding::Latin1}}) {
    const Bytes tag = Tag(c.version, {{c.artist_id, u"Caf\u00e9"}, {c.title_id, u"Tea"}}, c.encoding);
    const Row row = Read("file" + std::to_string(++file) + ".mp3", tag);
    // Unicode texts arrive as UTF-8; stored Latin-1 bytes are read in the code page.
    EXPECT_EQ(row.artist, "Caf\xC3\xA9") << c.version << " " << static_cast<int>(c.encoding);
    EXPECT_EQ(row.title, "Tea");
    EXPECT_EQ(row.size, std::to_string(FileSize(tag)));
  }
}

TEST_F(ReadMp3TrackInfoTest, AFileWithoutSyncGetsZeroFigures) {
  const std::string path = folder_ / "Band - Noise.mp3";
  support::WriteFile(path, Bytes(5000, 0x11));
  ReadMp3TrackInfo(path, id3v2_, id3v1_, lists_);
  EXPECT_EQ(RowAt(lists_, 0), (Row{"Band", "Noise", "", "0", "0", "0", "0"}));
}

TEST_F(ReadMp3TrackInfoTest, AMissingFileIsAnErrorNamingIt) {
  const std::string path = folder_ / "gone.mp3";
  try {
    ReadMp3TrackInfo(path, id3v2_, id3v1_, lists_);
    FAIL() << "expected an error";
  } catch (const platform::EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
  }
  // The readers go on with the next file.
  EXPECT_EQ(Read("Next - File.mp3", {}).title, "File");
}

}  // namespace
}  // namespace app
