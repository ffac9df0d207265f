#pragma once
// Finding the music files on the card.
#include <cstddef>
#include <optional>
#include <string>

#include "app/rows.h"
#include "platform/exceptions.h"

namespace app {

// The card failed while its folders were looked at or listed (a read error, a
// card pulled out): "Cannot read folder "<folder>". <reason>", with the detail
// that the database was left as it was. What was listed is not the card's
// whole contents, so the run ends before the database is touched.
class ECardError : public platform::Exception {
 public:
  ECardError(const std::string& folder, const std::string& reason);
};

// Appends, depth first and in the order the system lists each folder, the path of
// every music file in the folder and in all folders below it. A missing or
// unreadable folder adds nothing. A folder met a second time (a link that loops
// or points elsewhere in the walk) is not walked again, and the walk keeps its own
// stack, so that any tree, however deep, ends.
void ScanFolderTree(const std::string& folder, TStringList& results);

// Clears the list, then fills it with the bare names of the files (not folders) in
// the folder part of `path` that match "*.<extension>" (letter case ignored).
void ListFolderMatches(const std::string& path, const std::string& extension, TStringList& results);

// The four scans in their order: the trees under "/iTunes/" and "/mobile/", then
// the ".mp3" and the ".m4a" files of the card root.
// A folder of the trees that exists but cannot be listed for a reason of its
// own (no permission, a path too long), or that vanished after it was listed,
// adds the line `warning: "<folder>": <reason>; skipped` to `warnings`, when
// given. Any other failure of a folder's look or listing (see
// platform::FolderErrorKindOf) raises ECardError.
TStringList DiscoverMusicFiles(const std::string& drive_prefix, TStringList* warnings = nullptr);

// The most entries FindRootFolderWithMusic looks at.
inline constexpr std::size_t kMusicHintMaxEntries = 1000;

// For the hint after a run that found no music: the first folder of the
// card's root (its path) that holds a music file, in a breadth-first look
// below the root's folders that follows no link, stops after `max_entries`
// entries listed in all, and passes over what it cannot list.
std::optional<std::string> FindRootFolderWithMusic(const std::string& drive_prefix,
                                                   std::size_t max_entries = kMusicHintMaxEntries);

}  // namespace app
