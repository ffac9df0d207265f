#pragma once
// The card of a run that names none and does not start from a card.
#include <optional>
#include <string>
#include <vector>

namespace app {

// Chooses among the cards the search found (platform::FindMountedCards). With
// exactly one, writes "Card: <root>" to standard output, before anything else of
// the run, and returns its root prefix. With several, writes the list to
// standard error; with none, the refusal saying what was looked for. Nothing is
// returned then: the program ends with status 2.
std::optional<std::string> ChooseMountedCard(const std::vector<std::string>& found);

}  // namespace app
