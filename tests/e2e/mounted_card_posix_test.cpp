// Started from the computer with no card named, the program finds the card
// among the mounted file systems. Here the cards are real exFAT file systems:
// image files on loop devices, mounted through FUSE, as a desktop mounts a card
// ("fuseblk" from a block device). That needs root, /dev/fuse, loop devices and
// the tools of exfatprogs and exfat-fuse; where they are missing the tests say
// so, and fail under CI instead of passing unseen.
//
// The mounts are made in a mount namespace of this test process's own, so
// other programs (other tests running at the same time) never see them; the
// programs this test starts do. Every mount and loop device is undone when its
// card goes, whatever the test's result.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/card_root.h"
#include "support/card_builder.h"
#include "support/run_program.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using support::Bytes;

const char* const kNoCardMessage =
    "sonivar-zazi: the program is not on a card, and no mounted FAT or exFAT card holds an iTunes or mobile "
    "folder; start it from the card, or name the card: sonivar-zazi /media/CARD\r\n";

std::string ToolPath(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = folder + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs a tool; its output, or the reason it failed in `error`.
std::string RunTool(const std::string& name, const std::vector<std::string>& arguments, std::string& error) {
  const std::string tool = ToolPath(name);
  if (tool.empty()) {
    error = name + " is not installed";
    return {};
  }
  const support::ProgramResult result = support::RunProgram(tool, arguments);
  if (result.ExitStatus != 0) error = name + " failed (status " + std::to_string(result.ExitStatus) + "): " + result.Errors;
  return result.Output;
}

// Why this process cannot mount cards; empty when it can. Done once: the
// process moves into a mount namespace of its own whose mounts stay private.
std::string PrepareMounting() {
  static const std::string reason = []() -> std::string {
    if (::geteuid() != 0) return "mounting a card needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "there is no /dev/fuse";
    for (const char* tool : {"mkfs.exfat", "losetup", "mount.exfat-fuse"})
      if (ToolPath(tool).empty()) return std::string(tool) + " is not installed (exfatprogs, exfat-fuse)";
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace of its own: " + std::string(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "cannot make the mounts private: " + std::string(std::strerror(errno));
    return {};
  }();
  return reason;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// An exFAT card of 8 MiB mounted at `mount_point` through a loop device.
class ExfatCard {
 public:
  ExfatCard(const support::TempFolder& work, const std::string& name, const std::string& mount_point)
      : image_(work / (name + ".img")), mount_point_(mount_point) {
    support::WriteFile(image_, Bytes{});
    fs::resize_file(image_, 8 << 20);
    RunTool("mkfs.exfat", {image_}, error_);
    if (!error_.empty()) return;
    device_ = RunTool("losetup", {"-f", "--show", image_}, error_);
    while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r')) device_.pop_back();
    if (!error_.empty()) return;
    support::MakeFolders(mount_point_);
    RunTool("mount.exfat-fuse", {device_, mount_point_}, error_);
    mounted_ = error_.empty();
  }
  ~ExfatCard() {
    if (mounted_ && ::umount2(mount_point_.c_str(), 0) != 0) ::umount2(mount_point_.c_str(), MNT_DETACH);
    if (!device_.empty()) {
      std::string ignored;
      RunTool("losetup", {"-d", device_}, ignored);
    }
  }
  ExfatCard(const ExfatCard&) = delete;
  ExfatCard& operator=(const ExfatCard&) = delete;

  const std::string& Error() const { return error_; }
  const std::string& Root() const { return mount_point_; }
  std::string Path(const std::string& relative) const { return mount_point_ + "/" + relative; }
  std::string DatabasePath() const { return Path("iTunes/iTunes_Control/iTunes/iTunesDB"); }

 private:
  std::string image_;
  std::string mount_point_;
  std::string device_;
  std::string error_;
  bool mounted_ = false;
};

class MountedCardTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = PrepareMounting();
    if (!reason.empty()) {
      if (UnderCi()) FAIL() << "cannot mount a card on this machine: " << reason;
      GTEST_SKIP() << "cannot mount a card on this machine: " << reason;
    }
    // The program must look for the card: it lies on the system's own disk.
    if (!platform::IsSystemDisk(platform::MountPointPrefixOf(support::ProgramPath())))
      GTEST_SKIP() << "the built program " << support::ProgramPath() << " is not on the file system of \"/\"";
  }

  // Mounts a new card; the test stops when that fails.
  ExfatCard& Mount(const std::string& mount_folder_name) {
    cards_.push_back(std::make_unique<ExfatCard>(work_, "card" + std::to_string(cards_.size()), work_ / mount_folder_name));
    return *cards_.back();
  }

  support::ProgramResult RunWithoutArgument() const { return support::RunProgram(support::ProgramPath(), {}); }

  support::TempFolder work_;
  std::vector<std::unique_ptr<ExfatCard>> cards_;
};

TEST_F(MountedCardTest, TheOnlyCardIsFoundAndWritten) {
  // A space in the mount point: the mount table writes it as \040.
  const ExfatCard& card = Mount("Player Card");
  ASSERT_EQ(card.Error(), "");
  support::WriteFile(card.Path("mobile/Band - Song.mp3"), Bytes(400, 0));

  const auto result = RunWithoutArgument();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  const std::vector<std::string> lines = support::TranscriptLines(result.Output);
  ASSERT_GE(lines.size(), 2u) << result.Output;
  EXPECT_EQ(lines[0], "Card: " + card.Root());
  EXPECT_TRUE(lines[1].starts_with("Sonivar Zazi ")) << lines[1];
  EXPECT_NE(result.Output.find("\r\n" + card.Path("mobile/Band - Song.mp3") + "\r\n"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("Complete! Total: 1 files."), std::string::npos) << result.Output;
  ASSERT_TRUE(fs::is_regular_file(card.DatabasePath()));
  const auto dump = support::RunProgram(support::ProgramPath(), {"--dump", card.DatabasePath()});
  EXPECT_EQ(dump.ExitStatus, 0) << dump.Errors;
  EXPECT_NE(dump.Output.find(":mobile:Band - Song.mp3"), std::string::npos) << dump.Output;

  // A card named on the command line is taken as before, whatever is mounted.
  support::TempCard named;
  named.AddFile("mobile/Other - Tune.mp3", Bytes(400, 0));
  const Bytes before = support::ReadFile(card.DatabasePath());
  const auto named_result = named.Run();
  EXPECT_EQ(named_result.ExitStatus, 0) << named_result.Errors;
  EXPECT_TRUE(named_result.Output.starts_with("Sonivar Zazi ")) << named_result.Output;
  EXPECT_TRUE(fs::is_regular_file(named.DatabasePath()));
  EXPECT_EQ(support::ReadFile(card.DatabasePath()), before);
}

TEST_F(MountedCardTest, SeveralCardsAreListedAndNoneIsWritten) {
  const ExfatCard& first = Mount("Player Card");
  // A backslash in the mount point: the mount table writes it as \134.
  const ExfatCard& second = Mount("card\\2");
  ASSERT_EQ(first.Error(), "");
  ASSERT_EQ(second.Error(), "");
  support::MakeFolders(first.Path("mobile"));
  support::MakeFolders(second.Path("ITUNES"));

  const auto result = RunWithoutArgument();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, "sonivar-zazi: several cards are mounted; name one:\r\n" + first.Root() + "\r\n" +
                               second.Root() + "\r\n");
  EXPECT_FALSE(fs::exists(first.Path("iTunes")));
  EXPECT_FALSE(fs::exists(second.DatabasePath()));
}

TEST_F(MountedCardTest, ACardWithoutPlayerFoldersIsNotTaken) {
  const ExfatCard& card = Mount("camera");
  ASSERT_EQ(card.Error(), "");
  support::WriteFile(card.Path("DCIM/Band - Song.mp3"), Bytes(400, 0));
  support::WriteFile(card.Path("iTunes.mp3"), Bytes(400, 0));

  const auto result = RunWithoutArgument();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, kNoCardMessage);
  EXPECT_FALSE(fs::exists(card.Path("iTunes")));
}

// A program on a file system of its own that is no card (a separate /home, a
// tmpfs /tmp) looks for the card as from the system's disk.
TEST_F(MountedCardTest, AProgramOnANonCardFileSystemSearchesForTheCard) {
  const ExfatCard& card = Mount("Player Card");
  ASSERT_EQ(card.Error(), "");
  support::WriteFile(card.Path("mobile/Band - Song.mp3"), Bytes(400, 0));
  const std::string home = work_ / "home";
  support::MakeFolders(home);
  ASSERT_EQ(::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64m"), 0) << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{home};
  const std::string program = home + "/sonivar-zazi";
  fs::copy_file(support::ProgramPath(), program);
  // A desktop library's iTunes folder does not make the file system a card.
  support::MakeFolders(home + "/iTunes/iTunes Media");

  const auto result = support::RunProgram(program, {});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_TRUE(result.Output.starts_with("Card: " + card.Root() + "\r\n")) << result.Output;
  EXPECT_TRUE(fs::is_regular_file(card.DatabasePath()));
  EXPECT_FALSE(fs::exists(home + "/iTunes/iTunes_Control"));

  // With the player's own folder it is taken as the card.
  support::MakeFolders(home + "/ITUNES/itunes_control");
  fs::remove_all(home + "/iTunes");
  const auto own = support::RunProgram(program, {});
  ASSERT_EQ(own.ExitStatus, 0) << own.Errors;
  EXPECT_TRUE(own.Output.starts_with("Sonivar Zazi ")) << own.Output;
  EXPECT_TRUE(fs::is_regular_file(home + "/ITUNES/itunes_control/iTunes/iTunesDB") ||
              fs::is_regular_file(home + "/iTunes/iTunes_Control/iTunes/iTunesDB"));
}

// A card whose mount point's parent folder is covered by a later mount cannot
// be reached: it is no candidate, and nothing is written on the covering one.
TEST_F(MountedCardTest, ACardCoveredByALaterMountIsNotTaken) {
  support::MakeFolders(work_ / "media");
  const ExfatCard& card = Mount("media/CARD");
  ASSERT_EQ(card.Error(), "");
  support::MakeFolders(card.Path("mobile"));
  const std::string media = work_ / "media";
  ASSERT_EQ(::mount("tmpfs", media.c_str(), "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{media};
  support::MakeFolders(media + "/CARD/mobile");

  const auto result = RunWithoutArgument();
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_EQ(result.Errors, kNoCardMessage);
  EXPECT_FALSE(fs::exists(media + "/CARD/iTunes"));
}

}  // namespace
