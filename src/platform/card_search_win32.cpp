/*
 * Finds cards on Windows by drive letter: SystemDrives lists each letter in use with its type,
 * SystemDriveRoot names the Windows folder's drive, and CardsInDriveTable keeps removable drives
 * other than that one whose root holds a player folder. Both live entry points hold a
 * QuietDriveErrors for their whole run so an empty reader raises no system window.
 */
#include "platform/card_search_win32.h"

#include "platform/card_search.h"
#include "platform/windows_api.h"

namespace platform {

namespace {

bool SameDrive(const std::string& a, const std::string& b) {
  const std::wstring wide_a = win32::WideOf(a);
  const std::wstring wide_b = win32::WideOf(b);
  // The final TRUE ignores case, so "e:\" and "E:\" name the same drive.
  return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

// A card reader without a card would make Windows ask "There is no disk in the
// drive" in a window of its own: the search only looks.
class QuietDriveErrors {
 public:
  // The old mode is saved and restored by the destructor; copying is deleted so it is restored
  // once.
  QuietDriveErrors() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietDriveErrors() { ::SetErrorMode(previous_); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  UINT previous_;
};

}  // namespace

std::vector<TDriveEntry> SystemDrives() {
  std::vector<TDriveEntry> drives;
  const DWORD letters = ::GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((letters & (DWORD{1} << letter)) == 0) continue;
    TDriveEntry drive;
    drive.Root = std::string(1, static_cast<char>('A' + letter)) + ":\\";
    drive.Type = ::GetDriveTypeW(win32::WideOf(drive.Root).c_str());
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::string SystemDriveRoot() {
  wchar_t windows[MAX_PATH + 1] = {};
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
  // Only a folder starting with a drive letter and colon gives a root; otherwise the empty result
  // matches no drive.
  if (length < 2 || length > MAX_PATH || windows[1] != L':') return {};
  return win32::Utf8Of(std::wstring_view(windows, 2)) + "\\";
}

std::vector<std::string> CardsInDriveTable(const std::vector<TDriveEntry>& drives, const std::string& system_drive,
                                           const std::function<bool(const std::string& root)>& holds_player_folder) {
  std::vector<std::string> cards;
  for (const TDriveEntry& drive : drives) {
    if (drive.Type != DRIVE_REMOVABLE || SameDrive(drive.Root, system_drive)) continue;
    if (holds_player_folder(drive.Root)) cards.push_back(drive.Root);
  }
  return cards;
}

bool DriveLooksLikeCard(unsigned type, bool holds_control_folder) {
  return type == DRIVE_REMOVABLE || holds_control_folder;
}

bool LooksLikeCard(const std::string& card_root) {
  const QuietDriveErrors quiet;
  std::string root = card_root;
  // The backslash is added so "E:" names the drive's root for GetDriveTypeW.
  if (root.empty() || root.back() != '\\') root.push_back('\\');
  const unsigned type = ::GetDriveTypeW(win32::WideOf(root).c_str());
  // The folder is listed only for a drive that is not removable, since a removable one qualifies
  // already.
  return DriveLooksLikeCard(type, type != DRIVE_REMOVABLE && HoldsPlayerControlFolder(root));
}

std::string CommandNamingACard() { return "sonivar-zazi.exe E:\\"; }

std::vector<std::string> FindMountedCards() {
  const QuietDriveErrors quiet;
  return CardsInDriveTable(SystemDrives(), SystemDriveRoot(), HoldsPlayerFolder);
}

}  // namespace platform
