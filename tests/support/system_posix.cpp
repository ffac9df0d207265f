/*
 * Provides the POSIX forms of the system helpers, using /proc and system calls. The folder helpers
 * walk a tree through open folder descriptors and names relative to them. Each call therefore
 * names one entry below a descriptor and never a full path, so no depth of tree reaches the
 * system's path limit.
 */
#include "support/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

namespace support {

int OpenFileCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++count;
  // Where /proc/self/fd cannot be listed, the iterator reports an error and the result is -1.
  return error ? -1 : count;
}

bool MakeLink(const std::string& target, const std::string& link) { return ::symlink(target.c_str(), link.c_str()) == 0; }

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  // The zero-initialised address must keep a terminating zero, so a path that would fill sun_path
  // is refused.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // The socket file stays when the descriptor is closed.
  const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return made;
}

bool RunsAsRoot() { return ::geteuid() == 0; }

namespace {

// Removes the entries of the folder open as `fd`, folders depth first.
bool RemoveEntriesOf(int fd) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given, so it gets a duplicate, and closedir leaves
  // `fd` open for the calls below. All names are gathered first so that nothing is removed while
  // the stream is still reading.
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool removed = true;
  for (const std::string& name : names) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW and O_NOFOLLOW make a link to a folder be removed as a link instead of
    // being followed into its target.
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(info.st_mode)) {
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (sub < 0) return false;
      // With `&& removed` on the right, every removal is still tried after an earlier one failed.
      // A failed stat or open returns false at once.
      removed = RemoveEntriesOf(sub) && removed;
      ::close(sub);
      removed = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    } else {
      removed = ::unlinkat(fd, name.c_str(), 0) == 0 && removed;
    }
  }
  return removed;
}

}  // namespace

bool RemoveFolderContents(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool removed = RemoveEntriesOf(fd);
  ::close(fd);
  return removed;
}

bool MakeFolderChain(const std::string& folder, int levels, const std::map<int, std::string>& files) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; fd >= 0 && level < levels; ++level) {
    // Each level makes and opens its "d" relative to the previous descriptor, then closes that
    // one, so only one folder is held open at a time. A failure leaves fd at -1, which ends the
    // loop and gives false.
    const int next = ::mkdirat(fd, "d", 0777) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    fd = next;
    const auto file = files.find(level);
    if (fd >= 0 && file != files.end()) {
      const int created = ::openat(fd, file->second.c_str(), O_CREAT | O_WRONLY, 0666);
      if (created < 0) {
        ::close(fd);
        return false;
      }
      ::close(created);
    }
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void SetEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

void SetMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), static_cast<mode_t>(mode)); }

}  // namespace support
