#pragma once
// What the POSIX file code says of an entry that is not a regular file.
#include <sys/types.h>

#include <string>

namespace platform {

// Why a file of this type is not read: "Not a regular file (a FIFO)", the
// system's text for a folder, ...
std::string NotARegularFileReason(mode_t mode);

}  // namespace platform
