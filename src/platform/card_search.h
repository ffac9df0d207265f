#pragma once
// Finding the player's card among the file systems the computer has mounted,
// for a program started with no card named and not from a card itself.
#include <string>
#include <vector>

namespace platform {

// The roots of the mounted cards, as the user would name them ("/media/me/CARD",
// "E:\"), in the order the system lists them. A card is a removable FAT or exFAT
// file system, apart from the system's own disk, whose root holds a player folder.
std::vector<std::string> FindMountedCards();

// Whether the folder holds a folder named "iTunes" or "mobile", letter case
// ignored as the card's file system ignores it.
bool HoldsPlayerFolder(const std::string& root);

// Whether the folder holds the player's own folder "iTunes/iTunes_Control",
// letter case ignored in both names.
bool HoldsPlayerControlFolder(const std::string& root);

// Whether the file system (Windows: the drive) whose root is `card_root` (a
// root prefix, "" for "/") looks like a card, so that a program started from
// it without an argument may take it as the card: a FAT or exFAT file system
// as FindMountedCards takes them (Windows: a removable drive), or any other
// whose root holds "iTunes/iTunes_Control". A desktop's music library (an
// "iTunes" folder on a data disk) is not a card.
bool LooksLikeCard(const std::string& card_root);

// A command line that names a card, for messages: "sonivar-zazi /media/CARD",
// on Windows "sonivar-zazi.exe E:\".
std::string CommandNamingACard();

}  // namespace platform
