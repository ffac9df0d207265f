// Runs on cards that fail the program: what the user sees, and what stays on the card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
            (Lines{"Cannot create file \"" + card.DatabasePath() + "\". Permission denied",
                   "while writing \"" + card.DatabasePath() + "\": Permission denied"}));
  EXPECT_EQ(card.Database(), previous);
  EXPECT_EQ(card.DatabaseFolderEntries(), Lines{"iTunesDB"});
}

TEST(CardFaultsTest, AnUnreadableMusicFileEndsTheRunNamingIt) {
  if (support::kWindows) GTEST_SKIP() << kPosixRights;
  support::TempCard card;
  card.AddFile("mobile/Locked - Song.mp3", Mp3());
  OpenToEveryone(card);
  support::SetMode(card.Path("mobile/Locked - Song.mp3"), 0);
  support::RunOptions options;
  options.RunAsUser = kNobody;
  const auto result = card.Run(options);
  EXPECT_EQ(result.ExitStatus, 1);
  const std::string path = card.Path("mobile/Locked - Song.mp3");
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"Cannot open file \"" + path + "\". Permission denied", "while reading \"" + path + "\""}));
  EXPECT_FALSE(Exists(card.DatabasePath()));
}

TEST(CardFaultsTest, MusicFilesGoneAfterDiscoveryEndTheRunNamingThem) {
  if (support::kWindows) GTEST_SKIP() << "the file is taken away by strace";
  if (std::system("strace -qq -o /dev/null -e trace=getpid -e inject=getpid:retval=1 true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  // Discovery lists the file; its opening for reading then finds it gone, as a
  // file removed between the two.
  support::RunOptions traced;
  traced.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // a sanitizer's leak check cannot run under strace
  for (const char* name : {"mobile/Gone - Song.mp3", "mobile/Gone - Clip.m4a"}) {
    support::TempCard card;
    card.AddFile(name, Mp3());
    const std::string path = card.Path(name);
    const auto result = support::RunProgram(
        "/usr/bin/env", {"strace", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=openat,open,stat,newfstatat,statx", "-e",
                         "inject=openat,open,stat,newfstatat,statx:error=ENOENT", support::ProgramPath(), card.Root()},
        traced);
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(support::TranscriptLines(result.Errors),
              (Lines{"Cannot open file \"" + path + "\". No such file or directory",
                     "while reading \"" + path + "\""}));
    EXPECT_FALSE(Exists(card.DatabasePath()));
  }
}

TEST(CardFaultsTest, AFifoNamedLikeMusicIsRefusedInsteadOfWaitedFor) {
  if (support::kWindows) GTEST_SKIP() << "a FIFO is a POSIX file; Windows has none on a card";
  support::TempCard card;
  card.AddFolder("mobile");
  const std::string path = card.Path("mobile/Pipe - Song.mp3");
  ASSERT_TRUE(support::MakeFifo(path));
  const auto result = card.Run();
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"Cannot open file \"" + path + "\". Not a regular file", "while reading \"" + path + "\""}));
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
    EXPECT_EQ(support::TranscriptLines(result.Errors), Lines{"Stream write error"});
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
