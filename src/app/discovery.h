#pragma once
// Finding the music files on the card.
#include <string>

#include "app/rows.h"

namespace app {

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
// A folder of the trees that exists but cannot be listed adds the line
// `warning: "<folder>": <reason>; skipped` to `warnings`, when given.
TStringList DiscoverMusicFiles(const std::string& drive_prefix, TStringList* warnings = nullptr);

}  // namespace app
