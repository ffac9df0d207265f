#pragma once
// Folders and files on the card.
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
// cannot be read gives no entries. Links are followed for the folder bit.
std::vector<TDirEntry> EnumerateFolder(const std::string& folder);

// The wildcard "*.<extension>" of the flat scan: the name ends with "." and the
// extension, letters compared without regard to case.
bool MatchesExtensionWildcard(std::string_view name, std::string_view extension);

bool FolderExists(const std::string& path);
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
// "Cannot create file "<path>". <reason>" or "Stream write error".
void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The path without its last component ("/a/b/c" gives "/a/b"; "c" gives "."; on
// Windows both separators count and "E:\a" gives "E:\").
std::string ParentFolder(const std::string& path);

}  // namespace platform
