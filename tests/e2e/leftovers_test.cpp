// Nothing is left on the card: a run ended by a signal while it writes the
// database removes its temporary file, and a run removes the temporary files
// that interrupted runs left long ago.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/card_builder.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;
using Lines = std::vector<std::string>;

// strace can deliver a signal to the program at the moment it flushes the
// temporary file to the disk: the file is then complete and not yet renamed.
bool CanInjectSignals() {
  return std::system("strace -qq -o /dev/null -e trace=getpid -e inject=getpid:retval=1 true >/dev/null 2>&1") ==
         0;
}

struct SignalCase {
  const char* name;
  int signal_number;
};

class InterruptedWriteTest : public testing::TestWithParam<SignalCase> {};

#ifdef SIGHUP
constexpr int kHangUp = SIGHUP;
#else
constexpr int kHangUp = 1;  // Windows has no SIGHUP; the case is skipped there
#endif

TEST_P(InterruptedWriteTest, RemovesTheTemporaryFileAndKeepsThePreviousDatabase) {
  if (support::kWindows)
    GTEST_SKIP() << "signals are injected by strace; a Windows console control event cannot be sent to a child "
                    "at the moment it flushes the file";
  if (!CanInjectSignals()) GTEST_SKIP() << "strace cannot trace processes here";
  support::TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  const Bytes previous(300, 0x44);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);

  const int signal_number = GetParam().signal_number;
  const auto result = support::RunProgram(
      "/usr/bin/env", {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                       "inject=fsync:signal=" + std::to_string(signal_number) + ":when=1", support::ProgramPath(),
                       card.Root()});
  // The program ends by the signal itself (strace ends the same way).
  EXPECT_EQ(result.Signal, signal_number) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output).back(), "Writing iTunesDB...");
  EXPECT_EQ(card.DatabaseFolderEntries(), Lines{"iTunesDB"});
  EXPECT_EQ(card.Database(), previous);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWriteTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"HangUp", kHangUp}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Sets the file's last modification `seconds` back from now.
void Age(const std::string& path, long seconds) {
  std::filesystem::last_write_time(support::FileSystemPath(path),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(LeftoverTest, RemovesOnlyOldTemporaryFilesOfItsOwnPattern) {
  support::TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  const std::string folder = "iTunes/iTunes_Control/iTunes/";
  const Lines old_names = {"iTunesDB.tmp-0a1b2c3d4z",    // ours, two hours old: removed
                           "iTunesDB.tmp-ABCDEFGHIJ",    // capitals: not ours
                           "iTunesDB.tmp-abc",           // too short
                           "iTunesDB.tmp-abcdefghijk",   // too long
                           "iTunesDB.tmp-abcde-ghij",    // a character outside [0-9a-z]
                           "xiTunesDB.tmp-abcdefghij",   // another file's
                           "iTunesDB.bak"};
  for (const std::string& name : old_names) {
    card.AddFile(folder + name, Bytes(5, 1));
    Age(card.Path(folder + name), 2 * 3600);
  }
  card.AddFile(folder + "iTunesDB.tmp-0123456789", Bytes(5, 1));  // ours, but a run may still write it
  Age(card.Path(folder + "iTunesDB.tmp-0123456789"), 50 * 60);
  card.AddFolder(folder + "iTunesDB.tmp-folder0000");              // a folder: not a file of ours
  // The C runtime of Windows cannot set a folder's time; a young folder is spared anyway there.
  if (!support::kWindows) Age(card.Path(folder + "iTunesDB.tmp-folder0000"), 2 * 3600);

  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(card.DatabaseFolderEntries(),
            (Lines{"iTunesDB", "iTunesDB.bak", "iTunesDB.tmp-0123456789", "iTunesDB.tmp-ABCDEFGHIJ",
                   "iTunesDB.tmp-abc", "iTunesDB.tmp-abcde-ghij", "iTunesDB.tmp-abcdefghijk",
                   "iTunesDB.tmp-folder0000", "sonivar-zazi.cache", "xiTunesDB.tmp-abcdefghij"}));
}

}  // namespace
