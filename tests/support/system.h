#pragma once
// What the tests need of the system beyond the standard library. Tests that
// only make sense on one system skip on the other, saying why.
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace support {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// Whether `message` is `prefix` followed by the system's reason: exactly
// `posix_reason` on POSIX; on Windows, whose wording differs between versions
// (and Wine), any reason that is not empty.
testing::AssertionResult IsReportWithReason(const std::string& message, const std::string& prefix,
                                            const std::string& posix_reason);

// Files (descriptors, handles) the process holds open now; -1 when the system does not say.
int OpenFileCount();
// A symbolic link at `link` to `target` (POSIX only; false on Windows).
bool MakeLink(const std::string& target, const std::string& link);
// A FIFO at `path` (POSIX only; false on Windows).
bool MakeFifo(const std::string& path);
// A listening Unix domain socket at `path`, left behind (POSIX only; false on Windows).
bool MakeSocket(const std::string& path);
// Whether the process runs as root, whom permission bits do not stop (false on Windows).
bool RunsAsRoot();
// Creates `levels` nested folders named "d" below `folder`, each made relative to
// the one before, so that no path limit stops it, and in the folder of level n
// (0 being the first "d") an empty file named files[n]; false on a failure.
bool MakeFolderChain(const std::string& folder, int levels, const std::map<int, std::string>& files);
// Removes everything below `folder`, one level at a time, so that a tree deeper
// than the system's path limit goes too; false on a failure.
bool RemoveFolderContents(const std::string& folder);
// Sets or removes a variable of this process's environment.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);
// Sets the permission bits of a file or folder (POSIX only; nothing on Windows).
void SetMode(const std::string& path, unsigned mode);

}  // namespace support
