#pragma once
// Folders and files on the card.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The separator between the names of a path: "/" on POSIX, "\" on Windows.
extern const char kPathSeparator;

struct TDirEntry {
  std::string Name;  // without folder
  bool IsFolder = false;  // links followed
  bool IsLink = false;    // a symbolic link (on Windows any reparse point: link, junction ...)
};

// Every entry of a folder, of every kind (hidden ones too), in the order the
// system returns them, "." and ".." included. A folder that does not exist or
// cannot be read gives no entries, and its errno value in `error` when given
// (0 otherwise). A listing that fails part way (a read error of the card) gives
// the entries read so far and its error, which is always one of the card's
// kind (see FolderErrorKindOf); only the listing's own end is no error. Links
// are followed for the folder bit.
std::vector<TDirEntry> EnumerateFolder(const std::string& folder, int* error = nullptr);
// The same listing into `entries`, whose first entries (and their names' storage)
// are used again, so that a walk listing folder after folder allocates little;
// returns the number of entries of the folder, which are the first ones. The
// entries past that number are left over from before and mean nothing. The
// listing ends, without an error, once it holds `max_entries` entries.
std::size_t EnumerateFolder(const std::string& folder, std::vector<TDirEntry>& entries, int* error = nullptr,
                            std::size_t max_entries = std::numeric_limits<std::size_t>::max());

// What a failure to look at or to list a folder of the card means, from its
// errno value (on Windows the system's code is first turned into the nearest
// errno value):
// - missing: the folder is not there (ENOENT, ENOTDIR; Windows
//   ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY);
// - its own: the folder alone cannot be read, for a reason of its own (EACCES,
//   EPERM, ENAMETOOLONG, ELOOP; Windows ERROR_ACCESS_DENIED,
//   ERROR_FILENAME_EXCED_RANGE): it is skipped with a warning;
// - the card's: every other error (EIO, ENXIO, ENODEV, ENOTCONN, ESTALE, ...;
//   Windows ERROR_NOT_READY, ERROR_CRC, ...): the card cannot be trusted to
//   list its files, so the run ends before the database is touched.
enum class TFolderErrorKind : std::uint8_t { fekNone, fekMissing, fekOwn, fekCard };
TFolderErrorKind FolderErrorKindOf(int error);

// Whether the path itself (not what it leads to) is a link, as IsLink of TDirEntry.
bool IsLinkPath(const std::string& path);
// The real path of `path`, every link followed; nothing when it has none, with
// the reason in `error` (an errno value: ENOENT for a link that leads nowhere,
// ELOOP for links that loop). On Windows it is where the opened object's handle
// says it lies, its volume's serial number and its path within the volume
// ("5A0C11E3:\mobile"), for IsWithinFolder and for joining names to, never
// for opening.
std::optional<std::string> RealPathOf(const std::string& path, int& error);
// Whether the real path `path` is the real path `folder` or lies below it (on
// Windows letter case ignored, as the file system ignores it).
bool IsWithinFolder(const std::string& path, const std::string& folder);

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
// The same, with the errno value of a failed look in `error` (ENOTDIR for a
// path that is not a folder; 0 when there is an identity).
std::optional<TFolderId> FolderIdentity(const std::string& path, int& error);

// Size in bytes of a file as its directory entry records it, without opening it.
// Raises an error naming the file when it has no entry.
std::int64_t FileSizeOf(const std::string& path);

// A file in a folder beneath the card root, written without ever leaving the
// card: each folder on the way is opened relative to the one before and never
// through a link (on Windows: a reparse point), and the folder stays open while
// the file is replaced in it.
class TCardFile {
 public:
  // Opens root/folders[0]/folders[1]/..., creating the missing folders, each new
  // one flushed into its parent so that it survives a power cut (Windows has no
  // flush of a folder: there NTFS's journal or a removable card's write-through
  // keeps it). A folder on the
  // way or the file itself that is a link raises at once: "\"<path>\" is a link;
  // the database is written only inside the card". Any other failure (a card
  // that cannot be written, a folder that cannot be opened) is kept and raised
  // by ReplaceContents as its write error.
  TCardFile(const std::string& root, const std::vector<std::string>& folders, const std::string& name);
  ~TCardFile();
  TCardFile(const TCardFile&) = delete;
  TCardFile& operator=(const TCardFile&) = delete;

  // root, the folders and the name, joined by the system's separator.
  const std::string& Path() const { return path_; }

  // Replaces the file with `bytes`, never losing the previous file: the bytes go
  // to a fresh temporary file in the same folder, which is flushed to the disk
  // and then renamed over the file; the folder is flushed too. On any failure
  // the temporary file is removed and the error is "Cannot create file
  // "<path>". <reason>" or "Stream write error" (a flush that failed, also of the
  // folder after the rename), with the detail "while writing "<path>": <reason>".
  void ReplaceContents(const std::vector<std::uint8_t>& bytes);

  // Removes the temporary files that an interrupted ReplaceContents left in the
  // folder: regular files (never links) named exactly "<name>.tmp-" and ten
  // characters of [0-9a-z], last modified more than `age` ago (a run still
  // writing its own is never touched). Returns how many were removed; failures
  // are ignored.
  int RemoveLeftoverTemporaryFiles(std::chrono::seconds age);

 private:
  std::string path_;
  std::string name_;
  // The open folders, the file's own last (a descriptor on POSIX; on Windows
  // every level's handle, held so that no level can be swapped meanwhile).
  std::vector<std::intptr_t> folders_;
  bool opened_ = false;  // every folder is open, none and not the file a link
  // The failure kept for ReplaceContents (an errno value, or a Windows error code).
  std::int64_t pending_error_ = 0;
  bool pending_error_is_flush_ = false;
};

// Replaces the file at `path` as TCardFile does, its folder taken as it is.
void ReplaceFileContents(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Ctrl-C (SIGINT), SIGTERM and SIGHUP during ReplaceContents remove its
// temporary file before the process ends by the signal; the previous file stays.
// Signals the program was started to ignore stay ignored.
void RemoveTemporaryFileOnSignals();

// TCardFile::RemoveLeftoverTemporaryFiles for the file at `path`.
int RemoveLeftoverTemporaryFiles(const std::string& path, std::chrono::seconds age);

// The path without its last component ("/a/b/c" gives "/a/b"; "c" gives "."; on
// Windows both separators count and "E:\a" gives "E:\").
std::string ParentFolder(const std::string& path);

}  // namespace platform
