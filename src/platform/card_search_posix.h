#pragma once
// The card search of POSIX systems, over the mount table of Linux
// (/proc/self/mountinfo). The system is asked through replaceable functions, so
// that the rules can be tried on tables of mounts that no machine has.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of the mount table.
struct TMountEntry {
  std::string Device;      // "major:minor" of the file system ("8:17")
  std::string Root;        // the folder of the file system mounted there ("/" for all of it)
  std::string MountPoint;  // where it is mounted, its escapes decoded
  std::string Type;        // "vfat", "exfat", "fuseblk", "ext4" ...
  std::string Source;      // "/dev/sdb1", its escapes decoded
};

// The lines of a mountinfo text. In its paths the kernel writes space, tab,
// newline and backslash as \040, \011, \012 and \134. Malformed lines are left out.
std::vector<TMountEntry> ParseMountInfo(std::string_view text);

// What the card search asks of the system beyond the mount table.
struct TMountProbe {
  // "major:minor" of a block device, or nothing when the path is not one.
  std::function<std::optional<std::string>(const std::string& path)> BlockDeviceNumber;
  // The whole disks a device lies on: the device itself for a disk, its disk for
  // a partition, the disks below a mapped device (LVM, encryption, RAID).
  std::function<std::vector<std::string>(const std::string& device)> DisksOf;
  // Whether a mount point's root holds an "iTunes" or "mobile" folder.
  std::function<bool(const std::string& root)> HoldsPlayerFolder;
  // Whether a root holds "iTunes/iTunes_Control" (letter case ignored).
  std::function<bool(const std::string& root)> HoldsPlayerControlFolder;
};

// The probe of the running system (/dev, /sys).
TMountProbe SystemMountProbe();

// The text of /proc/self/mountinfo; empty when it cannot be read.
std::string ReadMountTable();

// The mount points of `mountinfo` that hold a card: mounts of a whole FAT or
// exFAT file system (vfat, msdos, exfat, or fuseblk from a block device), not on
// a disk of the file system of "/", whose root holds a player folder. A mount
// that cannot be reached any more, covered by a later mount on its mount point
// or on a folder above it, is left out, and a file system mounted twice counts once.
std::vector<std::string> CardsInMountTable(std::string_view mountinfo, const TMountProbe& probe);

// Whether the file system mounted at `mount_point` ("/" for the root) looks
// like a card by the mount table (see LooksLikeCard): the last mount there is
// a FAT or exFAT one as above, or its root holds "iTunes/iTunes_Control".
bool MountLooksLikeCard(std::string_view mountinfo, const std::string& mount_point, const TMountProbe& probe);

}  // namespace platform
