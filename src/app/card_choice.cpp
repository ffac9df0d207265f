/*
 * Turns the list of cards that the mount search found into the one card a run uses, or into a
 * refusal on standard error. Exactly one card is announced on standard output and its root is
 * normalised. No card, or several, leaves the caller with nothing to run on.
 */
#include "app/card_choice.h"

#include <exception>

#include "app/command_line.h"
#include "platform/card_root.h"
#include "platform/card_search.h"
#include "platform/code_page.h"
#include "platform/console.h"

namespace app {

std::optional<std::string> ChooseMountedCard(const std::vector<std::string>& found) {
  if (found.size() == 1) {
    try {
      // A failed write is swallowed here, so the one card found is still returned.
      platform::ConsoleWriteLine("Card: " + platform::PathToText(found.front()));
    } catch (const std::exception&) {
      // Output that cannot be written fails the run's first line as well, which reports it.
    }
    return platform::NormaliseCardRoot(found.front());
  }
  if (found.empty()) {
    platform::ConsoleWriteError(std::string(kErrorPrefix) +
                                "the program is not on a card, and no mounted FAT or exFAT card holds an iTunes or "
                                "mobile folder; start it from the card, or name the card: " +
                                platform::CommandNamingACard());
    return std::nullopt;
  }
  // A heading line comes first, then each root gets a line of its own.
  platform::ConsoleWriteError(std::string(kErrorPrefix) + "several cards are mounted; name one:");
  for (const std::string& root : found) platform::ConsoleWriteError(platform::PathToText(root));
  return std::nullopt;
}

}  // namespace app
