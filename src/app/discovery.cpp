#include "app/discovery.h"

#include <set>
#include <tuple>
#include <vector>

#include "app/paths.h"
#include "platform/exceptions.h"
#include "platform/file_system.h"

namespace app {

namespace {

using FolderKey = std::tuple<std::uint64_t, std::uint64_t>;

// The folders of one discovery walked so far, shared by the tree scans.
class FolderWalk {
 public:
  // Folders that exist but cannot be listed (no permission, a path too long)
  // add a warning line here instead of vanishing silently.
  explicit FolderWalk(TStringList* warnings = nullptr) : warnings_(warnings) {}

  // Appends the music files below `root` to `results`.
  void Scan(const std::string& root, TStringList& results) {
    struct Level {
      std::string folder;
      std::vector<platform::TDirEntry> entries;
      std::size_t next = 0;
    };
    std::vector<Level> stack;
    const auto enter = [&](std::string folder) {
      const auto id = platform::FolderIdentity(folder);
      if (!id) {
        int error = 0;
        if (platform::PathKindOf(folder, error) == platform::TPathKind::pkUnknown)
          Warn(folder, platform::SystemErrorText(error));
        return;
      }
      if (!walked_.insert(FolderKey{id->Device, id->Inode}).second) return;
      int error = 0;
      auto entries = platform::EnumerateFolder(folder, &error);
      if (error != 0) Warn(folder, platform::SystemErrorText(error));
      stack.push_back(Level{std::move(folder), std::move(entries), 0});
    };

    enter(root);
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.entries.size()) {
        stack.pop_back();
        continue;
      }
      const platform::TDirEntry& entry = level.entries[level.next++];
      if (entry.IsFolder) {
        if (entry.Name != "." && entry.Name != "..") enter(JoinPath(level.folder, entry.Name));
      } else if (IsMusicFile(entry.Name)) {
        results.push_back(JoinPath(level.folder, entry.Name));
      }
    }
  }

 private:
  void Warn(const std::string& folder, const std::string& reason) {
    if (warnings_ != nullptr) warnings_->push_back("warning: \"" + folder + "\": " + reason + "; skipped");
  }

  TStringList* warnings_;
  std::set<FolderKey> walked_;
};

// Everything up to the last separator, keeping the separator of a root ("/", "E:\").
std::string FolderPartOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(platform::kPathSeparator);
  if (separator == std::string::npos) return ".";
  if (separator == 0 || path[separator - 1] == ':') return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

void AppendMusicFiles(const TStringList& candidates, const std::string& wanted_extension,
                      const std::string& folder, TStringList& file_list) {
  for (const std::string& name : candidates)
    if (ExtensionOf(name) == wanted_extension) file_list.push_back(JoinPath(folder, name));
}

}  // namespace

void ScanFolderTree(const std::string& folder, TStringList& results) { FolderWalk().Scan(folder, results); }

void ListFolderMatches(const std::string& path, const std::string& extension, TStringList& results) {
  results.clear();
  for (const platform::TDirEntry& entry : platform::EnumerateFolder(FolderPartOf(path)))
    if (!entry.IsFolder && platform::MatchesExtensionWildcard(entry.Name, extension))
      results.push_back(entry.Name);
}

TStringList DiscoverMusicFiles(const std::string& drive_prefix, TStringList* warnings) {
  TStringList file_list;
  TStringList scan_results;
  FolderWalk walk(warnings);
  for (const char* tree : {"/iTunes/", "/mobile/"}) {
    walk.Scan(drive_prefix + SystemPath(tree), scan_results);
    for (const std::string& path : scan_results)
      if (IsMusicFile(path)) file_list.push_back(path);
    scan_results.clear();
  }
  const std::string root = drive_prefix + platform::kPathSeparator;
  for (const char* extension : {"mp3", "m4a"}) {
    ListFolderMatches(root, extension, scan_results);
    AppendMusicFiles(scan_results, std::string(".") + extension, root, file_list);
    scan_results.clear();
  }
  return file_list;
}

}  // namespace app
