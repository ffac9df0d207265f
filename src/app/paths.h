#pragma once
// Path texts of the card. Paths are the card's root prefix followed by folders
// separated by the system's separator: "/" on POSIX, "\" after a drive prefix
// such as "E:" on Windows.
#include <string>
#include <string_view>

namespace app {

// The part of a path after its last separator ("/", "\" or ":").
std::string_view FileNameOf(std::string_view path);
// The extension of a path: from its last "." to the end, provided no separator
// follows that dot, with ASCII letters lowered; empty when there is none.
std::string ExtensionOf(std::string_view path);
// The music extension test: ".mp3" or ".m4a" in any letter case.
bool IsMusicFile(std::string_view path);

// Whether ExtensionOf(path) is `extension`, given with its dot in lower case
// and holding no other dot or separator (".mp3"); it takes no copy.
bool HasExtension(std::string_view path, std::string_view extension);
// Folder path, exactly one separator, then the name.
std::string JoinPath(std::string_view folder, std::string_view name);
// A path written with "/" (such as "/iTunes/iTunes_Control/") in the system's separators.
std::string SystemPath(std::string_view path);
// The warning about one file or folder, `warning: "<path>": <reason>; <outcome>`,
// the path shown as the listing shows it.
std::string FileWarning(std::string_view path, std::string_view reason, std::string_view outcome);

}  // namespace app
