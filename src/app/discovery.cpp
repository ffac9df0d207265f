#include "app/discovery.h"

#include <cerrno>
#include <deque>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "app/paths.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace app {

namespace {

using FolderKey = std::tuple<std::uint64_t, std::uint64_t>;

// The card's own files only: a link is followed when its target lies inside the
// card; one that leads outside, nowhere or round in a loop is passed over with
// a warning, so that a card prepared by someone else cannot make the program
// read what is not on it.
class CardLinks {
 public:
  // `card_root`: the card as the paths name it, resolved here once.
  // Warnings go to `warnings` when given.
  CardLinks(const std::string& card_root, TStringList* warnings) : warnings_(warnings) {
    int error = 0;
    real_root_ = platform::RealPathOf(card_root, error);
    if (!real_root_) FolderFailed(card_root.empty() ? "/" : card_root, error, true);
  }

  // The real path of the link's target when the link may be followed from the
  // folder whose real path is `folder`; else nothing, after the warning.
  std::optional<std::string> Follow(const std::string& link, const std::string& folder) const {
    int error = 0;
    const auto target = platform::RealPathOf(link, error);
    if (!target && platform::FolderErrorKindOf(error) == platform::TFolderErrorKind::fekCard)
      FolderFailed(link, error, false);
    if (!target) {
      Warn(link, error == ENOENT   ? "the link leads nowhere"
                 : error == ELOOP ? "the link loops"
                                  : "the link cannot be followed: " + platform::SystemErrorText(error));
    } else if (!real_root_ || !platform::IsWithinFolder(*target, *real_root_)) {
      Warn(link, "the link leads outside the card");
    } else if (platform::IsWithinFolder(folder, *target)) {
      Warn(link, "the link loops");  // to its own folder or one above it
    } else {
      return target;
    }
    return std::nullopt;
  }

  const std::optional<std::string>& RealRoot() const { return real_root_; }

  // The one place where a failed look at a folder or its listing is sorted:
  // a folder that is not there adds nothing (a tree's own folder silently,
  // one that vanished after its parent was listed with a warning); one that
  // fails for a reason of its own is skipped with a warning; any other error
  // is the card's, and ends the run before the database is touched.
  void FolderFailed(const std::string& folder, int error, bool tree_top) const {
    switch (platform::FolderErrorKindOf(error)) {
      case platform::TFolderErrorKind::fekNone:
        return;
      case platform::TFolderErrorKind::fekMissing:
        if (!tree_top) Warn(folder, platform::SystemErrorText(error));
        return;
      case platform::TFolderErrorKind::fekOwn:
        Warn(folder, platform::SystemErrorText(error));
        return;
      case platform::TFolderErrorKind::fekCard:
        throw ECardError(folder, platform::SystemErrorText(error));
    }
  }

  // Adds `warning: "<path>": <reason>; skipped`.
  void Warn(const std::string& path, const std::string& reason) const {
    if (warnings_ != nullptr)
      warnings_->push_back(FileWarning(path, reason, "skipped"));
  }

 private:
  std::optional<std::string> real_root_;
  TStringList* warnings_;
};

// The folders of one discovery walked so far, shared by the tree scans.
class FolderWalk {
 public:
  explicit FolderWalk(const CardLinks& links) : links_(links) {}

  // Appends the music files below `root` (a folder of the card, given with or
  // without a separator at its end) to `results`.
  void Scan(const std::string& root, TStringList& results) {
    std::size_t depth = 0;  // the levels in use: levels_[0, depth)
    const auto enter = [&](std::string folder, std::string real, bool tree_top) {
      // Folders that exist but cannot be listed (no permission, a path too
      // long) are named in a warning instead of vanishing silently.
      int error = 0;
      const auto id = platform::FolderIdentity(folder, error);
      if (!id) {
        links_.FolderFailed(folder, error, tree_top);
        return;
      }
      if (!walked_.insert(FolderKey{id->Device, id->Inode}).second) return;
      if (depth == levels_.size()) levels_.emplace_back();
      Level& level = levels_[depth];
      level.count = platform::EnumerateFolder(folder, level.entries, &error);
      level.next = 0;
      level.folder = std::move(folder);
      level.real = std::move(real);
      if (error != 0) links_.FolderFailed(level.folder, error, false);
      ++depth;
    };

    // The tree's own folder may be a link too, followed from the card root.
    std::string start = root;
    while (start.size() > 1 && start.back() == platform::kPathSeparator) start.pop_back();
    if (!links_.RealRoot()) return;
    if (platform::IsLinkPath(start)) {
      if (const auto target = links_.Follow(start, platform::ParentFolder(*links_.RealRoot())))
        enter(start, *target, true);
    } else {
      int error = 0;
      if (const auto real = platform::RealPathOf(start, error)) enter(start, *real, true);
      else links_.FolderFailed(start, error, true);
    }

    while (depth != 0) {
      Level& level = levels_[depth - 1];
      if (level.next == level.count) {
        --depth;
        continue;
      }
      const platform::TDirEntry& entry = level.entries[level.next++];
      if (entry.IsFolder && (entry.Name == "." || entry.Name == "..")) continue;
      if (!entry.IsFolder && !IsMusicFile(entry.Name)) continue;
      std::string path = JoinPath(level.folder, entry.Name);
      // The real path matters for a link's check and for the folders below.
      std::string real;
      if (entry.IsLink) {
        const auto target = links_.Follow(path, level.real);
        if (!target) continue;
        real = *target;
      } else if (entry.IsFolder) {
        real = JoinPath(level.real, entry.Name);
      }
      if (entry.IsFolder) enter(std::move(path), std::move(real), false);  // may add a level: `level` is used no more
      else results.push_back(std::move(path));
    }
  }

 private:
  // A folder being walked. The levels stay for the next folder at the same
  // depth, which lists into their entries again (see platform::EnumerateFolder).
  struct Level {
    std::string folder;
    std::string real;  // the folder's real path, for the link checks below it
    std::vector<platform::TDirEntry> entries;
    std::size_t count = 0;  // the folder's entries: the first ones
    std::size_t next = 0;
  };

  const CardLinks& links_;
  std::set<FolderKey> walked_;
  std::vector<Level> levels_;
};

// Everything up to the last separator, keeping the separator of a root ("/", "E:\").
std::string FolderPartOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(platform::kPathSeparator);
  if (separator == std::string::npos) return ".";
  if (separator == 0 || path[separator - 1] == ':') return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

// The files (not folders) of the folder of `path` that match "*.<extension>".
// A failed listing is sorted by `links` when given.
std::vector<platform::TDirEntry> FolderMatches(const std::string& path, const std::string& extension,
                                               const CardLinks* links = nullptr) {
  std::vector<platform::TDirEntry> matches;
  int error = 0;
  std::vector<platform::TDirEntry> entries = platform::EnumerateFolder(FolderPartOf(path), &error);
  if (error != 0 && links != nullptr) links->FolderFailed(FolderPartOf(path), error, true);
  for (platform::TDirEntry& entry : entries)
    if (!entry.IsFolder && platform::MatchesExtensionWildcard(entry.Name, extension))
      matches.push_back(std::move(entry));
  return matches;
}

}  // namespace

ECardError::ECardError(const std::string& folder, const std::string& reason)
    : platform::Exception("Cannot read folder \"" + platform::PathToText(folder) + "\". " + reason) {
  SetDetail("the card failed while its files were listed; the database was left as it was");
}

void ScanFolderTree(const std::string& folder, TStringList& results) {
  const CardLinks links(folder, nullptr);
  FolderWalk(links).Scan(folder, results);
}

void ListFolderMatches(const std::string& path, const std::string& extension, TStringList& results) {
  results.clear();
  for (const platform::TDirEntry& entry : FolderMatches(path, extension)) results.push_back(entry.Name);
}

TStringList DiscoverMusicFiles(const std::string& drive_prefix, TStringList* warnings) {
  TStringList file_list;
  const CardLinks links(drive_prefix, warnings);
  FolderWalk walk(links);
  // A walk keeps music files only.
  for (const char* tree : {"/iTunes/", "/mobile/"}) walk.Scan(drive_prefix + SystemPath(tree), file_list);
  if (!links.RealRoot()) return file_list;
  const std::string root = drive_prefix + platform::kPathSeparator;
  for (const std::string_view extension : {".mp3", ".m4a"}) {
    for (const platform::TDirEntry& entry : FolderMatches(root, std::string(extension.substr(1)), &links)) {
      if (!HasExtension(entry.Name, extension)) continue;
      const std::string path = JoinPath(root, entry.Name);
      if (!entry.IsLink || links.Follow(path, *links.RealRoot())) file_list.push_back(path);
    }
  }
  return file_list;
}

std::optional<std::string> FindRootFolderWithMusic(const std::string& drive_prefix, std::size_t max_entries) {
  struct Pending {
    std::string folder;
    std::string root_folder;  // the root's folder it lies in
  };
  std::deque<Pending> pending{{drive_prefix + platform::kPathSeparator, ""}};
  std::vector<platform::TDirEntry> entries;
  std::size_t looked_at = 0;
  while (!pending.empty() && looked_at < max_entries) {
    const Pending next = std::move(pending.front());
    pending.pop_front();
    const std::size_t count = platform::EnumerateFolder(next.folder, entries, nullptr, max_entries - looked_at);
    looked_at += count;
    for (std::size_t i = 0; i < count; ++i) {
      const platform::TDirEntry& entry = entries[i];
      if (entry.IsLink || entry.Name == "." || entry.Name == "..") continue;
      const std::string path = JoinPath(next.folder, entry.Name);
      const std::string& root_folder = next.root_folder.empty() ? path : next.root_folder;
      if (entry.IsFolder) pending.push_back({path, root_folder});
      else if (!next.root_folder.empty() && IsMusicFile(entry.Name)) return root_folder;
    }
  }
  return std::nullopt;
}

}  // namespace app
