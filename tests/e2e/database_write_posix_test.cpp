// Database writes that fail where a test cannot make a card fail: system calls
// made to fail by strace. A failure anywhere on the way, the flushes of the new
// folders and of the database folder after the rename included, is a write error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/card_builder.h"
#include "support/run_program.h"
#include "support/system.h"

namespace {

using support::Bytes;
using Lines = std::vector<std::string>;

// The leak check of a sanitizer build cannot run under strace (ptrace); the
// program's own tests outside strace keep it.
support::RunOptions Traced() {
  support::RunOptions options;
  options.Environment = {"ASAN_OPTIONS=detect_leaks=0"};
  return options;
}

bool CanInjectFaults() {
  return std::system("strace -qq -o /dev/null -e trace=getpid -e inject=getpid:retval=1 true >/dev/null 2>&1") == 0;
}

struct WriteFaultCase {
  const char* name;
  bool has_folders;      // the card holds the database folders and an old database
  const char* syscall;   // the system call made to fail
  const char* error;     // with this error
  int when;              // on its n-th call
  const char* first_line_start;  // the report's first line ("<path>" and the reason follow for a create error)
  const char* reason;
};

class DatabaseWriteFaultTest : public testing::TestWithParam<WriteFaultCase> {};

void PrintTo(const WriteFaultCase& c, std::ostream* out) { *out << c.name; }

TEST_P(DatabaseWriteFaultTest, IsAWriteErrorAndNeverACompleteRun) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace processes here";
  const WriteFaultCase& c = GetParam();
  support::TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  const Bytes previous(300, 0x44);
  if (c.has_folders) card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);

  const std::string inject = std::string("inject=") + c.syscall + ":error=" + c.error + ":when=" + std::to_string(c.when);
  const auto result = support::RunProgram(
      "/usr/bin/env", {"strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + c.syscall, "-e", inject,
                       support::ProgramPath(), card.Root()},
      Traced());

  EXPECT_EQ(result.ExitStatus, 1) << result.Errors;
  const Lines output = support::TranscriptLines(result.Output);
  EXPECT_EQ(output.back(), "Writing iTunesDB...");
  const std::string db = card.DatabasePath();
  std::string first_line = c.first_line_start;
  if (first_line == "Cannot create file") first_line += " \"" + db + "\". " + c.reason;
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"sonivar-zazi: " + first_line, "sonivar-zazi: while writing \"" + db + "\": " + c.reason}));
  // Whatever the database is now, no temporary file is left beside it.
  const Lines entries = card.DatabaseFolderEntries();
  EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const std::string& name) { return name == "iTunesDB"; }))
      << entries.size();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DatabaseWriteFaultTest,
    testing::Values(
        // Flushes: of the new file (1), then of its folder after the rename (2).
        WriteFaultCase{"FileFlush", true, "fsync", "EIO", 1, "Stream write error", "Input/output error"},
        WriteFaultCase{"FolderFlushAfterTheRename", true, "fsync", "EIO", 2, "Stream write error",
                       "Input/output error"},
        // On a card without the folders: the card root's flush after "iTunes" is made,
        // then that of "iTunes" after "iTunes_Control", then of "iTunes_Control".
        WriteFaultCase{"FlushOfTheCardRootAfterANewFolder", false, "fsync", "EIO", 1, "Stream write error",
                       "Input/output error"},
        WriteFaultCase{"FlushOfANewFolderAfterTheNextOne", false, "fsync", "EIO", 3, "Stream write error",
                       "Input/output error"},
        WriteFaultCase{"FolderFlushAfterTheRenameInNewFolders", false, "fsync", "EIO", 5, "Stream write error",
                       "Input/output error"},
        WriteFaultCase{"FolderCreation", false, "mkdirat", "EROFS", 2, "Cannot create file",
                       "Read-only file system"},
        WriteFaultCase{"Rename", true, "renameat", "EIO", 1, "Cannot create file", "Input/output error"}),
    [](const testing::TestParamInfo<WriteFaultCase>& info) { return std::string(info.param.name); });

TEST(DatabaseWriteTest, NewFoldersAreFlushedIntoTheirParentsBeforeTheDatabaseIsWritten) {
  if (!CanInjectFaults()) GTEST_SKIP() << "strace cannot trace processes here";
  support::TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  support::TempFolder log_folder;
  const std::string log = log_folder / "calls";
  const auto result = support::RunProgram(
      "/usr/bin/env", {"strace", "-qq", "-o", log, "-e", "trace=mkdirat,fsync,renameat", "-e", "signal=none",
                       support::ProgramPath(), card.Root()},
      Traced());
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  // Each new folder is followed by the flush of the folder it was made in (the
  // same descriptor); the rename by the flush of the database folder. The kept
  // rows beside the database are written the same way, after it.
  const Bytes bytes = support::ReadFile(log);
  std::string text(bytes.begin(), bytes.end());
  Lines calls;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t comma = line.find_first_of(",)");
    if (line.find('(') != std::string::npos && comma != std::string::npos) calls.push_back(line.substr(0, comma) + ")");
  }
  ASSERT_EQ(calls.size(), 12u) << text;
  for (int level = 0; level < 3; ++level) {
    const std::string made_in = calls[2 * level].substr(calls[2 * level].find('('));
    EXPECT_EQ(calls[2 * level], "mkdirat" + made_in) << text;
    EXPECT_EQ(calls[2 * level + 1], "fsync" + made_in) << text;
  }
  EXPECT_EQ(calls[6].substr(0, 6), "fsync(") << text;  // the new file
  EXPECT_EQ(calls[7].substr(0, 9), "renameat(") << text;
  EXPECT_EQ(calls[8].substr(0, 6), "fsync(") << text;
  EXPECT_EQ(calls[7].substr(8), calls[8].substr(5)) << text;  // in the folder it renamed in
  EXPECT_EQ(calls[9].substr(0, 6), "fsync(") << text;  // the kept rows
  EXPECT_EQ(calls[10].substr(0, 9), "renameat(") << text;
  EXPECT_EQ(calls[11].substr(0, 6), "fsync(") << text;
  EXPECT_EQ(calls[10].substr(8), calls[11].substr(5)) << text;
}

}  // namespace
