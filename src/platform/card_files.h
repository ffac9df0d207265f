#pragma once
// Opening the music files of the card without ever leaving it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class TFileStream;

// A file's size and modification time, as the file system gives them.
struct TFileStamp {
  std::int64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds since 1970-01-01 00:00 UTC
  bool operator==(const TFileStamp&) const = default;
};

// The music files below one card root, opened for reading so that nothing
// outside the card is read, even when a folder on a file's path is swapped for
// a link after the listing.
//
// On POSIX every level below the card root is opened relative to the one above
// it and never through a link (openat with O_NOFOLLOW); the folders of the last
// file's path stay open, so a file in the same folder as the one before costs
// one open only, which is cheaper than opening it by its whole path. A link met
// on the way is followed only as the listing follows it: its target, every link
// resolved, must lie inside the card's real root, and it is then opened level
// by level from that root, again through no link. On Windows (no openat) the
// file is opened by its path, and where its handle says it lies (its volume's
// serial number and its path within the volume, no drive letter involved)
// must be inside where the card root's handle said the root lies, once per
// run; letter case does not count.
//
// A file that cannot be had raises EFOpenError naming it, whose Reason() is the
// warning's reason: the system's reason, "the link leads outside the card",
// "the link leads nowhere", "the link loops", "Not a regular file (...)", or
// on Windows "cannot tell whether the file lies on the card: <the system's
// reason>" when the system cannot say where the file or the card root lies.
class TCardFiles {
 public:
  // `card_root`: the card's root prefix ("" for "/").
  explicit TCardFiles(const std::string& card_root);
  ~TCardFiles();
  TCardFiles(const TCardFiles&) = delete;
  TCardFiles& operator=(const TCardFiles&) = delete;

  // Opens the regular file at `path` (the card root prefix followed by the
  // names below it) for reading: no link is followed at its end, the open
  // cannot block (a FIFO put there meanwhile) nor take a terminal, and what was
  // opened must be a regular file. Its size comes from the open handle, so it
  // can be checked before any byte is read. The system is told that the file
  // is read at a few places, not from start to end. `stamp` gets the open
  // file's size and modification time. The stream is made shared at once (one
  // allocation): the readers of a file's tags hold it together.
  std::shared_ptr<TFileStream> Open(const std::string& path, TFileStamp& stamp);

  // The size and modification time of the regular file at `path`, found as
  // Open finds it, without opening the file for reading. Anything but a
  // regular file raises as Open does.
  TFileStamp LookAt(const std::string& path);

  // The card root with every link resolved (see RealPathOf); empty when it has none.
  const std::string& RealRoot() const { return real_root_; }

 private:
  std::string root_;
  std::string real_root_;  // the card root with every link resolved; empty when it has none
  int real_root_error_ = 0;  // why it has none: an errno value, on Windows the system's code
#ifndef _WIN32
  // The names below the card root that make up `path`, as views into it; the
  // list is this object's and changes with the next call.
  const std::vector<std::string_view>& NamesBelowRoot(const std::string& path);
  // The folder of `names` (all but the last name), opened and kept; returns its
  // descriptor, owned here.
  int FolderOf(const std::string& path, const std::vector<std::string_view>& names);
  // The open folder of `path` (owned here) and, in `name`, its last name as a
  // view into it. A path in the same folder as the one before takes that
  // folder as it is: files are listed folder by folder.
  int FolderAndName(const std::string& path, std::string_view& name);
  // The descriptor of `name`, the last name of `path`, opened in `folder` with
  // `flags`, links resolved as the listing resolves them; raises EFOpenError.
  int OpenLast(const std::string& path, int folder, std::string_view name, int flags);
  // Opens the real path `target` (inside the real root) level by level from
  // the root, through no link; the folder's descriptor (to be closed by the
  // caller) and the last name, or -1 with errno set.
  int OpenRealFolder(const std::string& target, std::string& last_name) const;

  int root_fd_ = -1;  // the real root
  // The open folders of the last path: names below the root and descriptors.
  std::vector<std::pair<std::string, int>> chain_;
  // The names of the path being opened (see NamesBelowRoot).
  std::vector<std::string_view> names_;
  // The last path's text up to its last separator, and that folder's
  // descriptor (chain_'s last or the root's); -1 when there is none.
  std::string last_folder_path_;
  int last_folder_ = -1;
#endif
};

}  // namespace platform
