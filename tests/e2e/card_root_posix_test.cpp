// Started without an argument, the program takes the file system it lies on as
// the card, and refuses the system's own when no card is mounted. These and the
// tests with mounted cards (mounted_card_posix_test.cpp) are the only tests that
// start the program without an argument, and ctest never runs them at the same
// time; each here runs a copy placed for the purpose.
// POSIX only: mount points, devices and other users; the Windows program's drive
// is tested in card_root_win32_test.cpp and by scripts/windows-card-test.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/card_root.h"
#include "platform/card_search.h"
#include "support/card_builder.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;

std::optional<dev_t> DeviceOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// Copies the built program into `folder`, which everyone may enter.
std::string CopyProgramInto(const std::string& folder) {
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string copy = folder + "/sonivar-zazi";
  fs::copy_file(support::ProgramPath(), copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

TEST(CardRootTest, AProgramOnTheSystemsFileSystemRefusesToRunWithoutAnArgument) {
  const std::optional<dev_t> system = DeviceOf("/");
  ASSERT_TRUE(system.has_value());
  support::TempFolder folder;
  if (DeviceOf(folder.Path()) != system)
    GTEST_SKIP() << "the temporary folder " << folder.Path() << " is not on the file system of \"/\"";
  const std::string program = CopyProgramInto(folder.Path());
  const bool itunes_existed = fs::exists("/iTunes");

  support::RunOptions options;
  // Should the refusal ever fail, the system's disk stays untouched all the same.
  options.RunAsUser = 65534;
  const auto result = support::RunProgram(program, {}, options);
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Errors,
            "sonivar-zazi: the program is not on a card, and no mounted FAT or exFAT card holds an iTunes or "
            "mobile folder; start it from the card, or name the card: sonivar-zazi /media/CARD\r\n");
  EXPECT_EQ(result.Output, "");
  if (!itunes_existed) {
    EXPECT_FALSE(fs::exists("/iTunes"));
  }

  // A --codepage alone names no card either.
  const auto with_code_page = support::RunProgram(program, {"--codepage", "1252"}, options);
  EXPECT_EQ(with_code_page.ExitStatus, 2);
  EXPECT_EQ(with_code_page.Output, "");
}

// Runs a copy from a private folder on /dev/shm, a file system of its own on
// most Linux systems: its root, /dev/shm, is then the card. The test holds a
// lock so that parallel runs do not share the database folder, and removes
// what the run created.
TEST(CardRootTest, AProgramOnAnotherFileSystemTakesItOnlyWhenItHoldsThePlayersFolder) {
  const std::string shm = "/dev/shm";
  if (DeviceOf(shm) == std::nullopt || DeviceOf(shm) == DeviceOf("/"))
    GTEST_SKIP() << "no file system apart from that of \"/\" is at hand (" << shm << ")";
  const int lock = ::open((shm + "/sonivar-zazi-card-test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  if (fs::exists(shm + "/iTunes") || fs::exists(shm + "/mobile"))
    GTEST_SKIP() << shm << " holds an iTunes or mobile folder that is not this test's";

  std::string pattern = shm + "/sonivar-zazi-card-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string program = CopyProgramInto(pattern);
  std::error_code ignored;
  // A tmpfs is no FAT file system: without the player's own folder it is not
  // the card, and the search (which finds none here) decides. Not even a
  // desktop library's iTunes folder makes it one.
  fs::create_directories(shm + "/iTunes/iTunes Media", ignored);
  const auto searched = support::RunProgram(program, {});
  const bool written_off_card = fs::exists(shm + "/iTunes/iTunes_Control", ignored);
  fs::create_directories(shm + "/iTunes/iTunes_Control", ignored);
  const auto result = support::RunProgram(program, {});
  const bool database_written = fs::is_regular_file(shm + "/iTunes/iTunes_Control/iTunes/iTunesDB", ignored);
  fs::remove_all(shm + "/iTunes", ignored);
  fs::remove_all(pattern, ignored);

  if (platform::FindMountedCards().empty()) {
    EXPECT_EQ(searched.ExitStatus, 2);
    EXPECT_EQ(searched.Output, "");
  }
  EXPECT_FALSE(written_off_card);
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_TRUE(database_written);
  EXPECT_NE(result.Output.find("Complete! Total: "), std::string::npos) << result.Output;
}

TEST(CardRootTest, ARootThatCannotBeExaminedCountsAsTheSystemsDisk) {
  EXPECT_TRUE(platform::IsSystemDisk(""));
  EXPECT_TRUE(platform::IsSystemDisk("/no/such/card/root"));
  if (DeviceOf("/dev/shm") != std::nullopt && DeviceOf("/dev/shm") != DeviceOf("/")) {
    EXPECT_FALSE(platform::IsSystemDisk("/dev/shm"));
  }
}

}  // namespace
