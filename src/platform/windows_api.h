#pragma once
// Helpers shared by the Windows files of the platform layer (*_win32.cpp); the
// rest of the program never includes this header.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back; a malformed sequence becomes U+FFFD.
std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The path for the wide file functions: UTF-16, "/" turned into "\", made
// absolute and given the "\\?\" prefix, so that no length limit applies. A bare
// drive "E:" stands for its root "E:\". Only the folder part is resolved; the
// last name stays as it is, so a file named like a device ("NUL.mp3") stays a file.
std::wstring SystemPathOf(const std::string& path);

// The system's description of an error code of GetLastError(), in UTF-8,
// without the line break the system puts at its end.
std::string ErrorText(DWORD error);

// The drive or share part of a full path ("E:" of "E:\a\b", "\\server\share" of
// "\\server\share\a"); empty when there is none.
std::string DrivePartOf(const std::string& path);

}  // namespace platform::win32
