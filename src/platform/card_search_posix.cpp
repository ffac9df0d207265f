/*
 * Finds cards on Linux from /proc/self/mountinfo: ParseMountInfo turns lines into TMountEntry
 * values, and CardsInMountTable filters them by file-system type, visibility, device and disk,
 * asking the system only through a TMountProbe. SystemMountProbe's probe stats paths for
 * block-device numbers and walks /sys/dev/block to the whole disks under a device.
 * FindMountedCards and LooksLikeCard pair the live table with that probe, so the same rules run
 * unchanged on made-up tables.
 */
#include "platform/card_search_posix.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/card_search.h"
#include "platform/file_system.h"

namespace platform {

namespace {

// The kernel escapes a byte of a path as a backslash and three octal digits.
std::string DecodeMountInfoField(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto is_octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    // An escape needs three octal digits with the first at most 3, keeping the value within a
    // byte: "\040" gives 0*64 + 4*8 + 0 = 32, a space. Anything else is copied as is.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && is_octal(i + 1) && is_octal(i + 2) &&
        is_octal(i + 3)) {
      decoded.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      decoded.push_back(field[i]);
    }
  }
  return decoded;
}

std::vector<std::string_view> SplitAtSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // The <= makes an empty line one empty field and keeps an empty field after a trailing space;
  // two spaces in a row give an empty field between them.
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool IsCardFileSystem(const TMountEntry& entry, const TMountProbe& probe) {
  if (entry.Type == "vfat" || entry.Type == "msdos" || entry.Type == "exfat") return true;
  // exFAT and FAT through FUSE; other FUSE file systems have no block device below.
  return entry.Type == "fuseblk" && probe.BlockDeviceNumber(entry.Source).has_value();
}

// The device a mount lies on: the block device it was mounted from where there
// is one (a FUSE or btrfs mount's own number is made up), else its own number.
std::string DeviceOf(const TMountEntry& entry, const TMountProbe& probe) {
  // When no block device lies behind the source, the mount's own "major:minor" is used.
  return probe.BlockDeviceNumber(entry.Source).value_or(entry.Device);
}

std::string ReadSmallFile(const std::string& path) {
  // Only the first line is read; an unreadable file gives an empty string, which callers skip.
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

void CollectDisks(const std::string& device, int depth, std::vector<std::string>& disks) {
  const std::string sys = "/sys/dev/block/" + device;
  char* resolved = ::realpath(sys.c_str(), nullptr);
  // The depth limit bounds the recursion through slave links; an unresolved /sys entry, or one
  // past the limit, counts the device as its own disk.
  if (resolved == nullptr || depth > 8) {
    std::free(resolved);
    disks.push_back(device);
    return;
  }
  const std::string folder(resolved);
  std::free(resolved);
  bool below = false;
  // A mapped device (LVM, encryption, RAID) lies on the disks of its slaves.
  struct stat info {};
  if (::stat((folder + "/slaves").c_str(), &info) == 0) {
    for (const TDirEntry& slave : EnumerateFolder(folder + "/slaves")) {
      if (slave.Name == "." || slave.Name == "..") continue;
      // Each slave's dev file holds its "major:minor"; a slave whose file gives nothing is
      // skipped.
      const std::string number = ReadSmallFile(folder + "/slaves/" + slave.Name + "/dev");
      if (number.empty()) continue;
      CollectDisks(number, depth + 1, disks);
      below = true;
    }
  }
  // A device with any slave followed is answered by its slaves' disks alone and is not added
  // itself.
  if (below) return;
  // A partition's folder lies in that of its disk.
  if (::stat((folder + "/partition").c_str(), &info) == 0) {
    // The parent folder's dev file gives the disk: for a folder ending in /sdb/sdb1 the number is
    // read from /sdb/dev.
    const std::string disk = ReadSmallFile(folder.substr(0, folder.rfind('/')) + "/dev");
    if (!disk.empty()) {
      disks.push_back(disk);
      return;
    }
  }
  disks.push_back(device);
}

// Whether a mount on `later` hides what is mounted on `earlier`: the same
// folder, or a folder above it.
bool Covers(const std::string& later, const std::string& earlier) {
  // A later mount on "/" covers everything; one on /media covers /media/CARD but not /media/CARDS,
  // since the next character must be '/'.
  if (later == earlier || later == "/") return true;
  return earlier.size() > later.size() && earlier.starts_with(later) && earlier[later.size()] == '/';
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline is still read; start then passes the end and ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::vector<std::string_view> fields = SplitAtSpaces(text.substr(start, end - start));
    start = end + 1;
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE OPTIONS
    const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
    // Ten fields and two after the separator are required, so separator[1] and separator[2] exist;
    // a line failing this, or whose third field has no ':', is dropped.
    if (fields.size() < 10 || separator == fields.end() || fields.end() - separator < 3) continue;
    if (fields[2].find(':') == std::string_view::npos) continue;
    TMountEntry entry;
    entry.Device = std::string(fields[2]);
    entry.Root = DecodeMountInfoField(fields[3]);
    entry.MountPoint = DecodeMountInfoField(fields[4]);
    entry.Type = DecodeMountInfoField(separator[1]);
    entry.Source = DecodeMountInfoField(separator[2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

TMountProbe SystemMountProbe() {
  TMountProbe probe;
  probe.BlockDeviceNumber = [](const std::string& path) -> std::optional<std::string> {
    struct stat info {};
    // Only an absolute path that stat shows to be a block device yields a number, written
    // "major:minor" as in the table so the two compare.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
      return std::nullopt;
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  };
  probe.DisksOf = [](const std::string& device) {
    std::vector<std::string> disks;
    CollectDisks(device, 0, disks);
    return disks;
  };
  probe.HoldsPlayerFolder = HoldsPlayerFolder;
  probe.HoldsPlayerControlFolder = HoldsPlayerControlFolder;
  return probe;
}

std::string ReadMountTable() {
  std::ifstream file("/proc/self/mountinfo", std::ios::binary);
  // A missing file leaves the stream failed, and the iterators then give an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> CardsInMountTable(std::string_view mountinfo, const TMountProbe& probe) {
  const std::vector<TMountEntry> entries = ParseMountInfo(mountinfo);
  std::vector<std::string> system_disks;
  for (const TMountEntry& entry : entries) {
    // With several mounts on "/", the last one sets the system disks.
    if (entry.MountPoint == "/") system_disks = probe.DisksOf(DeviceOf(entry, probe));
  }
  std::vector<std::string> cards;
  std::vector<std::string> devices_taken;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TMountEntry& entry = entries[i];
    // Only mounts of a whole file system of a card type count; a mount of a subfolder is skipped.
    if (entry.Root != "/" || !IsCardFileSystem(entry, probe)) continue;
    const bool hidden = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                                    [&](const TMountEntry& later) { return Covers(later.MountPoint, entry.MountPoint); });
    if (hidden) continue;
    const std::string device = DeviceOf(entry, probe);
    // A device already taken is the same file system mounted again; its first visible mount point
    // is kept.
    if (std::find(devices_taken.begin(), devices_taken.end(), device) != devices_taken.end()) continue;
    const std::vector<std::string> disks = probe.DisksOf(device);
    // A FAT partition sharing any whole disk with "/", such as a boot partition, is the system's
    // own disk.
    const bool on_system_disk = std::any_of(disks.begin(), disks.end(), [&](const std::string& disk) {
      return std::find(system_disks.begin(), system_disks.end(), disk) != system_disks.end();
    });
    if (on_system_disk || !probe.HoldsPlayerFolder(entry.MountPoint)) continue;
    // Only accepted devices are recorded, so a device rejected here is tested again at a later
    // mount point.
    devices_taken.push_back(device);
    cards.push_back(entry.MountPoint);
  }
  return cards;
}

bool MountLooksLikeCard(std::string_view mountinfo, const std::string& mount_point, const TMountProbe& probe) {
  const std::vector<TMountEntry> entries = ParseMountInfo(mountinfo);
  // The last mount on the folder is the one its paths reach.
  const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                 [&](const TMountEntry& entry) { return entry.MountPoint == mount_point; });
  // A card-type mount settles it; otherwise the folder's contents decide, whatever is mounted
  // there.
  if (last != entries.rend() && last->Root == "/" && IsCardFileSystem(*last, probe)) return true;
  return probe.HoldsPlayerControlFolder(mount_point);
}

bool LooksLikeCard(const std::string& card_root) {
  // An empty prefix means "/", the form the table uses for the root.
  return MountLooksLikeCard(ReadMountTable(), card_root.empty() ? "/" : card_root, SystemMountProbe());
}

std::string CommandNamingACard() { return "sonivar-zazi /media/CARD"; }

std::vector<std::string> FindMountedCards() { return CardsInMountTable(ReadMountTable(), SystemMountProbe()); }

}  // namespace platform
