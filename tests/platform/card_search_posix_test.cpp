// The card search on Linux, tried on mount tables that stand for machines: a
// system disk with its EFI partition, cards, USB sticks, FUSE and bind mounts.
#include "platform/card_search_posix.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// A desktop: the system on an NVMe disk, its EFI partition (FAT) on the same
// disk, and file systems without a device.
const std::string kSystem =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:23 / /dev/shm rw,nosuid,nodev shared:3 - tmpfs tmpfs rw\n"
    "25 22 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077\n"
    "26 22 0:50 / /home/me/remote rw,nosuid,nodev,relatime shared:40 - fuse.sshfs me@host:/ rw,user_id=1000\n";

// The probe of that machine: its block devices, their disks, and the mount
// points whose root holds a player folder.
struct FakeMachine {
  std::map<std::string, std::string> BlockDevices = {
      {"/dev/nvme0n1p1", "259:1"}, {"/dev/nvme0n1p2", "259:2"}, {"/dev/sda1", "8:1"},   {"/dev/sdb1", "8:17"},
      {"/dev/sdc1", "8:33"},       {"/dev/loop0", "7:0"},       {"/dev/mapper/root", "254:1"}};
  std::map<std::string, std::vector<std::string>> Disks = {{"259:1", {"259:0"}}, {"259:2", {"259:0"}},
                                                           {"8:1", {"8:0"}},     {"8:17", {"8:16"}},
                                                           {"8:33", {"8:32"}},   {"254:1", {"8:0"}}};
  std::set<std::string> WithPlayerFolder;

  TMountProbe Probe() const {
    TMountProbe probe;
    probe.BlockDeviceNumber = [this](const std::string& path) -> std::optional<std::string> {
      const auto found = BlockDevices.find(path);
      if (found == BlockDevices.end()) return std::nullopt;
      return found->second;
    };
    probe.DisksOf = [this](const std::string& device) {
      const auto found = Disks.find(device);
      return found == Disks.end() ? std::vector<std::string>{device} : found->second;
    };
    probe.HoldsPlayerFolder = [this](const std::string& root) { return WithPlayerFolder.count(root) > 0; };
    return probe;
  }
};

struct MountTableCase {
  const char* Name;
  std::string Table;
  std::set<std::string> WithPlayerFolder;
  std::vector<std::string> Expected;
};

class CardsInMountTableTest : public testing::TestWithParam<MountTableCase> {};

TEST_P(CardsInMountTableTest, FindsTheCards) {
  FakeMachine machine;
  machine.WithPlayerFolder = GetParam().WithPlayerFolder;
  EXPECT_EQ(CardsInMountTable(GetParam().Table, machine.Probe()), GetParam().Expected);
}

const std::string kCardB = "40 22 8:17 / /media/me/CARD rw,nosuid,nodev shared:50 - vfat /dev/sdb1 rw,uid=1000,showexec\n";
const std::string kCardC = "41 22 8:33 / /media/me/PLAYER rw,nosuid,nodev shared:51 - exfat /dev/sdc1 rw,uid=1000\n";

INSTANTIATE_TEST_SUITE_P(
    Machines, CardsInMountTableTest,
    testing::Values(
        // The EFI partition is FAT and may hold anything: it is on the system's disk.
        MountTableCase{"NoCardButTheSystemsEfiPartition", kSystem, {"/boot/efi", "/", "/dev/shm"}, {}},
        MountTableCase{"OneFatCard", kSystem + kCardB, {"/media/me/CARD"}, {"/media/me/CARD"}},
        MountTableCase{"OneExfatCard", kSystem + kCardC, {"/media/me/PLAYER"}, {"/media/me/PLAYER"}},
        MountTableCase{"MsdosCard",
                       kSystem + "40 22 8:17 / /mnt/card rw - msdos /dev/sdb1 rw\n",
                       {"/mnt/card"},
                       {"/mnt/card"}},
        MountTableCase{"TwoCardsInTheOrderOfTheTable",
                       kSystem + kCardC + kCardB,
                       {"/media/me/CARD", "/media/me/PLAYER"},
                       {"/media/me/PLAYER", "/media/me/CARD"}},
        MountTableCase{"ACardWithoutPlayerFolders", kSystem + kCardB + kCardC, {"/media/me/PLAYER"}, {"/media/me/PLAYER"}},
        MountTableCase{"AnExt4UsbStick",
                       kSystem + "42 22 8:33 / /media/me/STICK rw,nosuid - ext4 /dev/sdc1 rw\n",
                       {"/media/me/STICK"},
                       {}},
        MountTableCase{"EscapedMountPoint",
                       kSystem + "40 22 8:17 / /media/me/MY\\040CARD\\011a\\012b\\134c rw - vfat /dev/sdb1 rw\n",
                       {"/media/me/MY CARD\ta\nb\\c"},
                       {"/media/me/MY CARD\ta\nb\\c"}},
        // A backslash the kernel did not write as an escape stays as it is.
        MountTableCase{"BackslashWithoutDigits",
                       kSystem + "40 22 8:17 / /media/me/A\\9 rw - vfat /dev/sdb1 rw\n",
                       {"/media/me/A\\9"},
                       {"/media/me/A\\9"}},
        // exFAT through FUSE: the loop device or the stick is the source.
        MountTableCase{"FuseblkFromABlockDevice",
                       kSystem + "43 22 7:0 / /tmp/card rw,nosuid,nodev - fuseblk /dev/loop0 rw,user_id=0\n",
                       {"/tmp/card"},
                       {"/tmp/card"}},
        MountTableCase{"FuseblkFromAnImageFile",
                       kSystem + "43 22 0:60 / /tmp/card rw - fuseblk /home/me/card.img rw,user_id=0\n",
                       {"/tmp/card"},
                       {}},
        MountTableCase{"FuseWithoutBlockDevice", kSystem, {"/home/me/remote"}, {}},
        // A folder of a card mounted elsewhere is not a card's root.
        MountTableCase{"BindMountOfACardsFolder",
                       kSystem + kCardB + "44 22 8:17 /mobile /srv/music rw - vfat /dev/sdb1 rw\n",
                       {"/media/me/CARD", "/srv/music"},
                       {"/media/me/CARD"}},
        MountTableCase{"OneCardMountedTwice",
                       kSystem + kCardB + "44 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n",
                       {"/media/me/CARD", "/mnt/again"},
                       {"/media/me/CARD"}},
        MountTableCase{"ACardHiddenByALaterMount",
                       kSystem + kCardB + "45 40 0:70 / /media/me/CARD rw - tmpfs tmpfs rw\n",
                       {"/media/me/CARD"},
                       {}},
        // A later mount on a folder above the mount point hides it just as well.
        MountTableCase{"ACardWhoseParentFolderIsCoveredByALaterMount",
                       kSystem + kCardB + "45 22 0:70 / /media/me rw - tmpfs tmpfs rw\n",
                       {"/media/me/CARD"},
                       {}},
        MountTableCase{"ACardUnderALaterMountOfAnotherBranch",
                       kSystem + kCardB + "45 22 0:70 / /media/me/CARD2 rw - tmpfs tmpfs rw\n" +
                           "46 22 0:71 / /media/meat rw - tmpfs tmpfs rw\n",
                       {"/media/me/CARD"},
                       {"/media/me/CARD"}},
        // A card mounted after the covering mount, inside it, is reachable.
        MountTableCase{"ACardMountedInsideAnEarlierMount",
                       kSystem + "45 22 0:70 / /media/me rw - tmpfs tmpfs rw\n" + kCardB,
                       {"/media/me/CARD"},
                       {"/media/me/CARD"}},
        // The system on LVM over sda2: sda1 is on the system's disk, sdb1 is not.
        MountTableCase{"SystemOnAMappedDevice",
                       "22 1 254:1 / / rw - ext4 /dev/mapper/root rw\n"
                       "25 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n" +
                           kCardB,
                       {"/boot/efi", "/media/me/CARD"},
                       {"/media/me/CARD"}},
        MountTableCase{"MalformedLinesAreLeftOut",
                       kSystem + "garbage\n\n40 22 8:17 / /media/me/CARD rw vfat /dev/sdb1 rw\n" +
                           "41 22 8:33 / /media/me/PLAYER rw - exfat\n" + kCardB,
                       {"/media/me/CARD", "/media/me/PLAYER"},
                       {"/media/me/CARD"}},
        MountTableCase{"EmptyTable", "", {}, {}}),
    [](const testing::TestParamInfo<MountTableCase>& info) { return std::string(info.param.Name); });

// The program's own file system, started without an argument: a card only when
// it is FAT or exFAT as the search takes them, or holds iTunes/iTunes_Control.
struct OwnFileSystemCase {
  const char* Name;
  std::string Table;
  std::string MountPoint;
  bool HoldsControlFolder;
  bool Expected;
};

class OwnFileSystemTest : public testing::TestWithParam<OwnFileSystemCase> {};

TEST_P(OwnFileSystemTest, IsACardOnlyWhenItLooksLikeOne) {
  const OwnFileSystemCase& c = GetParam();
  const FakeMachine machine;
  TMountProbe probe = machine.Probe();
  std::vector<std::string> asked;
  probe.HoldsPlayerControlFolder = [&](const std::string& root) {
    asked.push_back(root);
    return c.HoldsControlFolder;
  };
  EXPECT_EQ(MountLooksLikeCard(c.Table, c.MountPoint, probe), c.Expected);
  // The folder test looks at the program's own mount point, nothing else.
  for (const std::string& root : asked) EXPECT_EQ(root, c.MountPoint);
}

const std::string kHome = "30 22 259:3 / /home rw,relatime - ext4 /dev/nvme0n1p3 rw\n";
const std::string kBtrfsSubvolume = "31 22 0:40 /@data /data rw,relatime - btrfs /dev/nvme0n1p4 rw,subvol=/@data\n";

INSTANTIATE_TEST_SUITE_P(
    FileSystems, OwnFileSystemTest,
    testing::Values(
        OwnFileSystemCase{"FatCard", kSystem + kCardB, "/media/me/CARD", false, true},
        OwnFileSystemCase{"ExfatCard", kSystem + kCardC, "/media/me/PLAYER", false, true},
        OwnFileSystemCase{"ExfatThroughFuse",
                          kSystem + "43 22 7:0 / /tmp/card rw - fuseblk /dev/loop0 rw,user_id=0\n", "/tmp/card",
                          false, true},
        OwnFileSystemCase{"FuseblkFromAnImageFile",
                          kSystem + "43 22 0:60 / /tmp/card rw - fuseblk /home/me/card.img rw\n", "/tmp/card", false,
                          false},
        OwnFileSystemCase{"HomePartition", kSystem + kHome, "/home", false, false},
        OwnFileSystemCase{"HomePartitionHoldingThePlayersFolder", kSystem + kHome, "/home", true, true},
        OwnFileSystemCase{"BtrfsSubvolume", kSystem + kBtrfsSubvolume, "/data", false, false},
        OwnFileSystemCase{"TmpfsDevShm", kSystem, "/dev/shm", false, false},
        OwnFileSystemCase{"TmpfsHoldingThePlayersFolder", kSystem, "/dev/shm", true, true},
        OwnFileSystemCase{"NetworkFileSystem", kSystem, "/home/me/remote", false, false},
        // A FAT folder mounted elsewhere is not a card's root; a FAT file
        // system covered by an ext4 one is the ext4 one.
        OwnFileSystemCase{"BindMountOfACardsFolder",
                          kSystem + "44 22 8:17 /mobile /srv/music rw - vfat /dev/sdb1 rw\n", "/srv/music", false,
                          false},
        OwnFileSystemCase{"CardCoveredByExt4",
                          kSystem + kCardB + "45 40 8:33 / /media/me/CARD rw - ext4 /dev/sdc1 rw\n",
                          "/media/me/CARD", false, false},
        OwnFileSystemCase{"NotInTheTable", kSystem, "/nowhere", false, false}),
    [](const testing::TestParamInfo<OwnFileSystemCase>& info) { return std::string(info.param.Name); });

TEST(ParseMountInfoTest, ReadsEveryFieldPastTheOptionalOnes) {
  const std::vector<TMountEntry> entries =
      ParseMountInfo("36 35 98:0 /mnt1 /mnt\\040two rw,noatime master:1 shared:7 - ext3 /dev/my\\134disk rw,errors=continue");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Device, "98:0");
  EXPECT_EQ(entries[0].Root, "/mnt1");
  EXPECT_EQ(entries[0].MountPoint, "/mnt two");
  EXPECT_EQ(entries[0].Type, "ext3");
  EXPECT_EQ(entries[0].Source, "/dev/my\\disk");
}

TEST(SystemMountProbeTest, KnowsBlockDevicesAndTheDiskOfTheSystem) {
  const TMountProbe probe = SystemMountProbe();
  EXPECT_FALSE(probe.BlockDeviceNumber("/proc/self/mountinfo").has_value());
  EXPECT_FALSE(probe.BlockDeviceNumber("/no/such/device").has_value());
  EXPECT_FALSE(probe.BlockDeviceNumber("relative").has_value());
  // A device the system does not describe lies on itself.
  EXPECT_EQ(probe.DisksOf("4095:1048575"), std::vector<std::string>{"4095:1048575"});
  // This machine's own table: whatever it holds, "/" is never a card.
  for (const std::string& card : CardsInMountTable(ReadMountTable(), probe)) EXPECT_NE(card, "/");
  EXPECT_FALSE(ReadMountTable().empty());
}

}  // namespace
}  // namespace platform
