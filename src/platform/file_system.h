#pragma once
// Folders and files on the card.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The separator between the names of a path: "/" on POSIX, "\" on Windows.
extern const char kPathSeparator;

struct TDirEntry {
  std::string Name;  // without folder
  bool IsFolder = false;
};

// Every entry of a folder, of every kind (hidden ones too), in the order the
// system returns them, "." and ".." included. A folder that does not exist or
// cannot be read gives no entries, and its errno value in `error` when given
// (0 otherwise). Links are followed for the folder bit.
std::vector<TDirEntry> EnumerateFolder(const std::string& folder, int* error = nullptr);

// The wildcard "*.<extension>" of the flat scan: the name ends with "." and the
// extension, letters compared without regard to case.
bool MatchesExtensionWildcard(std::string_view name, std::string_view extension);

bool FolderExists(const std::string& path);

// What a path names, links followed: nothing, a folder, something else, or a
// path the system cannot examine (the reason is in `error`, an errno value).
enum class TPathKind : std::uint8_t { pkMissing, pkFolder, pkOther, pkUnknown };
TPathKind PathKindOf(const std::string& path, int& error);
// Creates one folder level; false when that fails (it exists, its parent is missing ...).
bool CreateFolder(const std::string& path);

// Identity of a folder (device and inode), to notice a folder met twice through links.
struct TFolderId {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  friend bool operator==(const TFolderId&, const TFolderId&) = default;
};
std::optional<TFolderId> FolderIdentity(const std::string& path);

// Size in bytes of a file as its directory entry records it, without opening it.
// Raises an error naming the file when it has no entry.
std::int64_t FileSizeOf(const std::string& path);

// Replaces the file at `path` with `bytes`, never losing the previous file: the
// bytes go to a fresh temporary file in the same folder, which is flushed to the
// disk and then renamed over `path`; the folder is flushed too. On any failure the
// temporary file is removed, the previous file stays as it was, and the error is
// "Cannot create file "<path>". <reason>" or "Stream write error", with the
// detail "while writing "<path>": <reason>".
void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Ctrl-C (SIGINT), SIGTERM and SIGHUP during ReplaceFileContents remove its
// temporary file before the process ends by the signal; the previous file stays.
// Signals the program was started to ignore stay ignored.
void RemoveTemporaryFileOnSignals();

// Removes the temporary files that an interrupted ReplaceFileContents of `path`
// left beside it: regular files named exactly "<name>.tmp-" and ten characters
// of [0-9a-z], last modified more than `age` ago (a run still writing its own is
// never touched). Returns how many were removed; failures are ignored.
int RemoveLeftoverTemporaryFiles(const std::string& path, std::chrono::seconds age);

// The path without its last component ("/a/b/c" gives "/a/b"; "c" gives "."; on
// Windows both separators count and "E:\a" gives "E:\").
std::string ParentFolder(const std::string& path);

}  // namespace platform
