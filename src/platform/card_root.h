#pragma once
// The card: the file system the program runs from.
#include <string>

namespace platform {

// Full path of the running executable; empty when the system does not say.
std::string ExecutablePath();
// The mount point of the file system that holds `path`, as the card's root
// prefix: "" for "/", else the folder without a trailing "/".
std::string MountPointPrefixOf(const std::string& path);
// A card root given by the user, without trailing "/" ("/" itself gives "").
std::string NormaliseCardRoot(const std::string& root);

}  // namespace platform
