/*
 * Tests the path helpers against fixed tables: ExtensionOf must give the last extension in
 * lowercase, and IsMusicFile must agree with it. HasExtension must match a comparison with
 * ExtensionOf. JoinPath must leave one separator between folder and name, and SystemPath must turn
 * a slash path into the host's separators.
 */
#include "app/paths.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "support/test_names.h"
#include "platform/file_system.h"
#include "support/system.h"

namespace app {
namespace {

// One row of the table: the path, the lowercase extension ExtensionOf should return (empty when
// the last component has no dot), and the IsMusicFile answer.
struct ExtensionCase {
  const char* path;
  const char* extension;
  bool music;
};

class ExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, FindsTheLoweredExtension) {
  EXPECT_EQ(ExtensionOf(GetParam().path), GetParam().extension);
  EXPECT_EQ(IsMusicFile(GetParam().path), GetParam().music);
  // The test without a copy agrees with the extension found.
  for (const char* extension : {".mp3", ".m4a", ".bak"})
    EXPECT_EQ(HasExtension(GetParam().path, extension), ExtensionOf(GetParam().path) == extension) << extension;
}

// The rows cover case folding, a later extension hiding an earlier one, and an extension one
// letter too long. They also cover a dot only in a folder name under either separator, a name that
// is all extension, a colon before the dot, and bytes outside ASCII before it.
INSTANTIATE_TEST_SUITE_P(Paths, ExtensionTest,
                         testing::Values(ExtensionCase{"/c/song.mp3", ".mp3", true},
                                         ExtensionCase{"/c/SONG.MP3", ".mp3", true},
                                         ExtensionCase{"/c/Song.M4a", ".m4a", true},
                                         ExtensionCase{"/c/song.mp3.bak", ".bak", false},
                                         ExtensionCase{"/c/song.mp3x", ".mp3x", false},
                                         ExtensionCase{"/c/song", "", false},
                                         ExtensionCase{"/c.mp3/song", "", false},
                                         ExtensionCase{"E:\\a.mp3\\song", "", false},
                                         ExtensionCase{".mp3", ".mp3", true},
                                         ExtensionCase{"mp3", "", false},
                                         ExtensionCase{"/c/song:x.M4A", ".m4a", true},
                                         ExtensionCase{"/c/\xD0\x9A.Mp3", ".mp3", true}),
                         [](const testing::TestParamInfo<ExtensionCase>& info) {
                           // gtest needs each generated test name to differ, so two paths in the
                           // table must not give the same name.
                           return support::TestNameOf(info.param.path);
                         });

TEST(JoinPathTest, PutsExactlyOneSeparatorBetween) {
  // "/" on POSIX, "\" on Windows.
  const std::string separator(1, platform::kPathSeparator);
  const std::string folder = "E:" + separator + "iTunes";
  EXPECT_EQ(JoinPath(folder + separator, "a.mp3"), folder + separator + "a.mp3");
  EXPECT_EQ(JoinPath(folder, "a.mp3"), folder + separator + "a.mp3");
  // An empty folder still gets the separator, so the result begins with one.
  EXPECT_EQ(JoinPath("", "a.mp3"), separator + "a.mp3");
}

TEST(SystemPathTest, WritesTheFixedPathsInTheSystemsSeparators) {
  EXPECT_EQ(SystemPath("/iTunes/iTunes_Control/iTunes/"),
            support::kWindows ? "\\iTunes\\iTunes_Control\\iTunes\\" : "/iTunes/iTunes_Control/iTunes/");
}

}  // namespace
}  // namespace app
