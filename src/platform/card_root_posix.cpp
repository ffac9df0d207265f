/*
 * Answers the card-root questions on POSIX systems: the executable's path, a root's normal form,
 * whether a root shares the device of "/", and which mount point holds a path. MountPointPrefixOf
 * resolves the path, climbs folders until the device number changes, then normalises, so "/"
 * becomes "".
 */
#include "platform/card_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/file_system.h"

namespace platform {

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  // One byte is kept back and the returned count, not a terminating zero, bounds the string; zero
  // or an error gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string NormaliseCardRoot(const std::string& root) {
  std::string result = root;
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

bool IsSystemDisk(const std::string& card_root) {
  struct stat root_info {};
  struct stat card_info {};
  // A failed stat of either path counts as the system's disk, and an empty root means "/", which
  // then compares equal.
  if (::stat("/", &root_info) != 0 || ::stat(card_root.empty() ? "/" : card_root.c_str(), &card_info) != 0)
    return true;
  return card_info.st_dev == root_info.st_dev;
}

std::string MountPointPrefixOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string current(resolved);
  std::free(resolved);
  struct stat info {};
  if (::stat(current.c_str(), &info) != 0) return {};
  const dev_t device = info.st_dev;
  // A file's mount point is that of its folder, so the climb starts there.
  if (!S_ISDIR(info.st_mode)) current = ParentFolder(current);
  // Climb while the parent folder lies on the same file system.
  while (current != "/") {
    const std::string parent = ParentFolder(current);
    struct stat parent_info {};
    if (::stat(parent.c_str(), &parent_info) != 0 || parent_info.st_dev != device) break;
    current = parent;
  }
  return NormaliseCardRoot(current);
}

}  // namespace platform
