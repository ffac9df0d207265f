#pragma once
// The card search of Windows, over the drive letters. The drive list comes
// through a replaceable function, so that the rules can be tried on tables of
// drives that no machine has.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One drive letter in use.
struct TDriveEntry {
  std::string Root;   // "E:\"
  unsigned Type = 0;  // what GetDriveTypeW says of it (DRIVE_REMOVABLE, DRIVE_FIXED ...)
};

// The drives of the running system, "A:\" to "Z:\".
std::vector<TDriveEntry> SystemDrives();

// The drive of the Windows folder ("C:\"); empty when the system does not say.
std::string SystemDriveRoot();

// The roots of the drives that hold a card: removable drives other than the
// system's, whose root holds an "iTunes" or "mobile" folder.
std::vector<std::string> CardsInDriveTable(const std::vector<TDriveEntry>& drives, const std::string& system_drive,
                                           const std::function<bool(const std::string& root)>& holds_player_folder);

// Whether a drive of type `type` (what GetDriveTypeW says) looks like a card for
// a program started from it (see LooksLikeCard): a removable drive, or any
// drive whose root holds "iTunes/iTunes_Control" (`holds_control_folder`).
bool DriveLooksLikeCard(unsigned type, bool holds_control_folder);

}  // namespace platform
