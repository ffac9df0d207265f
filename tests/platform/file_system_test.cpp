/*
 * Exercises the file system layer with real files in a fresh support::TempFolder per test.
 * ReplaceFileContents and TCardFile write a file's bytes; on failure they throw EFCreateError,
 * whose what() and Detail() both name the path and the reason. RemoveLeftoverTemporaryFiles
 * deletes the target's own temporary files ("<name>.tmp-" plus ten characters of [0-9a-z]) once
 * they are old enough. The remaining tests pin down PathKindOf, FileSizeOf, listings into a reused
 * vector, one-level folder creation, folder prefix checks and extension matching.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace platform {
namespace {

// The old 5000 bytes of 0xEE must be gone entirely: exactly 3 bytes must remain, with no leftover
// tail.
TEST(ReplaceFileContentsTest, ReplacesALongerFileCompletely) {
  support::TempFolder folder;
  const std::string path = folder / "iTunesDB";
  support::WriteFile(path, support::Bytes(5000, 0xEE));
  ReplaceFileContents(path, {1, 2, 3});
  EXPECT_EQ(support::ReadFile(path), (support::Bytes{1, 2, 3}));
}

// With the parent folder missing, the error carries the same reason twice: once after "Cannot
// create file" in what(), and once after "while writing" in Detail().
TEST(ReplaceFileContentsTest, AMissingFolderIsACannotCreateErrorNamingThePath) {
  support::TempFolder folder;
  const std::string path = folder / "missing/iTunesDB";
  try {
    ReplaceFileContents(path, {1});
    FAIL() << "expected an error";
  } catch (const EFCreateError& error) {
    EXPECT_TRUE(support::IsReportWithReason(error.what(), "Cannot create file \"" + path + "\". ",
                                            "No such file or directory"));
    EXPECT_TRUE(support::IsReportWithReason(error.Detail(), "while writing \"" + path + "\": ",
                                            "No such file or directory"));
  }
}

TEST(ReplaceFileContentsTest, AFailedRenameKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  support::TempFolder folder;
  // A non-empty folder where the file should go: the new bytes cannot take its place.
  support::WriteFile(folder / "iTunesDB/keep", support::Bytes{9, 9});
  try {
    ReplaceFileContents(folder / "iTunesDB", {1, 2, 3});
    FAIL() << "expected an error";
  } catch (const EFCreateError& error) {
    // The reason differs between systems (a folder in the way); the line that names the file does not.
    EXPECT_TRUE(std::string(error.what()).starts_with("Cannot create file \"" + (folder / "iTunesDB") + "\". "))
        << error.what();
    // Detail() must give "Is a directory" on every system, while what() is checked only up to the
    // reason.
    EXPECT_TRUE(support::IsReportWithReason(error.Detail(), "while writing \"" + (folder / "iTunesDB") + "\": ",
                                            "Is a directory"));
  }
  // The folder that blocked the write and its file survive untouched.
  EXPECT_EQ(support::ReadFile(folder / "iTunesDB/keep"), (support::Bytes{9, 9}));
  // Only the blocking folder may remain in the temporary folder, which proves the temporary file
  // of the failed write was removed.
  std::size_t entries = 0;
  for (const auto& entry : EnumerateFolder(folder.Path()))
    if (entry.Name != "." && entry.Name != "..") ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(CardFileTest, CreatesTheMissingFoldersBeneathTheRootAndWritesTheFile) {
  support::TempFolder root;
  support::MakeFolders(root / "iTunes");
  // The path is the root, then each listed folder, then the name. Only "iTunes" exists beforehand,
  // so ReplaceContents must create the two folders below it.
  TCardFile file(root.Path(), {"iTunes", "iTunes_Control", "iTunes"}, "iTunesDB");
  EXPECT_EQ(file.Path(), root / "iTunes/iTunes_Control/iTunes/iTunesDB");
  file.ReplaceContents({1, 2, 3});
  EXPECT_EQ(support::ReadFile(root / "iTunes/iTunes_Control/iTunes/iTunesDB"), (support::Bytes{1, 2, 3}));
}

TEST(CardFileTest, AFileInPlaceOfAFolderIsACannotCreateErrorOfTheWrite) {
  support::TempFolder root;
  support::WriteFile(root / "iTunes/iTunes_Control", support::Bytes{7});
  // Building the TCardFile touches nothing on disk. With a file in place of a folder, the cleanup
  // finds no folder to search and returns 0.
  TCardFile file(root.Path(), {"iTunes", "iTunes_Control", "iTunes"}, "iTunesDB");  // no error yet
  EXPECT_EQ(file.RemoveLeftoverTemporaryFiles(std::chrono::seconds(0)), 0);
  try {
    file.ReplaceContents({1});
    FAIL() << "expected an error";
  } catch (const EFCreateError& error) {
    EXPECT_TRUE(support::IsReportWithReason(error.what(), "Cannot create file \"" + file.Path() + "\". ",
                                            "Not a directory"));
    EXPECT_TRUE(support::IsReportWithReason(error.Detail(), "while writing \"" + file.Path() + "\": ",
                                            "Not a directory"));
  }
  // The file that stands in the way is left as it was.
  EXPECT_EQ(support::ReadFile(root / "iTunes/iTunes_Control"), support::Bytes{7});
}

// A folder holds a path only when all of the folder's components lead the path. "/cardX" is not
// within "/card", "/" holds everything, and a trailing separator on the folder is allowed.
TEST(IsWithinFolderTest, NeedsTheWholeFolderNameAsAPrefix) {
  // Written with "/"; on Windows below the drive "E:".
  const auto system = [](std::string path) {
    // Swaps "/" for the system separator and, on Windows, puts "E:" in front, so "/card" becomes
    // "E:\\card".
    for (char& c : path)
      if (c == '/') c = kPathSeparator;
    return support::kWindows ? "E:" + path : path;
  };
  const struct {
    const char* path;
    const char* folder;
    bool within;
  } cases[] = {{"/card", "/card", true},       {"/card/a/b", "/card", true}, {"/cardX", "/card", false},
               {"/cardX/a", "/card", false},   {"/car", "/card", false},     {"/other/card", "/card", false},
               {"/anything", "/", true},       {"/card/", "/card/", true},   {"/card/a", "/card/", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsWithinFolder(system(c.path), system(c.folder)), c.within) << c.path << " in " << c.folder;
}

TEST(IsWithinFolderTest, IgnoresLetterCaseOnWindowsOnly) {
  // A handle's name need not have the case of the path that was opened; the
  // case of every alphabet counts, not of ASCII alone. An empty folder holds
  // nothing. On POSIX every case below differs in a letter or is no folder.
  const struct {
    const char* path;
    const char* folder;
    bool within_on_windows;
  } cases[] = {{"E:\\Music\\a.mp3", "e:\\MUSIC", true},
               {"E:\\\xC3\x89t\xC3\xA9\\a.mp3", "E:\\\xC3\xA9T\xC3\x89", true},          // Été, éTÉ
               {"E:\\\xD0\x9C\xD1\x83\xD0\xB7\\a", "E:\\\xD0\xBC\xD0\xA3\xD0\x97", true},  // Муз, мУЗ
               {"E:\\Musicx\\a.mp3", "E:\\MUSIC", false},
               {"E:\\Music", "", false}};
  // On POSIX every case must be false, because there a letter that differs only in case is a
  // different letter.
  for (const auto& c : cases)
    EXPECT_EQ(IsWithinFolder(c.path, c.folder), support::kWindows && c.within_on_windows) << c.path << " in " << c.folder;
}

// Names of the folder of `path`, "." and ".." left out, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : EnumerateFolder(folder))
    if (entry.Name != "." && entry.Name != "..") names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the file's last modification `age` back from now.
void Age(const std::string& path, std::chrono::seconds age) {
  const auto file = support::FileSystemPath(path);
  // Uses the file time clock's own now(), so subtracting the age gives a time in the same clock
  // that last_write_time sets.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

// Only names of the form "iTunesDB.tmp-" followed by exactly ten characters of [0-9a-z] are the
// target's temporaries. They are removed only when they are files older than the given age.
TEST(RemoveLeftoverTemporaryFilesTest, RemovesOnlyOldFilesOfItsOwnPatternBesideTheTarget) {
  using std::chrono::minutes;
  support::TempFolder folder;
  const std::vector<std::string> kept_old = {
      "iTunesDB.tmp-ABCDEFGHIJ",   // capitals: not ours
      "iTunesDB.tmp-abc",          // too short
      "iTunesDB.tmp-abcdefghijk",  // too long
      "iTunesDB.tmp-abcde-ghij",   // a character outside [0-9a-z]
      "xiTunesDB.tmp-abcdefghij",  // another file's
      "iTunesDB.bak",
      "iTunesDB"};
  for (const std::string& name : kept_old) {
    support::WriteFile(folder / name, support::Bytes{1});
    Age(folder / name, minutes(120));
  }
  for (const char* name : {"iTunesDB.tmp-0a1b2c3d4z", "iTunesDB.tmp-zzzzzzzzzz"}) {
    support::WriteFile(folder / name, support::Bytes{1});
    Age(folder / name, minutes(120));
  }
  support::WriteFile(folder / "iTunesDB.tmp-0123456789", support::Bytes{1});  // a run may still write it
  Age(folder / "iTunesDB.tmp-0123456789", minutes(50));
  support::MakeFolders(folder / "iTunesDB.tmp-folder0000");  // a folder: not a file of ours

  // With a one-hour limit, the two matching files aged 120 minutes go. The one aged 50 minutes
  // stays, and so does the matching folder.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder / "iTunesDB", std::chrono::hours(1)), 2);
  std::vector<std::string> expected = kept_old;
  expected.push_back("iTunesDB.tmp-0123456789");
  expected.push_back("iTunesDB.tmp-folder0000");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(folder.Path()), expected);
  // The target itself never matches the pattern and keeps its byte.
  EXPECT_EQ(support::ReadFile(folder / "iTunesDB"), support::Bytes{1});
  // With no age at all the young file goes too (the folder, whatever its age, stays).
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder / "iTunesDB", std::chrono::seconds(-3600)), 1);
  expected.erase(std::find(expected.begin(), expected.end(), "iTunesDB.tmp-0123456789"));
  EXPECT_EQ(NamesIn(folder.Path()), expected);
}

// A missing folder counts as nothing found: the call returns 0 rather than throwing.
TEST(RemoveLeftoverTemporaryFilesTest, AMissingFolderRemovesNothing) {
  support::TempFolder folder;
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder / "missing/iTunesDB", std::chrono::seconds(0)), 0);
}

TEST(RemoveLeftoverTemporaryFilesTest, TheTemporaryFileOfAFailedWriteIsNotLeftToFind) {
  support::TempFolder folder;
  support::WriteFile(folder / "iTunesDB/keep", support::Bytes{9});
  EXPECT_THROW(ReplaceFileContents(folder / "iTunesDB", {1}), EFCreateError);
  // Even a negative age, which leaves nothing too young, finds no temporary file left by the
  // failed write.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder / "iTunesDB", std::chrono::seconds(-3600)), 0);
}

TEST(PathKindOfTest, TellsFoldersFilesAndMissingPathsApart) {
  support::TempFolder folder;
  support::WriteFile(folder / "file", support::Bytes{1});
  support::MakeFolders(folder / "sub");
  const struct {
    std::string path;
    TPathKind kind;
  } cases[] = {{folder.Path(), TPathKind::pkFolder},          {folder / "sub", TPathKind::pkFolder},
               {folder / "file", TPathKind::pkOther},         {folder / "missing", TPathKind::pkMissing},
               {folder / "missing/deeper", TPathKind::pkMissing}, {folder / "file/below", TPathKind::pkMissing}};
  for (const auto& c : cases) {
    // Starts at -1 so that a call which never sets the error would fail the check for existing
    // paths.
    int error = -1;
    EXPECT_EQ(PathKindOf(c.path, error), c.kind) << c.path;
    // The error is set only for a missing path. That includes a path below a regular file, which
    // is reported as missing rather than as another kind.
    EXPECT_EQ(error != 0, c.kind == TPathKind::pkMissing) << c.path;
  }
}

TEST(FileSizeOfTest, ReadsTheSizeOrNamesAMissingFile) {
  support::TempFolder folder;
  support::WriteFile(folder / "a", support::Bytes(1234, 0));
  EXPECT_EQ(FileSizeOf(folder / "a"), 1234);
  EXPECT_THROW(FileSizeOf(folder / "b"), EFOpenError);
}

TEST(EnumerateFolderTest, AListingIntoEntriesOfAnotherFolderKeepsNothingOfThem) {
  support::TempFolder root;
  // The folder listed first: longer names, a folder and links to it, so that
  // every entry the next listing takes over was a folder or a link.
  const std::string folder = root / "first/a folder with a name longer than the next ones";
  support::MakeFolders(folder);
  for (int i = 0; i < 6; ++i)
    support::MakeLink(folder, root / ("first/a link to the folder, long named " + std::to_string(i)));
  support::WriteFile(root / "second/x.mp3", support::Bytes{1});
  support::WriteFile(root / "second/y.m4a", support::Bytes{1});

  std::vector<TDirEntry> entries;
  const std::size_t first = EnumerateFolder(root / "first", entries);
  // At least ".", ".." and the folder; links that could not be made lower the count but not below
  // three.
  EXPECT_GE(first, 3u);
  const std::size_t second = EnumerateFolder(root / "second", entries);
  const std::vector<TDirEntry> expected = EnumerateFolder(root / "second");
  // The return value, not the vector's size, tells how many entries are valid. The vector keeps at
  // least `first` elements from the earlier listing as spare room.
  ASSERT_EQ(second, expected.size());
  ASSERT_GE(entries.size(), first);  // what was there before stays as spare room
  std::vector<std::string> files;
  for (std::size_t i = 0; i < second; ++i) {
    EXPECT_EQ(entries[i].Name, expected[i].Name);
    EXPECT_EQ(entries[i].IsFolder, expected[i].IsFolder) << entries[i].Name;
    // None of the second folder's entries is a link, so any IsLink still set would be a leftover
    // from an earlier entry in the same slot.
    EXPECT_FALSE(entries[i].IsLink) << entries[i].Name;
    if (!entries[i].IsFolder) files.push_back(entries[i].Name);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"x.mp3", "y.m4a"}));
}

TEST(EnumerateFolderTest, AListingEndsWithoutAnErrorAtItsMostEntries) {
  support::TempFolder folder;
  for (int i = 0; i < 10; ++i) support::WriteFile(folder / ("song " + std::to_string(i) + ".mp3"), support::Bytes{1});
  const std::vector<TDirEntry> whole = EnumerateFolder(folder.Path());
  ASSERT_EQ(whole.size(), 12u);  // "." and ".." too
  // The limit caps the count at min(most, 12): 0 gives none, 5 gives 5, and both 12 and 100 give
  // all 12. A listing cut short still reports error 0.
  for (const std::size_t most : {std::size_t{0}, std::size_t{5}, std::size_t{12}, std::size_t{100}}) {
    std::vector<TDirEntry> entries;
    int error = -1;
    const std::size_t count = EnumerateFolder(folder.Path(), entries, &error, most);
    EXPECT_EQ(count, std::min(most, whole.size())) << most;
    EXPECT_EQ(error, 0) << most;
    // Entries of a shortened listing must be the leading entries of the whole listing, in the same
    // order.
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(entries[i].Name, whole[i].Name) << most;
  }
}

TEST(FolderTest, CreatesOneLevelOnly) {
  support::TempFolder folder;
  // CreateFolder returns false when the parent is missing or the folder already exists, so it
  // never builds a chain of folders.
  EXPECT_FALSE(CreateFolder(folder / "a/b"));
  EXPECT_TRUE(CreateFolder(folder / "a"));
  EXPECT_FALSE(CreateFolder(folder / "a"));
  EXPECT_TRUE(FolderExists(folder / "a"));
  EXPECT_FALSE(FolderExists(folder / "b"));
}

TEST(MatchesExtensionWildcardTest, IgnoresLetterCaseAndNeedsTheDot) {
  // The extension is compared without regard to letter case and must follow a dot. A name that is
  // only ".mp3" matches, while "amp3" and "a.mp3x" do not.
  EXPECT_TRUE(MatchesExtensionWildcard("a.MP3", "mp3"));
  EXPECT_TRUE(MatchesExtensionWildcard(".mp3", "mp3"));
  EXPECT_FALSE(MatchesExtensionWildcard("amp3", "mp3"));
  EXPECT_FALSE(MatchesExtensionWildcard("a.mp3x", "mp3"));
}

}  // namespace
}  // namespace platform
