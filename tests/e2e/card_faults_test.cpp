// Runs on cards that fail the program: what the user sees, and what stays on the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/card_builder.h"
#include "support/mpeg_builder.h"
#include "support/system.h"

namespace {

using support::Bytes;
using Lines = std::vector<std::string>;

constexpr int kNobody = 65534;

// Lets another user walk the card and read its files: the faults below take
// rights away from that user where root would not be stopped by them.
void OpenToEveryone(const support::TempCard& card) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(card.Root())) {
    if (entry.is_symlink()) continue;
    support::SetMode(entry.path().string(), entry.is_directory() ? 0777 : 0666);
  }
  support::SetMode(card.Root(), 0777);
}

bool Exists(const std::string& path) { return std::filesystem::exists(support::FileSystemPath(path)); }

// The reason a test of POSIX rights, links or FIFOs cannot run on Windows.
constexpr const char* kPosixRights = "POSIX permission bits and another user: Windows has neither";
constexpr const char* kPosixLinks = "symbolic links on Windows need a right that users rarely have";

Bytes Mp3() { return support::BuildFrames(support::MpegHeaderFields{}, 4); }

TEST(CardFaultsTest, AWriteProtectedDatabaseFolderKeepsThePreviousDatabase) {
  if (support::kWindows) GTEST_SKIP() << kPosixRights;
  support::TempCard card;
  card.AddFile("mobile/A - B.mp3", Mp3());
  const Bytes previous(500, 0x33);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);
  OpenToEveryone(card);
  support::SetMode(card.Path("iTunes/iTunes_Control/iTunes"), 0555);
  support::RunOptions options;
  options.RunAsUser = kNobody;
  const auto result = card.Run(options);
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"sonivar-zazi: Cannot create file \"" + card.DatabasePath() + "\". Permission denied",
                   "sonivar-zazi: while writing \"" + card.DatabasePath() + "\": Permission denied"}));
  EXPECT_EQ(card.Database(), previous);
  EXPECT_EQ(card.DatabaseFolderEntries(), Lines{"iTunesDB"});
}

// An entry that is not a readable regular file costs a warning and no row; the
// rest of the card gets its database, byte for byte the one of a card without
// the entry.
struct OddEntryCase {
  const char* name;
  const char* entry;  // below the card's root
  // Makes the entry on the card; false when the system cannot.
  std::function<bool(const support::TempCard& card, const std::string& path)> make;
  const char* reason;
  bool as_nobody = false;  // permission bits stop only a user who is not root
};

const OddEntryCase kOddEntries[] = {
    {"DanglingLink", "mobile/Gone - Song.mp3",
     [](const auto& card, const auto& path) { return support::MakeLink(card.Path("nowhere"), path); },
     "the link leads nowhere"},
    {"DanglingLinkM4a", "mobile/Gone - Clip.m4a",
     [](const auto& card, const auto& path) { return support::MakeLink(card.Path("nowhere"), path); },
     "the link leads nowhere"},
    {"LinkToDevZero", "mobile/Zero - Song.mp3",
     [](const auto&, const auto& path) { return support::MakeLink("/dev/zero", path); },
     "the link leads outside the card"},
    {"LinkToDevNull", "Null - Song.mp3",
     [](const auto&, const auto& path) { return support::MakeLink("/dev/null", path); },
     "the link leads outside the card"},
    {"Fifo", "mobile/Pipe - Song.mp3", [](const auto&, const auto& path) { return support::MakeFifo(path); },
     "Not a regular file (a FIFO)"},
    // Without --read-m4a an .m4a file is not read, yet a FIFO is still no track.
    {"FifoM4a", "mobile/Pipe - Clip.m4a", [](const auto&, const auto& path) { return support::MakeFifo(path); },
     "Not a regular file (a FIFO)"},
    {"Socket", "iTunes/Socket - Song.mp3", [](const auto&, const auto& path) { return support::MakeSocket(path); },
     "Not a regular file (a socket)"},
    {"LargerThanATrackCanBe", "mobile/Film - Big.m4a",
     [](const auto&, const auto& path) {
       support::WriteFile(path, Bytes(10, 0));
       std::filesystem::resize_file(support::FileSystemPath(path), std::uintmax_t{3} << 30);  // sparse
       return true;
     },
     "larger than the 2 GB a track can have"},
    {"UnreadableFile", "mobile/Locked - Song.mp3",
     [](const auto&, const auto& path) {
       support::WriteFile(path, Mp3());
       support::SetMode(path, 0);
       return true;
     },
     "Permission denied", true},
    {"UnreadableFolder", "mobile/locked",
     [](const auto& card, const auto& path) {
       card.AddFile("mobile/locked/Hidden - Song.mp3", Mp3());
       support::SetMode(path, 0);
       return true;
     },
     "Permission denied", true},
};

class OddEntryTest : public testing::TestWithParam<OddEntryCase> {};

TEST_P(OddEntryTest, IsSkippedWithAWarningAndTheRestGetsItsDatabase) {
  if (support::kWindows) GTEST_SKIP() << "links, FIFOs, sockets and permission bits are POSIX";
  const OddEntryCase& c = GetParam();
  support::TempCard plain;
  support::TempCard card;
  for (const support::TempCard* each : {&plain, &card}) {
    each->AddFile("mobile/A - B.mp3", Mp3());
    each->AddFile("iTunes/C - D.m4a", Bytes(10, 0));
  }
  const std::string path = card.Path(c.entry);
  support::MakeFolders(support::FileSystemPath(path).parent_path().string());
  ASSERT_TRUE(c.make(card, path));
  support::RunOptions options;
  if (c.as_nobody) {
    // As root the bits would not stop the read: the program runs as another user.
    OpenToEveryone(card);
    support::SetMode(path, 0);
    options.RunAsUser = kNobody;
  }
  const auto result = card.Run(options);
  if (c.as_nobody) support::SetMode(path, 0755);  // so that the card can be removed
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            Lines{"warning: \"" + path + "\": " + c.reason + "; skipped"});
  const auto lines = support::TranscriptLines(result.Output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Complete! Total: 2 files."), lines.end()) << result.Output;
  ASSERT_EQ(plain.Run().ExitStatus, 0);
  EXPECT_EQ(card.Database(), plain.Database());
}

INSTANTIATE_TEST_SUITE_P(Entries, OddEntryTest, testing::ValuesIn(kOddEntries),
                         [](const testing::TestParamInfo<OddEntryCase>& info) { return std::string(info.param.name); });

bool StraceWorks() {
  return std::system("strace -qq -o /dev/null -e trace=getpid -e inject=getpid:retval=1 true >/dev/null 2>&1") == 0;
}

// A failure injected into the look at or the listing of one folder of the card.
struct FolderFaultCase {
  const char* name;
  const char* folder;   // below the card's root
  const char* syscall;  // the system call that fails for that folder
  const char* inject;   // what strace makes of it
  // The outcome: the card's error (exit 1, the database as it was), a warning
  // that skips the folder, or nothing at all.
  enum Outcome { kCardError, kWarning, kNothing } outcome;
  const char* reason;
};

const FolderFaultCase kFolderFaults[] = {
    // A listing that fails part way is not the end of the folder.
    {"ReadErrorInTheMiddleOfAListing", "mobile/sub", "getdents64", "error=EIO:when=2", FolderFaultCase::kCardError,
     "Input/output error"},
    {"ReadErrorInTheFirstListingOfATree", "mobile", "getdents64", "error=EIO:when=1", FolderFaultCase::kCardError,
     "Input/output error"},
    {"CardPulledDuringTheListing", "mobile/sub", "getdents64", "error=ENODEV:when=2", FolderFaultCase::kCardError,
     "No such device"},
    {"StaleFileHandle", "iTunes", "getdents64", "error=ESTALE:when=1", FolderFaultCase::kCardError,
     "Stale file handle"},
    {"ReadErrorOnTheLookAtATreesFolder", "iTunes", "newfstatat", "error=EIO", FolderFaultCase::kCardError,
     "Input/output error"},
    {"ReadErrorOnTheLookAtAFolder", "mobile/sub", "newfstatat", "error=EIO", FolderFaultCase::kCardError,
     "Input/output error"},
    {"DisconnectedOnTheFolderOpen", "mobile/sub", "openat", "error=ENOTCONN", FolderFaultCase::kCardError,
     "Transport endpoint is not connected"},
    {"ReadErrorOnTheCardsRootListing", "", "getdents64", "error=EIO:when=1", FolderFaultCase::kCardError,
     "Input/output error"},
    // A folder's own reasons cost a warning, as before.
    {"NoPermissionToOpenAFolder", "mobile/sub", "openat", "error=EACCES", FolderFaultCase::kWarning,
     "Permission denied"},
    {"AFolderThatVanishedAfterTheListing", "mobile/sub", "newfstatat", "error=ENOENT", FolderFaultCase::kWarning,
     "No such file or directory"},
    // A tree that is not there adds nothing.
    {"ATreesFolderThatIsNotThere", "iTunes", "newfstatat", "error=ENOENT", FolderFaultCase::kNothing, ""},
};

class FolderFaultTest : public testing::TestWithParam<FolderFaultCase> {};

TEST_P(FolderFaultTest, SortsTheFailureAndNeverWritesAPartialDatabase) {
  if (support::kWindows) GTEST_SKIP() << "faults are injected by strace";
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace processes here";
  const FolderFaultCase& c = GetParam();
  support::TempCard card;
  card.AddFile("mobile/sub/A - B.mp3", Mp3());
  card.AddFile("mobile/sub/C - D.m4a", Bytes(10, 0));
  card.AddFile("mobile/E - F.mp3", Mp3());
  card.AddFile("iTunes/G - H.m4a", Bytes(10, 0));
  card.AddFile("Root - Song.mp3", Mp3());
  const Bytes previous(500, 0x33);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);
  const std::string folder = std::string(c.folder).empty() ? card.Root() : card.Path(c.folder);
  support::RunOptions traced;
  traced.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // a sanitizer's leak check cannot run under strace
  const std::string syscall = c.syscall;
  const auto result = support::RunProgram(
      "/usr/bin/env", {"strace", "-qq", "-o", "/dev/null", "-P", folder, "-e", "trace=" + syscall, "-e",
                       "inject=" + syscall + ":" + c.inject, support::ProgramPath(), card.Root()},
      traced);
  const auto errors = support::TranscriptLines(result.Errors);
  const auto lines = support::TranscriptLines(result.Output);
  const bool complete = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Complete!");
  });
  switch (c.outcome) {
    case FolderFaultCase::kCardError:
      EXPECT_EQ(result.ExitStatus, 1);
      EXPECT_EQ(errors, (Lines{"sonivar-zazi: Cannot read folder \"" + folder + "\". " + c.reason,
                               "sonivar-zazi: the card failed while its files were listed; the database was left "
                               "as it was"}));
      EXPECT_FALSE(complete) << result.Output;
      EXPECT_EQ(card.Database(), previous);
      EXPECT_EQ(card.DatabaseFolderEntries(), Lines{"iTunesDB"});
      break;
    case FolderFaultCase::kWarning:
      EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
      EXPECT_EQ(errors, Lines{"warning: \"" + folder + "\": " + c.reason + "; skipped"});
      EXPECT_TRUE(complete) << result.Output;
      break;
    case FolderFaultCase::kNothing:
      EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
      EXPECT_EQ(errors, Lines{});
      EXPECT_TRUE(complete) << result.Output;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FolderFaultTest, testing::ValuesIn(kFolderFaults),
                         [](const testing::TestParamInfo<FolderFaultCase>& info) { return std::string(info.param.name); });

// An MP3 without an ID3v2 tag, larger than the file's first read: its trailer
// is read in a request of its own. That read failing is an error of the card,
// not a file without a trailer: the file is skipped with the system's reason
// instead of getting a row from its name.
TEST(CardFaultsTest, AFailedReadOfTheTrailerSkipsTheFileWithAWarning) {
  if (support::kWindows) GTEST_SKIP() << "the read is made to fail by strace";
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace processes here";
  support::RunOptions traced;
  traced.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // a sanitizer's leak check cannot run under strace
  support::TempCard card;
  const std::string name = "mobile/Band - Song.mp3";
  card.AddFile(name, support::BuildFrames(support::MpegHeaderFields{}, 1200));  // 500 KB, no tags
  card.AddFile("mobile/Here - Song.mp3", Mp3());
  const std::string path = card.Path(name);
  // Every read of the file after its first fails.
  const auto result = support::RunProgram(
      "/usr/bin/env", {"strace", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=pread64,read", "-e",
                       "inject=pread64,read:error=EIO:when=2+", support::ProgramPath(), card.Root()},
      traced);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            Lines{"warning: \"" + path + "\": Stream read error; skipped"});
  const auto lines = support::TranscriptLines(result.Output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Complete! Total: 1 files."), lines.end()) << result.Output;
}

// Files named like the devices of Windows are files of the card there too.
TEST(CardFaultsTest, FilesNamedLikeDosDevicesGetTheirRows) {
  support::TempCard card;
  card.AddFolder("mobile");
  const std::vector<std::string> names = {"COM1.mp3", "NUL.mp3", "AUX.mp3", "CON.mp3"};
  // Written through the program's own writer, which names them as the program reads them.
  for (const std::string& name : names) platform::ReplaceFileContents(card.Path("mobile/" + name), Mp3());
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const auto lines = support::TranscriptLines(result.Output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Complete! Total: 4 files."), lines.end()) << result.Output;
}

TEST(CardFaultsTest, OutputThatCannotBeWrittenEndsTheRunBeforeTheDatabase) {
  for (const bool closed : {true, false}) {
    support::TempCard card;
    card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
    support::RunOptions options;
    options.CloseOutput = closed;   // standard output closed
    options.BrokenPipe = !closed;   // or a pipe nobody reads
    const auto result = card.Run(options);
    EXPECT_EQ(result.ExitStatus, 1) << closed;
    EXPECT_EQ(support::TranscriptLines(result.Errors), Lines{"sonivar-zazi: Stream write error"});
    EXPECT_FALSE(Exists(card.DatabasePath()));
  }
}

TEST(CardFaultsTest, AFolderLoopListsEveryFileOnce) {
  if (support::kWindows) GTEST_SKIP() << kPosixLinks;
  support::TempCard card;
  card.AddFile("mobile/deep/A - B.m4a", Bytes(10, 0));
  ASSERT_TRUE(support::MakeLink(card.Path("mobile"), card.Path("mobile/deep/loop")));
  card.AddFolder("iTunes");
  ASSERT_TRUE(support::MakeLink(card.Path("mobile"), card.Path("iTunes/again")));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output).at(7), "Complete! Total: 1 files.");
}

}  // namespace
