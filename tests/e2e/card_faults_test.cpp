// Runs on cards that fail the program: what the user sees, and what stays on the card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/card_builder.h"
#include "support/mpeg_builder.h"

namespace {

using support::Bytes;
using Lines = std::vector<std::string>;

constexpr int kNobody = 65534;

// Lets another user walk the card and read its files: the faults below take
// rights away from that user where root would not be stopped by them.
void OpenToEveryone(const support::TempCard& card) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(card.Root())) {
    if (entry.is_symlink()) continue;
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }
  ::chmod(card.Root().c_str(), 0777);
}

Bytes Mp3() { return support::BuildFrames(support::MpegHeaderFields{}, 4); }

TEST(CardFaultsTest, AWriteProtectedDatabaseFolderKeepsThePreviousDatabase) {
  support::TempCard card;
  card.AddFile("mobile/A - B.mp3", Mp3());
  const Bytes previous(500, 0x33);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);
  OpenToEveryone(card);
  ::chmod(card.Path("iTunes/iTunes_Control/iTunes").c_str(), 0555);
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
  support::TempCard card;
  card.AddFile("mobile/Locked - Song.mp3", Mp3());
  OpenToEveryone(card);
  ::chmod(card.Path("mobile/Locked - Song.mp3").c_str(), 0);
  support::RunOptions options;
  options.RunAsUser = kNobody;
  const auto result = card.Run(options);
  EXPECT_EQ(result.ExitStatus, 1);
  const std::string path = card.Path("mobile/Locked - Song.mp3");
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"Cannot open file \"" + path + "\". Permission denied", "while reading \"" + path + "\""}));
  struct stat info {};
  EXPECT_NE(::stat(card.DatabasePath().c_str(), &info), 0);
}

TEST(CardFaultsTest, MusicFilesGoneAfterDiscoveryEndTheRunNamingThem) {
  // A link whose target is gone is listed like a file and then cannot be read,
  // as a file removed between discovery and reading.
  for (const char* name : {"mobile/Gone - Song.mp3", "mobile/Gone - Clip.m4a"}) {
    support::TempCard card;
    card.AddFolder("mobile");
    ASSERT_EQ(::symlink(card.Path("nowhere").c_str(), card.Path(name).c_str()), 0);
    const auto result = card.Run();
    EXPECT_EQ(result.ExitStatus, 1);
    const std::string path = card.Path(name);
    EXPECT_EQ(support::TranscriptLines(result.Errors),
              (Lines{"Cannot open file \"" + path + "\". No such file or directory",
                     "while reading \"" + path + "\""}));
    struct stat info {};
    EXPECT_NE(::stat(card.DatabasePath().c_str(), &info), 0);
  }
}

TEST(CardFaultsTest, AFifoNamedLikeMusicIsRefusedInsteadOfWaitedFor) {
  support::TempCard card;
  card.AddFolder("mobile");
  const std::string path = card.Path("mobile/Pipe - Song.mp3");
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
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
    struct stat info {};
    EXPECT_NE(::stat(card.DatabasePath().c_str(), &info), 0);
  }
}

TEST(CardFaultsTest, AFolderLoopListsEveryFileOnce) {
  support::TempCard card;
  card.AddFile("mobile/deep/A - B.m4a", Bytes(10, 0));
  ASSERT_EQ(::symlink(card.Path("mobile").c_str(), card.Path("mobile/deep/loop").c_str()), 0);
  ASSERT_EQ(::symlink(card.Path("mobile").c_str(), card.Path("iTunes").c_str()), 0);
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output).at(7), "Complete! Total: 1 files.");
}

}  // namespace
