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

// A command line that names a card, for messages: "sonivar-zazi /media/CARD",
// on Windows "sonivar-zazi.exe E:\".
std::string CommandNamingACard();

}  // namespace platform
