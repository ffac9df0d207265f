#include "app/paths.h"

#include <gtest/gtest.h>

#include "app/console_text.h"
#include "platform/code_page.h"

namespace app {
namespace {

struct ExtensionCase {
  const char* path;
  const char* extension;
  bool music;
};

class ExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, FindsTheLoweredExtension) {
  EXPECT_EQ(ExtensionOf(GetParam().path), GetParam().extension);
  EXPECT_EQ(IsMusicFile(GetParam().path), GetParam().music);
}

INSTANTIATE_TEST_SUITE_P(Paths, ExtensionTest,
                         testing::Values(ExtensionCase{"/c/song.mp3", ".mp3", true},
                                         ExtensionCase{"/c/SONG.MP3", ".mp3", true},
                                         ExtensionCase{"/c/Song.M4a", ".m4a", true},
                                         ExtensionCase{"/c/song.mp3.bak", ".bak", false},
                                         ExtensionCase{"/c/song.mp3x", ".mp3x", false},
                                         ExtensionCase{"/c/song", "", false},
                                         ExtensionCase{"/c.mp3/song", "", false},
                                         ExtensionCase{"E:\\a.mp3\\song", "", false},
                                         ExtensionCase{".mp3", ".mp3", true}));

TEST(JoinPathTest, PutsExactlyOneSeparatorBetween) {
  EXPECT_EQ(JoinPath("/card/iTunes/", "a.mp3"), "/card/iTunes/a.mp3");
  EXPECT_EQ(JoinPath("/card/iTunes", "a.mp3"), "/card/iTunes/a.mp3");
  EXPECT_EQ(JoinPath("", "a.mp3"), "/a.mp3");
}

TEST(ToConsoleTextTest, MovesCyrillicLettersToTheConsoleCodePage) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string mapped = ToConsoleText(all);
  ASSERT_EQ(mapped.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    int expected = byte;
    if (byte >= 0xC0 && byte <= 0xEF) expected = byte - 0x40;
    if (byte >= 0xF0) expected = byte - 0x10;
    EXPECT_EQ(static_cast<unsigned char>(mapped[byte]), expected) << "byte " << byte;
  }
  // Capital A, small ya, and the letters yo stay apart as the console expects.
  EXPECT_EQ(ToConsoleText("\xC0\xFF\xA8\xB8"), "\x80\xEF\xA8\xB8");
}

TEST(ForConsoleTest, MapsOnlyUnderTheCyrillicCodePage) {
  platform::SetSystemCodePage(platform::TCodePage::cpWindows1251);
  EXPECT_EQ(ForConsole("\xC0\xFF.mp3"), "\x80\xEF.mp3");
  platform::SetSystemCodePage(platform::TCodePage::cpUtf8);
  EXPECT_EQ(ForConsole("\xC0\xFF.mp3"), "\xC0\xFF.mp3");
}

}  // namespace
}  // namespace app
