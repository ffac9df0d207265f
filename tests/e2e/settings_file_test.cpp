// Runs on cards that hold a settings file, sonivar-zazi.txt at their root: its
// options act as the command line's, the command line wins, and a file the run
// cannot take ends it before anything is written. The Windows build runs this
// under Wine as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/card_builder.h"
#include "support/mp4_builder.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/tag_builder.h"

namespace {

using support::Bytes;
using support::TempCard;
using Lines = std::vector<std::string>;

constexpr const char* kSettings = "sonivar-zazi.txt";

// A tagged .m4a file (rows differ with --read-m4a) and an MP3 whose ID3v1 texts
// are Windows-1251 bytes (rows differ with the code page).
void AddSongs(const TempCard& card) {
  support::M4aLayout tagged;
  tagged.udta = support::TextItems("Shop Artist", "Shop Title", "Shop Album");
  card.AddFile("mobile/Band - Clip.m4a", support::BuildM4a(tagged));
  support::Id3v1Fields fields;
  fields.Artist = "\xCA\xE8\xED\xEE";  // "Кино" in Windows-1251
  fields.SongName = "\xC3\xF0\xF3\xEF\xEF\xE0";
  card.AddFile("mobile/Old - Song.mp3",
               support::Concat({support::BuildFrames(support::MpegHeaderFields{}, 20),
                                support::BuildId3v1Trailer(fields)}));
}

support::ProgramResult RunOn(const TempCard& card, std::vector<std::string> options = {}) {
  options.push_back(card.Root());
  return support::RunProgram(support::ProgramPath(), options);
}

// The database of a card like `card`'s songs, built with the options on the command line.
Bytes DatabaseWithOptions(const std::vector<std::string>& options) {
  TempCard twin;
  AddSongs(twin);
  const auto result = RunOn(twin, options);
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  return twin.Database();
}

std::string SettingsLine(const TempCard& card, const std::string& options) {
  return "Settings from \"" + card.Path(kSettings) + "\": " + options;
}

TEST(SettingsFileTest, ReadM4aInTheFileGivesTheRowsOfTheOption) {
  TempCard card;
  AddSongs(card);
  // A run without it first: its kept rows were read by other options.
  ASSERT_EQ(RunOn(card).ExitStatus, 0);
  const Bytes settings = support::BytesOf("\xEF\xBB\xBF# Sonivar Zazi\r\n\r\n--read-m4a\r\n");
  card.AddFile(kSettings, settings);
  const auto result = RunOn(card);
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const Lines lines = support::TranscriptLines(result.Output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], app::kBanner);
  EXPECT_EQ(lines[1], SettingsLine(card, "--read-m4a"));
  EXPECT_EQ(lines[2], "Searching for files...");
  const Bytes with_option = DatabaseWithOptions({"--read-m4a"});
  EXPECT_EQ(card.Database(), with_option);
  EXPECT_NE(with_option, DatabaseWithOptions({}));
  EXPECT_EQ(support::ReadFile(card.Path(kSettings)), settings);  // never written
}

TEST(SettingsFileTest, EveryOptionCommentedOutGivesTodaysRowsAndNoSettingsLine) {
  TempCard card;
  AddSongs(card);
  card.AddFile(kSettings, support::BytesOf("# --codepage 1251\r\n# --read-m4a\r\n# --rescan\r\n"));
  const auto result = RunOn(card, {"--codepage", "1252"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output).at(1), "Searching for files...");
  EXPECT_EQ(card.Database(), DatabaseWithOptions({"--codepage", "1252"}));
}

TEST(SettingsFileTest, TheCommandLinesCodePageWinsOverTheFiles) {
  TempCard card;
  AddSongs(card);
  card.AddFile(kSettings, support::BytesOf("--codepage 1251\n--read-m4a\n"));
  const auto result = RunOn(card, {"--codepage", "1252"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output).at(1),
            SettingsLine(card, "--codepage 1251 (the command line's --codepage 1252 is taken) --read-m4a"));
  const Bytes western = DatabaseWithOptions({"--codepage", "1252", "--read-m4a"});
  EXPECT_EQ(card.Database(), western);
  // Without the command line's, the file's code page reads the ID3v1 texts.
  ASSERT_EQ(RunOn(card).ExitStatus, 0);
  const Bytes cyrillic = DatabaseWithOptions({"--codepage", "1251", "--read-m4a"});
  EXPECT_EQ(card.Database(), cyrillic);
  EXPECT_NE(cyrillic, western);
}

// What the refusal of a settings file leaves: exit status 2, the report on
// standard error, nothing but the banner on standard output, and the card as it
// was (no database folder made).
void ExpectRefused(const TempCard& card, const std::string& first_line) {
  const auto result = RunOn(card);
  EXPECT_EQ(result.ExitStatus, 2) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"sonivar-zazi: " + first_line,
                   "sonivar-zazi: nothing was written; correct the file, or put # at the start of a line to "
                   "leave it out"}));
  EXPECT_EQ(support::TranscriptLines(result.Output), Lines{app::kBanner});
  EXPECT_FALSE(std::filesystem::exists(support::FileSystemPath(card.Path("iTunes"))));
}

TEST(SettingsFileTest, ALineItCannotTakeEndsTheRunBeforeAnythingIsWritten) {
  const struct {
    std::string text;
    std::string report;  // after the file's name
  } cases[] = {
      {"# mine\r\n--read-m4a\r\n--bogus\r\n", ", line 3 \"--bogus\": unknown option \"--bogus\""},
      {"--codepage 866\n", ", line 1 \"--codepage 866\": --codepage takes 1251 or 1252, not \"866\""},
      {"--read-m4a\t# shop songs\n", ", line 1 \"--read-m4a\\x09# shop songs\": a comment needs a line of its own"},
      {"--help\n", ", line 1 \"--help\": \"--help\" is not an option of a run; the file takes --codepage, "
                   "--read-m4a and --rescan"},
  };
  for (const auto& c : cases) {
    TempCard card;
    AddSongs(card);
    card.AddFile(kSettings, support::BytesOf(c.text));
    ExpectRefused(card, "settings file \"" + card.Path(kSettings) + "\"" + c.report);
  }
}

TEST(SettingsFileTest, ALargerFileThan64KBIsRefusedWithItsSize) {
  TempCard card;
  std::string text;
  while (text.size() <= 64 * 1024) text += "# a comment line of some length, over and over again\r\n";
  card.AddFile(kSettings, support::BytesOf(text));
  ExpectRefused(card, "settings file \"" + card.Path(kSettings) + "\" is " + std::to_string(text.size()) +
                          " bytes; it may hold at most 65536");
}

TEST(SettingsFileTest, AFifoOrALinkOffTheCardIsNotRead) {
  if (support::kWindows) GTEST_SKIP() << "FIFOs and POSIX links are made on POSIX only";
  TempCard card;
  ASSERT_TRUE(support::MakeFifo(card.Path(kSettings)));
  // Were the FIFO opened for reading, the run would wait for a writer forever.
  ExpectRefused(card, "settings file \"" + card.Path(kSettings) + "\" cannot be read: Not a regular file (a FIFO)");

  TempCard linked;
  support::TempFolder outside;
  support::WriteFile(outside / kSettings, std::string("--read-m4a\n"));
  ASSERT_TRUE(support::MakeLink(outside / kSettings, linked.Path(kSettings)));
  ExpectRefused(linked,
                "settings file \"" + linked.Path(kSettings) + "\" cannot be read: the link leads outside the card");
}

TEST(SettingsFileTest, AFolderOfThatNameIsNotAFileToRead) {
  TempCard card;
  card.AddFolder(kSettings);
  const auto result = RunOn(card);
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_TRUE(result.Errors.starts_with("sonivar-zazi: settings file \"" + card.Path(kSettings) +
                                        "\" cannot be read: "))
      << result.Errors;
  EXPECT_FALSE(std::filesystem::exists(support::FileSystemPath(card.Path("iTunes"))));
}

}  // namespace
