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

// Where an open file or folder really lies, as its handle says: its volume's
// serial number in 8 hex digits, ":", and its path within the volume
// ("5A0C11E3:\mobile\a.mp3"; "5A0C11E3:\" for the volume's root). No drive
// letter is involved, so a volume without one and a path of any length have
// theirs too, and a name reached through a link or junction gets the place it
// leads to. Only platform::IsWithinFolder compares it (letter case ignored, as
// the handle's names need not have the case of the path that was opened); it
// is never opened. `volume_serial` is the handle's, from the
// GetFileInformationByHandle its caller has made anyway. False, with the
// system's error code in `error`, when the system cannot say where the file lies.
bool LocationOf(HANDLE handle, DWORD volume_serial, std::string& location, DWORD& error);
// The location of what `path` names, every link and junction followed.
bool LocationOfPath(const std::string& path, std::string& location, DWORD& error);

// The call that asks a handle for its path within the volume
// (GetFileInformationByHandleEx with FileNameInfo). A test puts one of its own
// in its place to play a system that cannot tell where a file lies (Wine
// always can); returns the one it replaces.
using TFileInformationQuery = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
TFileInformationQuery ReplaceFileInformationQuery(TFileInformationQuery query);

// The drive or share part of a full path ("E:" of "E:\a\b", "\\server\share" of
// "\\server\share\a"); empty when there is none.
std::string DrivePartOf(const std::string& path);

}  // namespace platform::win32
