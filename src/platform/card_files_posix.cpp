#include "platform/card_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/file_kind_posix.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace platform {

namespace {

TFileStamp StampOf(const struct stat& info) {
  return {static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

int OpenRetried(int folder, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// No link at the end, no waiting for a FIFO's writer, no terminal taken.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

bool IsLinkAt(int folder, const char* name) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The names of `path` from `from` on, as views into it.
void SplitNames(const std::string& path, std::size_t from, std::vector<std::string_view>& names) {
  names.clear();
  const std::string_view text(path);
  std::size_t start = from;
  while (start < text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A name of a path as the system wants it, ending in a zero byte: the path's
// own bytes when the name ends the path, else a copy.
class TSystemName {
 public:
  TSystemName(std::string_view name, const std::string& path) {
    if (name.data() + name.size() == path.data() + path.size())
      text_ = name.data();
    else
      text_ = copy_.assign(name).c_str();
  }
  const char* c_str() const { return text_; }

 private:
  std::string copy_;
  const char* text_ = nullptr;
};


constexpr const char* kChanged = "The file changed while it was opened";

}  // namespace

TCardFiles::TCardFiles(const std::string& card_root) : root_(card_root) {
  if (const auto real = RealPathOf(card_root, real_root_error_)) real_root_ = *real;
  if (!real_root_.empty()) root_fd_ = OpenRetried(AT_FDCWD, real_root_.c_str(), O_RDONLY | O_DIRECTORY);
  if (!real_root_.empty() && root_fd_ < 0) real_root_error_ = errno;
}

TCardFiles::~TCardFiles() {
  for (const auto& level : chain_) ::close(level.second);
  if (root_fd_ >= 0) ::close(root_fd_);
}

const std::vector<std::string_view>& TCardFiles::NamesBelowRoot(const std::string& path) {
  if (!path.starts_with(root_) || (path.size() > root_.size() && path[root_.size()] != '/'))
    throw EFOpenError(path, "the file is not on the card");
  SplitNames(path, root_.size(), names_);
  return names_;
}

int TCardFiles::OpenRealFolder(const std::string& target, std::string& last_name) const {
  // `target` has no link left: any link met now was put there since, and stops the walk.
  std::vector<std::string_view> names;
  SplitNames(target, real_root_.size(), names);
  if (names.empty()) {
    errno = ELOOP;  // the card root itself, never a file of it
    return -1;
  }
  last_name = names.back();
  names.pop_back();
  int folder = ::dup(root_fd_);
  for (const std::string_view name : names) {
    if (folder < 0) return -1;
    const int next = OpenRetried(folder, std::string(name).c_str(), kFolderFlags);
    const int error = errno;
    ::close(folder);
    folder = next;
    errno = error;
  }
  return folder;
}

namespace {

// The link's target with every link resolved, when the listing would follow
// it: it must lead to something inside the card.
std::string FollowLink(const std::string& link, const std::string& real_root) {
  int error = 0;
  const auto target = RealPathOf(link, error);
  if (!target)
    throw EFOpenError(link, error == ENOENT   ? "the link leads nowhere"
                            : error == ELOOP ? "the link loops"
                                             : "the link cannot be followed: " + SystemErrorText(error));
  if (real_root.empty() || !IsWithinFolder(*target, real_root) || *target == real_root)
    throw EFOpenError(link, "the link leads outside the card");
  return *target;
}

std::string JoinNames(const std::string& root, const std::vector<std::string_view>& names, std::size_t count) {
  std::string path = root;
  for (std::size_t i = 0; i < count; ++i) {
    path += '/';
    path += names[i];
  }
  return path;
}

}  // namespace

int TCardFiles::FolderOf(const std::string& path, const std::vector<std::string_view>& names) {
  if (root_fd_ < 0) throw EFOpenError(path, SystemErrorText(real_root_error_ != 0 ? real_root_error_ : ENOENT));
  const std::size_t depth = names.empty() ? 0 : names.size() - 1;
  std::size_t kept = 0;
  while (kept < chain_.size() && kept < depth && chain_[kept].first == names[kept]) ++kept;
  while (chain_.size() > kept) {
    ::close(chain_.back().second);
    chain_.pop_back();
  }
  for (std::size_t i = kept; i < depth; ++i) {
    const int parent = i == 0 ? root_fd_ : chain_[i - 1].second;
    const std::string name(names[i]);
    int fd = OpenRetried(parent, name.c_str(), kFolderFlags);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && IsLinkAt(parent, name.c_str())) {
      // A folder link the listing followed, or one put there since: followed
      // only to a place inside the card, and opened there through no link.
      const std::string target = FollowLink(JoinNames(root_, names, i + 1), real_root_);
      std::string last;
      const int folder = OpenRealFolder(target, last);
      if (folder < 0) throw EFOpenError(path, errno == ELOOP ? kChanged : SystemErrorText(errno));
      fd = OpenRetried(folder, last.c_str(), kFolderFlags);
      const int error = errno;
      ::close(folder);
      errno = error;
      if (fd < 0 && errno == ELOOP) throw EFOpenError(path, kChanged);
    }
    if (fd < 0) throw EFOpenError(path, SystemErrorText(errno));
    chain_.emplace_back(name, fd);
  }
  return depth == 0 ? root_fd_ : chain_.back().second;
}

int TCardFiles::FolderAndName(const std::string& path, std::string_view& name) {
  const std::string_view text(path);
  const std::size_t folder_length = last_folder_path_.size();
  // The same text up to the last separator splits into the same folder names.
  // Asked forward from the last folder's end (the name is short, the path long).
  if (last_folder_ >= 0 && text.size() > folder_length + 1 && text[folder_length] == '/' &&
      text.starts_with(last_folder_path_) && text.find('/', folder_length + 1) == std::string_view::npos) {
    name = text.substr(folder_length + 1);
    return last_folder_;
  }
  const std::size_t separator = text.rfind('/');
  const std::vector<std::string_view>& names = NamesBelowRoot(path);
  if (names.empty()) throw EFOpenError(path, SystemErrorText(EISDIR));
  last_folder_ = -1;  // until the chain holds this path's folders
  const int folder = FolderOf(path, names);
  name = names.back();
  if (separator != std::string_view::npos && separator + 1 < text.size()) {
    last_folder_path_.assign(text.substr(0, separator));
    last_folder_ = folder;
  }
  return folder;
}

int TCardFiles::OpenLast(const std::string& path, int folder, std::string_view last_name, int flags) {
  const TSystemName name(last_name, path);
  int fd = OpenRetried(folder, name.c_str(), flags);
  if (fd < 0 && errno == ELOOP && IsLinkAt(folder, name.c_str())) {
    const std::string target = FollowLink(path, real_root_);
    std::string last;
    const int real_folder = OpenRealFolder(target, last);
    if (real_folder < 0) throw EFOpenError(path, errno == ELOOP ? kChanged : SystemErrorText(errno));
    fd = OpenRetried(real_folder, last.c_str(), flags);
    const int error = errno;
    ::close(real_folder);
    errno = error;
    if (fd < 0 && errno == ELOOP) throw EFOpenError(path, kChanged);
  }
  if (fd < 0) {
    // A socket cannot be opened at all (ENXIO): its type says why better.
    const int error = errno;
    struct stat looked {};
    if (::fstatat(folder, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(looked.st_mode) &&
        !S_ISLNK(looked.st_mode))
      throw EFOpenError(path, NotARegularFileReason(looked.st_mode));
    throw EFOpenError(path, SystemErrorText(error));
  }
  return fd;
}

std::shared_ptr<TFileStream> TCardFiles::Open(const std::string& path, TFileStamp& stamp) {
  std::string_view name;
  const int folder = FolderAndName(path, name);
  const int fd = OpenLast(path, folder, name, kFileFlags);
  struct stat opened {};
  std::string error;
  if (::fstat(fd, &opened) != 0) error = SystemErrorText(errno);
  else if (!S_ISREG(opened.st_mode)) error = NotARegularFileReason(opened.st_mode);
  if (!error.empty()) {
    ::close(fd);
    throw EFOpenError(path, error);
  }
#ifdef POSIX_FADV_RANDOM
  // The head and the tail are read, not the whole file: no read-ahead.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
#endif
  stamp = StampOf(opened);
  return std::make_shared<TFileStream>(path, TFileStream::TAdoptedFile{fd, stamp.Size});
}

TFileStamp TCardFiles::LookAt(const std::string& path) {
  std::string_view name;
  const int folder = FolderAndName(path, name);
  // A look at the entry, not an open: a FIFO or a device is never opened.
  struct stat looked {};
  if (::fstatat(folder, TSystemName(name, path).c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0)
    throw EFOpenError(path, SystemErrorText(errno));
  if (S_ISLNK(looked.st_mode)) {
    const std::string target = FollowLink(path, real_root_);
    std::string last;
    const int real_folder = OpenRealFolder(target, last);
    if (real_folder < 0) throw EFOpenError(path, errno == ELOOP ? kChanged : SystemErrorText(errno));
    const int result = ::fstatat(real_folder, last.c_str(), &looked, AT_SYMLINK_NOFOLLOW);
    const int error = errno;
    ::close(real_folder);
    if (result != 0) throw EFOpenError(path, SystemErrorText(error));
    if (S_ISLNK(looked.st_mode)) throw EFOpenError(path, kChanged);
  }
  if (!S_ISREG(looked.st_mode)) throw EFOpenError(path, NotARegularFileReason(looked.st_mode));
  return StampOf(looked);
}

}  // namespace platform
