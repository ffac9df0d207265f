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
// True when the card root (a prefix as above) lies on the system's own disk,
// where the program must not write a database: on POSIX the file system of "/",
// on Windows the drive of the Windows folder. A root that cannot be examined
// counts as the system's disk.
bool IsSystemDisk(const std::string& card_root);

}  // namespace platform
