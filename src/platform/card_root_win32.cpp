/*
 * Answers the card-root questions on Windows through the system's path and volume calls.
 * NormaliseCardRoot turns "/" into "\" and drops trailing separators, MountPointPrefixOf asks for
 * the volume path and strips the long-path prefix, and IsSystemDisk compares the card's mount
 * point with that of the Windows folder.
 */
#include "platform/card_root.h"

#include <vector>

#include "platform/windows_api.h"

namespace platform {

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the name was cut, so the buffer doubles and the call
    // repeats until the name fits below it.
    if (length == 0) return {};
    if (length < buffer.size()) return win32::Utf8Of(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string NormaliseCardRoot(const std::string& root) {
  std::string result = root;
  for (char& c : result)
    if (c == '/') c = '\\';
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::string MountPointPrefixOf(const std::string& path) {
  const std::wstring wide = win32::SystemPathOf(path);
  std::vector<wchar_t> volume(wide.size() + 1);
  if (!::GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
    return NormaliseCardRoot(win32::DrivePartOf(path));
  std::string mount_point = win32::Utf8Of(volume.data());
  // The system answers in the prefixed form of the path it was given.
  if (mount_point.rfind("\\\\?\\UNC\\", 0) == 0) mount_point = "\\\\" + mount_point.substr(8);
  else if (mount_point.rfind("\\\\?\\", 0) == 0) mount_point = mount_point.substr(4);
  return NormaliseCardRoot(mount_point);
}

bool IsSystemDisk(const std::string& card_root) {
  wchar_t windows[MAX_PATH + 1] = {};
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
  // An empty root, a failed call or a Windows folder too long for the buffer all count as the
  // system's disk.
  if (card_root.empty() || length == 0 || length > MAX_PATH) return true;
  const std::string system = MountPointPrefixOf(win32::Utf8Of(std::wstring_view(windows, length)));
  const std::string card = MountPointPrefixOf(card_root);
  if (card.empty() || system.empty()) return true;
  // Drive letters and share names are compared without regard to case.
  const std::wstring a = win32::WideOf(card);
  const std::wstring b = win32::WideOf(system);
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace platform
