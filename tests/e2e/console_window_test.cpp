// A double-clicked program owns its console window, which closes when the
// program ends: an error report is then followed by the wait for ENTER.
#include <gtest/gtest.h>

#include <string>

#include "support/card_builder.h"
#include "support/system.h"

namespace {

using support::Bytes;

// A file where the "iTunes" folder should be: the database cannot be written.
void BlockTheDatabase(const support::TempCard& card) { card.AddFile("iTunes", Bytes{1}); }

TEST(ConsoleWindowTest, AnErrorInAWindowOfItsOwnWaitsForEnterAfterTheReport) {
  if (!support::kWindows) GTEST_SKIP() << "only Windows gives a started program a console window of its own";
  support::TempCard card;
  BlockTheDatabase(card);
  support::RunOptions options;
  options.OwnConsole = true;
  const auto result = card.Run(options);
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(result.Errors.starts_with("sonivar-zazi: Cannot create file \"" + card.DatabasePath() + "\". ")) << result.Errors;
  EXPECT_TRUE(result.Output.ends_with("Writing iTunesDB...\r\nPress ENTER to exit.\r\n")) << result.Output;
}

TEST(ConsoleWindowTest, AnErrorInASharedConsoleEndsTheRunAtOnce) {
  support::TempCard card;
  BlockTheDatabase(card);
  const auto result = card.Run();
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_TRUE(result.Output.ends_with("Writing iTunesDB...\r\n")) << result.Output;
}

}  // namespace
