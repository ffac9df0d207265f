#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace platform {
namespace {

TEST(ReplaceFileContentsTest, ReplacesALongerFileCompletely) {
  support::TempFolder folder;
  const std::string path = folder / "iTunesDB";
  support::WriteFile(path, support::Bytes(5000, 0xEE));
  ReplaceFileContents(path, {1, 2, 3});
  EXPECT_EQ(support::ReadFile(path), (support::Bytes{1, 2, 3}));
}

TEST(ReplaceFileContentsTest, AMissingFolderIsACannotCreateErrorNamingThePath) {
  support::TempFolder folder;
  const std::string path = folder / "missing/iTunesDB";
  try {
    ReplaceFileContents(path, {1});
    FAIL() << "expected an error";
  } catch (const EFCreateError& error) {
    EXPECT_TRUE(support::IsReportWithReason(error.what(), "Cannot create file \"" + path + "\". ",
                                            "No such file or directory"));
  }
}

TEST(ReplaceFileContentsTest, AFailedRenameKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  support::TempFolder folder;
  // A non-empty folder where the file should go: the new bytes cannot take its place.
  support::WriteFile(folder / "iTunesDB/keep", support::Bytes{9, 9});
  EXPECT_THROW(ReplaceFileContents(folder / "iTunesDB", {1, 2, 3}), EFCreateError);
  EXPECT_EQ(support::ReadFile(folder / "iTunesDB/keep"), (support::Bytes{9, 9}));
  std::size_t entries = 0;
  for (const auto& entry : EnumerateFolder(folder.Path()))
    if (entry.Name != "." && entry.Name != "..") ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(FileSizeOfTest, ReadsTheSizeOrNamesAMissingFile) {
  support::TempFolder folder;
  support::WriteFile(folder / "a", support::Bytes(1234, 0));
  EXPECT_EQ(FileSizeOf(folder / "a"), 1234);
  EXPECT_THROW(FileSizeOf(folder / "b"), EFOpenError);
}

TEST(FolderTest, CreatesOneLevelOnly) {
  support::TempFolder folder;
  EXPECT_FALSE(CreateFolder(folder / "a/b"));
  EXPECT_TRUE(CreateFolder(folder / "a"));
  EXPECT_FALSE(CreateFolder(folder / "a"));
  EXPECT_TRUE(FolderExists(folder / "a"));
  EXPECT_FALSE(FolderExists(folder / "b"));
}

TEST(MatchesExtensionWildcardTest, IgnoresLetterCaseAndNeedsTheDot) {
  EXPECT_TRUE(MatchesExtensionWildcard("a.MP3", "mp3"));
  EXPECT_TRUE(MatchesExtensionWildcard(".mp3", "mp3"));
  EXPECT_FALSE(MatchesExtensionWildcard("amp3", "mp3"));
  EXPECT_FALSE(MatchesExtensionWildcard("a.mp3x", "mp3"));
}

}  // namespace
}  // namespace platform
