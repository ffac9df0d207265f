// File names and paths the way Windows users have them: letters outside every
// ANSI code page, paths longer than 260 characters, "\" separators and drive
// letters. The same tests run on both systems where they make sense on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/card_root.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace platform {
namespace {

// Lists the folder with "." and ".." dropped and sorts the names, so the checks do not depend on
// the order in which the system hands out entries.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const TDirEntry& entry : EnumerateFolder(folder))
    if (entry.Name != "." && entry.Name != "..") names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Sizes the buffer from the stream's Size() and asks ReadBuffer for exactly that many bytes.
// ReadBuffer throws when fewer bytes come, so a short file fails loudly instead of comparing a
// partly zero buffer.
std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  TFileStream stream(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
  stream.ReadBuffer(bytes.data(), stream.Size());
  return bytes;
}

// Each file gets 10 + i bytes of value i. For example, the Japanese name (i = 2) gets 12 bytes of
// 2, so a name that reaches the wrong file shows as a wrong size or wrong bytes.
TEST(FileNamesTest, NamesBeyondEveryAnsiCodePageAreFoundReadAndKeptExactly) {
  // Cyrillic is lost under Windows-1252, Icelandic letters under Windows-1251, and
  // Japanese under both.
  const std::vector<std::string> names{"Sigur Rós - Hoppípolla.mp3", "Кино - Группа крови.mp3", "日本 - 歌.m4a"};
  support::TempFolder folder;
  for (std::size_t i = 0; i < names.size(); ++i)
    support::WriteFile(folder / ("Папка/" + names[i]), support::Bytes(10 + i, static_cast<std::uint8_t>(i)));
  const std::string subfolder = folder / "Папка";
  // The root must hold only the Cyrillic subfolder, so a name mangled on the way in would show up
  // here as a second or differently spelled entry.
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"Папка"});
  EXPECT_TRUE(FolderExists(subfolder));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(NamesIn(subfolder), sorted);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The path is joined with kPathSeparator, the way the program builds paths, rather than with
    // the "/" the support helpers accept.
    const std::string path = subfolder + kPathSeparator + names[i];
    EXPECT_EQ(FileSizeOf(path), static_cast<std::int64_t>(10 + i)) << path;
    EXPECT_EQ(ReadWhole(path), support::Bytes(10 + i, static_cast<std::uint8_t>(i))) << path;
  }
  // Writing through ReplaceFileContents creates a new file with a non-ASCII name. Reading it back
  // through the support helpers proves both sides spell the name the same.
  ReplaceFileContents(subfolder + kPathSeparator + "Сё.db", {1, 2});
  EXPECT_EQ(support::ReadFile(subfolder + kPathSeparator + "Сё.db"), (support::Bytes{1, 2}));
}

TEST(FileNamesTest, PathsLongerThan260CharactersWork) {
  support::TempFolder folder;
  std::string relative;
  // Six levels of 60 letters plus a separator each add 366 characters beyond the temporary folder,
  // well past the 260-character limit.
  for (int level = 0; level < 6; ++level) relative += std::string(60, static_cast<char>('a' + level)) + "/";
  const std::string deep = folder / relative;
  ASSERT_GT(deep.size(), 360u);
  support::MakeFolders(deep);
  const std::string file = deep + "Band - Song.mp3";
  support::WriteFile(file, support::Bytes(77, 1));
  EXPECT_TRUE(FolderExists(deep));
  EXPECT_EQ(NamesIn(deep), std::vector<std::string>{"Band - Song.mp3"});
  EXPECT_EQ(FileSizeOf(file), 77);
  EXPECT_EQ(ReadWhole(file), support::Bytes(77, 1));
  EXPECT_TRUE(FolderIdentity(deep).has_value());
  // CreateFolder returns true only when it made a new folder, so this also proves the deep parent
  // was reachable.
  EXPECT_TRUE(CreateFolder(deep + "iTunes"));
  ReplaceFileContents(deep + "iTunes" + kPathSeparator + "iTunesDB", {5, 6, 7});
  EXPECT_EQ(support::ReadFile(deep + "iTunes" + kPathSeparator + "iTunesDB"), (support::Bytes{5, 6, 7}));
}

TEST(FileNamesTest, AMusicFileBeingReadCannotBeWrittenByOthers) {
  if (!support::kWindows) GTEST_SKIP() << "POSIX has no share modes: other writers cannot be kept out";
  support::TempFolder folder;
  const std::string path = folder / "Band - Song.mp3";
  support::WriteFile(path, support::Bytes(10, 1));
  {
    TFileStream stream(path);
    // Opened for appending, so if the share mode did not hold, the file would be added to rather
    // than cut.
    std::ofstream writer(support::FileSystemPath(path), std::ios::binary | std::ios::app);
    EXPECT_FALSE(writer.is_open());
    // Other readers are welcome.
    TFileStream second(path);
    EXPECT_EQ(second.Size(), 10);
  }
  // Both streams are closed by now, so a writer must be let in again.
  std::ofstream writer(support::FileSystemPath(path), std::ios::binary | std::ios::app);
  EXPECT_TRUE(writer.is_open());
}

TEST(FileNamesTest, ADeviceNamedAsAFileIsRefused) {
  // On Windows a bare "NUL" would be a file of the current folder: the device
  // is named in the system's own name space.
  const std::string device = support::kWindows ? "\\\\.\\NUL" : "/dev/null";
  try {
    TFileStream stream(device);
    FAIL() << "expected an error";
  } catch (const EFOpenError& error) {
    if (!support::kWindows) {
      EXPECT_EQ(error.Reason(), "Not a regular file (a device)");
    }
    // The message is "Cannot open file", the quoted path, a full stop and the reason. The reason's
    // wording is checked only on POSIX.
    EXPECT_TRUE(support::IsReportWithReason(error.what(), "Cannot open file \"" + device + "\". ", error.Reason()));
  }
}

// The name becomes the gtest case name, and the path is the input with the result it must give.
struct PathCase {
  const char* name;
  const char* path;
  const char* expected;
};

std::string CaseName(const testing::TestParamInfo<PathCase>& info) { return info.param.name; }

// The card root a user names, on Windows: drive, drive root, folder, "/" written for "\".
class WindowsCardRootTest : public testing::TestWithParam<PathCase> {};

// For example, "E:\\" gives "E:" and "D:/cards/player/" gives "D:\\cards\\player". A share keeps
// its leading pair of backslashes.
TEST_P(WindowsCardRootTest, LosesTrailingSeparatorsAndUsesBackslashes) {
  if (!support::kWindows) GTEST_SKIP() << "drive letters and \"\\\" exist on Windows only";
  EXPECT_EQ(NormaliseCardRoot(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Roots, WindowsCardRootTest,
                         testing::Values(PathCase{"Drive", "E:", "E:"}, PathCase{"DriveRoot", "E:\\", "E:"},
                                         PathCase{"Folder", "D:\\cards\\player\\", "D:\\cards\\player"},
                                         PathCase{"Slashes", "D:/cards/player/", "D:\\cards\\player"},
                                         PathCase{"Share", "\\\\server\\share\\", "\\\\server\\share"}),
                         CaseName);

class WindowsParentFolderTest : public testing::TestWithParam<PathCase> {};

// A drive root keeps its backslash ("E:\\b.mp3" gives "E:\\"), forward slashes are kept as
// written, "E:b.mp3" gives "E:", and a bare name gives ".".
TEST_P(WindowsParentFolderTest, KeepsTheSeparatorOfARoot) {
  if (!support::kWindows) GTEST_SKIP() << "drive letters and \"\\\" exist on Windows only";
  EXPECT_EQ(ParentFolder(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowsParentFolderTest,
                         testing::Values(PathCase{"InFolder", "E:\\a\\b.mp3", "E:\\a"},
                                         PathCase{"InDriveRoot", "E:\\b.mp3", "E:\\"},
                                         PathCase{"ForwardSlash", "E:/a/b.mp3", "E:/a"},
                                         PathCase{"DriveRelative", "E:b.mp3", "E:"},
                                         PathCase{"Bare", "b.mp3", "."}),
                         CaseName);

TEST(CardRootTest, TheCardOfTheProgramIsTheVolumeItLiesOn) {
  const std::string executable = ExecutablePath();
  ASSERT_FALSE(executable.empty());
  const std::string root = MountPointPrefixOf(executable);
  // The prefix must be a leading part of the executable's path and must not end in a separator. An
  // empty prefix passes both checks.
  EXPECT_EQ(executable.compare(0, root.size(), root), 0) << executable << " on " << root;
  EXPECT_TRUE(root.empty() || root.back() != kPathSeparator) << root;
  if (support::kWindows) {
    // On Windows the prefix starts with a drive letter and colon; the space stands in when the
    // prefix is too short to have a second character.
    EXPECT_EQ(root.size() > 1 ? root[1] : ' ', ':') << root;
  }
}

}  // namespace
}  // namespace platform
