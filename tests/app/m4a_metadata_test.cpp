// The rows of .m4a files read from their content, and what reading them costs.
#include "app/m4a_metadata.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/mp4_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"
#include "support/track_rows.h"

namespace app {
namespace {

using support::Bytes;
using namespace support;

using Row = support::TrackRow;

// Every read in this fixture takes names that are not UTF-8 in Windows-1252.
constexpr platform::TCodePage kCodePage = platform::TCodePage::cpWindows1252;

class ReadM4aFileTrackInfoTest : public testing::Test {
 protected:
  // Writes the file and reads its row through a stream the test keeps, to count its reads.
  Row Read(const std::string& name, const Bytes& bytes, std::string* warning = nullptr) {
    const std::string path = folder_ / name;
    WriteFile(path, bytes);
    platform::TFileStream file(path);
    std::vector<std::string> warnings;
    const trackdb::TrackRow row = ReadM4aFileTrackInfo(file, kCodePage, warnings);
    read_calls_ = file.ReadCalls();
    EXPECT_EQ(row.Path, path);
    // A file yields at most one warning. Without a warning pointer any warning fails the test;
    // with one, the caller gets the text, or an empty string.
    EXPECT_LE(warnings.size(), 1u);
    const std::string text = warnings.empty() ? std::string() : warnings.front();
    if (warning != nullptr) *warning = text;
    else EXPECT_EQ(text, "");
    return ExpectedOf(row);
  }

  TempFolder folder_;
  // Used only by tests that call the reader on a bare path, outside Read.
  std::vector<std::string> warnings_;
  std::int64_t read_calls_ = 0;
};

TEST_F(ReadM4aFileTrackInfoTest, TakesTextsAndFiguresOfTheFile) {
  M4aLayout layout;
  layout.udta = TextItems("Band", "Song", "Record");
  const Bytes file = BuildM4a(layout);
  // The row lists artist, title, album, length, size, bitrate and sample rate. The figures 10, 32
  // and 44100 come from BuildM4a's default layout, and the size is the whole file.
  EXPECT_EQ(Read("x - y.m4a", file), (Row{"Band", "Song", "Record", 10, std::int64_t(file.size()), 32, 44100}));
}

TEST_F(ReadM4aFileTrackInfoTest, ATitleAloneIsATag) {
  M4aLayout layout;
  layout.udta = TextItems("", "Alone", "Record");
  // An empty artist beside a title still counts as tags, so "Name - Here" is not used and the
  // artist stays empty.
  EXPECT_EQ(Read("Name - Here.m4a", BuildM4a(layout)).artist, "");
}

TEST_F(ReadM4aFileTrackInfoTest, WithoutArtistAndTitleTheTextsComeFromTheNameAndTheAlbumIsEmpty) {
  M4aLayout layout;
  layout.udta = TextItems("", "", "Record");
  const Row row = Read("Name - Here.m4a", BuildM4a(layout));
  // When the texts come from the name, the tag's album "Record" is dropped as well.
  EXPECT_EQ(row, (Row{"Name", "Here", "", 10, row.size, 32, 44100}));
  const Row no_dash = Read("Plain.m4a", BuildM4a({}));
  EXPECT_EQ(no_dash.artist, "Unknown Artist");
  EXPECT_EQ(no_dash.title, "Plain");
}

TEST_F(ReadM4aFileTrackInfoTest, RatesTheDatabaseCannotHoldGoInAsZero) {
  M4aTrackLayout track;
  track.sample_entry = AlacEntry(96000);
  M4aLayout layout;
  layout.tracks = {Trak(track)};
  // 96000 does not fit, so it is stored as 0, while 65535 is kept as it is.
  EXPECT_EQ(Read("a.m4a", BuildM4a(layout)).sample_rate, 0);
  track.sample_entry = AlacEntry(65535);
  layout.tracks = {Trak(track)};
  EXPECT_EQ(Read("b.m4a", BuildM4a(layout)).sample_rate, 65535);
}

TEST_F(ReadM4aFileTrackInfoTest, ABrokenFileGetsTheDefaultRowAndAWarning) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  M4aLayout video;
  video.tracks = {Trak(M4aTrackLayout{.handler = "vide"})};
  const Case cases[] = {
      {"Empty - File.m4a", {}, "no movie box"},
      {"Mp3 - Named.m4a", Concat({BytesOf("ID3"), Bytes(100, 0)}), "no movie box"},
      {"Video - Only.m4a", BuildM4a(video), "no audio track"},
  };
  for (const Case& c : cases) {
    std::string warning;
    const Row row = Read(c.name, c.bytes, &warning);
    const std::string name = c.name;
    // For "Empty - File.m4a", " - " sits at index 5, so the artist is "Empty". The title starts at
    // 8 and runs 16 - 5 - 7 = 4 bytes to give "File"; the 7 covers the separator and ".m4a".
    const std::string artist = name.substr(0, name.find(" - "));
    const std::string title = name.substr(name.find(" - ") + 3, name.size() - name.find(" - ") - 7);
    // A broken file keeps its byte size but gets length 600 and zero rates.
    EXPECT_EQ(row, (Row{artist, title, "", 600, std::int64_t(c.bytes.size()), 0, 0})) << c.name;
    EXPECT_EQ(warning, "warning: \"" + (folder_ / c.name) + "\": " + c.reason + "; texts from the file name");
  }
}

TEST_F(ReadM4aFileTrackInfoTest, AFileThatCannotBeOpenedIsAnErrorOfTheCard) {
  // A file that cannot be opened throws rather than warning, so no warning is added.
  EXPECT_THROW(ReadM4aFileTrackInfo(folder_ / "missing.m4a", kCodePage, warnings_), platform::EFOpenError);
  EXPECT_EQ(warnings_, std::vector<std::string>{});
}

// One request for a movie in the first 64 KB (the head alone), one more for a
// movie after the audio that fits a 64 KB window, one more again for the rest
// of a larger movie; fragments behind the head share windows.
TEST_F(ReadM4aFileTrackInfoTest, ReadsTheFileInAsFewRequestsAsTheLayoutAllows) {
  M4aLayout front;
  // The 1 MB of audio places the movie, when it comes last, far beyond the head.
  front.audio_bytes = 1 << 20;
  EXPECT_EQ(Read("front.m4a", BuildM4a(front)).length, 10);
  EXPECT_EQ(read_calls_, 1);

  M4aLayout end = front;
  end.movie_at_end = true;
  EXPECT_EQ(Read("end.m4a", BuildM4a(end)).length, 10);
  EXPECT_EQ(read_calls_, 2);

  M4aLayout large = end;
  // The 200000-byte title makes the movie too large for a single 64 KB window, which costs one
  // more request.
  large.udta = UdtaWithItems({IlstItem("\xA9nam", {DataAtom(1, Bytes(200000, 'x'))})});
  EXPECT_EQ(Read("large.m4a", BuildM4a(large)).length, 10);
  EXPECT_EQ(read_calls_, 3);

  M4aTrackLayout track;
  // The track declares no duration, so the length of 50 has to come from the fragments.
  track.duration = 0;
  track.sample_table = Stsz(0, 0);
  M4aLayout fragmented;
  fragmented.tracks = {Trak(track)};
  fragmented.mvex = Mp4Box("mvex", Trex(1, 44100, 4000));
  fragmented.audio_bytes = 100000;
  for (int i = 0; i < 50; ++i) {
    fragmented.after.push_back(Moof({Traf({Tfhd(1), Trun(0, 1)})}));
    fragmented.after.push_back(Mp4Box("mdat", Bytes(1000, 0)));
  }
  EXPECT_EQ(Read("fragments.m4a", BuildM4a(fragmented)).length, 50);
  // All 50 fragments behind the head are read in one request beyond the head.
  EXPECT_EQ(read_calls_, 2);
}

}  // namespace
}  // namespace app
