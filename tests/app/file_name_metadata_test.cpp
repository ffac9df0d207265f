#include "app/file_name_metadata.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "support/test_names.h"

namespace app {
namespace {

struct FileNameCase {
  const char* path;
  const char* artist;
  const char* title;
};

class ParseTrackFileNameTest : public testing::TestWithParam<FileNameCase> {};

TEST_P(ParseTrackFileNameTest, SplitsArtistAndTitle) {
  const TTrackFileName parsed = ParseTrackFileName(GetParam().path, platform::TCodePage::cpWindows1251);
  EXPECT_EQ(parsed.Artist, GetParam().artist);
  EXPECT_EQ(parsed.Title, GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ParseTrackFileNameTest,
    testing::Values(FileNameCase{"Artist - Title.m4a", "Artist", "Title"},
                    FileNameCase{"Artist-Title.m4a", "Artist", "Title"},
                    FileNameCase{"A - B - C.m4a", "A", "B - C"},
                    FileNameCase{"Title.m4a", "Unknown Artist", "Title"},
                    FileNameCase{"-Title.m4a", "", "Title"},
                    FileNameCase{"Artist -.m4a", "Artist", ""},
                    FileNameCase{"two  spaces  .m4a", "Unknown Artist", "two  spaces"},
                    // Only the folders are cut off, whichever separator they use.
                    FileNameCase{"/card/mobile/Band - Song.mp3", "Band", "Song"},
                    FileNameCase{"E:\\mobile\\Band - Song.mp3", "Band", "Song"},
                    // Control characters are trimmed like spaces.
                    FileNameCase{"\tBand\x01 -\x1fSong .mp3", "Band", "Song"},
                    // A typographic dash (UTF-8 en dash) does not split the name.
                    FileNameCase{"Band \xE2\x80\x93 Song.mp3", "Unknown Artist", "Band \xE2\x80\x93 Song"},
                    // A name that is not UTF-8 is read in the code page (Windows-1251 here) ...
                    FileNameCase{"\xC0\xC1 - \xE0\xE1.mp3", "\xD0\x90\xD0\x91", "\xD0\xB0\xD0\xB1"},
                    // ... as a whole: a UTF-8 artist does not make the title UTF-8.
                    FileNameCase{"\xD0\x90 - \xE0.mp3", "\xD0\xA0\xD1\x92", "\xD0\xB0"},
                    // A UTF-8 name stays as it is.
                    FileNameCase{"\xD0\x90 - \xD0\xB0.mp3", "\xD0\x90", "\xD0\xB0"},
                    // Fewer than four characters to remove leave nothing.
                    FileNameCase{"a-mp3", "a", ""}, FileNameCase{"mp3", "Unknown Artist", ""}),
    // Several names differ only in bytes that a test name cannot hold: the index keeps them apart.
    [](const testing::TestParamInfo<FileNameCase>& info) {
      return "N" + std::to_string(info.index) + "_" + support::TestNameOf(info.param.path);
    });

TEST(ReadM4aTrackInfoTest, GivesNameTextsFixedFiguresAndTheSize) {
  const trackdb::TrackRow row = ReadM4aTrackInfo("E:\\mobile\\Band - Song.m4a", 5000, platform::TCodePage::cpWindows1252);
  EXPECT_EQ(row, (trackdb::TrackRow{.Path = "E:\\mobile\\Band - Song.m4a", .Artist = "Band", .Title = "Song",
                                    .Album = "", .Size = 5000, .Length = 600, .Bitrate = 0, .SampleRate = 0}));
}

TEST(ReadM4aTrackInfoTest, ReadsANameThatIsNotUtf8InTheCodePageItIsGiven) {
  EXPECT_EQ(ReadM4aTrackInfo("E:\\\xC0 - \xE0.m4a", 1, platform::TCodePage::cpWindows1251).Artist, "\xD0\x90");
  EXPECT_EQ(ReadM4aTrackInfo("E:\\\xC0 - \xE0.m4a", 1, platform::TCodePage::cpWindows1252).Artist, "\xC3\x80");
}

}  // namespace
}  // namespace app
