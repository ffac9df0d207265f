// Runs of the built program on temporary cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/endian.h"
#include "support/card_builder.h"
#include "support/system.h"
#include "trackdb/database.h"
#include "trackdb/playlist_records.h"

namespace {

using support::Bytes;
using support::TempCard;
using Lines = std::vector<std::string>;

// Builds the exact standard-output lines a run should print: four opening lines, one line per
// listed file, then five closing lines with the total. For example, two files give 4 + 2 + 5 = 11
// lines, which is the count the progress test expects.
Lines Transcript(const Lines& files, std::size_t count) {
  Lines lines{app::kBanner, "Searching for files...", "", "Files found:"};
  lines.insert(lines.end(), files.begin(), files.end());
  lines.insert(lines.end(), {"Reading files' info...", "Writing iTunesDB...",
                             "Complete! Total: " + std::to_string(count) + " files.",
                             "Thank You for using Sonivar Zazi!", "Press ENTER to exit."});
  return lines;
}

// Reads the 32-bit big-endian number that starts at `offset`, so `offset + 4` must not pass the
// end of `bytes`.
std::uint32_t Word(const Bytes& bytes, std::size_t offset) { return platform::GetBigEndian32(&bytes[offset]); }

TEST(ProgramTest, BuildsTheDatabaseOfACardOfM4aFiles) {
  TempCard card;
  card.AddFile("iTunes/Music/Alpha - One.m4a", Bytes(1000, 1));
  card.AddFile("mobile/Beta - Two.m4a", Bytes(2000, 2));
  card.AddFile("Gamma.m4a", Bytes(3000, 3));
  // The built program runs on the card's root folder. The files are placed in the iTunes/Music,
  // mobile and root folders, so every searched place is covered.
  const auto result = card.Run();
  // ASSERT stops the test here, so a failed run prints its errors and no database is read.
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const Lines files{card.Path("iTunes/Music/Alpha - One.m4a"), card.Path("mobile/Beta - Two.m4a"),
                    card.Path("Gamma.m4a")};
  // The expected listing gives the iTunes file first, then mobile, then the root's own file, with
  // full paths as `card.Path` spells them.
  EXPECT_EQ(support::TranscriptLines(result.Output), Transcript(files, 3));
  // Checks the raw text separately: the last prompt ends with CR LF, a line ending that comparing
  // split lines need not show.
  EXPECT_TRUE(result.Output.ends_with("Press ENTER to exit.\r\n"));

  // The expected file, from the rows the three names give; the stored paths are
  // the paths below the card with ":" separators.
  trackdb::ResetItemRandom();
  // Each name of the form "Artist - Title" gives both fields. "Gamma.m4a" has no " - ", so its
  // artist is "Unknown Artist" and the title is the whole stem.
  const std::vector<trackdb::TrackRow> rows{
      {.Path = files[0], .Artist = "Alpha", .Title = "One", .Size = 1000, .Length = 600},
      {.Path = files[1], .Artist = "Beta", .Title = "Two", .Size = 2000, .Length = 600},
      {.Path = files[2], .Artist = "Unknown Artist", .Title = "Gamma", .Size = 3000, .Length = 600}};
  // The root's length is passed so each row's full `Path` is stored without that prefix. For
  // example, files[2] becomes ":Gamma.m4a".
  const Bytes expected = trackdb::BuildDatabase(rows, card.Root().size());
  const Bytes database = card.Database();
  EXPECT_EQ(database, expected);
  // The bytes are copied into a string so `find` can search them. Zero bytes inside do not end a
  // `std::string`.
  const std::string text(database.begin(), database.end());
  EXPECT_NE(text.find(":iTunes:Music:Alpha - One.m4a"), std::string::npos);
  EXPECT_NE(text.find(":Gamma.m4a"), std::string::npos);
  // Only the database and the cache are left in the folder afterwards; no other file is expected
  // there.
  EXPECT_EQ(card.DatabaseFolderEntries(), (Lines{"iTunesDB", "sonivar-zazi.cache"}));
}

// After the count, a run that found no music says where it looked.
std::string LookedForLine(const TempCard& card) {
  // Only iTunes/ and mobile/ are searched with all their subfolders. Of the root, only the files
  // directly in it are searched.
  return "Music was looked for in \"" + card.Path("iTunes/") + "\" and \"" + card.Path("mobile/") +
         "\" with all their folders, and in the files directly in \"" + card.Root() + "\".";
}

// Puts the "looked for" line and any hint lines after the "Complete!" line and before the last two
// lines. Transcript({}, 0) has 9 lines, so the first insert goes at index 7. `end() - 2` is
// computed again for the hints because the first insert may invalidate `after_count`, and the
// hints must come after the new line.
Lines TranscriptWithoutMusic(const TempCard& card, const Lines& hint) {
  Lines lines = Transcript({}, 0);
  const auto after_count = lines.end() - 2;
  lines.insert(after_count, LookedForLine(card));
  lines.insert(lines.end() - 2, hint.begin(), hint.end());
  return lines;
}

// A card with nothing on it still gets the database folders made and a database with no tracks.
TEST(ProgramTest, AnEmptyCardGetsTheFoldersAndAnEmptyDatabase) {
  TempCard card;
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output), TranscriptWithoutMusic(card, {}));
  const Bytes database = card.Database();
  ASSERT_EQ(database.size(), 3082u);
  EXPECT_EQ(Word(database, 8), 3082u);
  EXPECT_EQ(Word(database, 104 + 96 + 8), 0u);  // no tracks in the track list
}

// Music in a folder the program does not search: the run names that folder
// (breadth first, the nearer file first) and still writes the empty database.
TEST(ProgramTest, MusicOnlyInAnotherFolderOfTheRootIsPointedAt) {
  // The Podcasts file is one folder deep and the MP3 is three deep, so a breadth-first look
  // reaches Podcasts first. Photos and mobile hold no .mp3 or .m4a, and mobile is searched without
  // finding music.
  TempCard card;
  card.AddFile("Photos/cat.jpg", Bytes(10, 0));
  card.AddFile("Music/Deep/Deeper/Band - Song.MP3", Bytes(10, 0));
  card.AddFile("Podcasts/Show - One.m4a", Bytes(10, 0));
  card.AddFile("mobile/notes.txt", Bytes(10, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output),
            TranscriptWithoutMusic(card, {"\"" + card.Path("Podcasts") +
                                          "\" holds .mp3 or .m4a files: music must be in one of those places."}));
  EXPECT_EQ(card.Database().size(), 3082u);
}

// The 1,000 text files in Archive, plus the root's own entries, use up the look's budget before
// Archive/Later is opened. So the transcript carries no hint line.
TEST(ProgramTest, TheLookForMusicElsewhereStopsAfterAThousandEntries) {
  TempCard card;
  // 1,000 entries before the music (the root's own entries count too).
  for (int i = 0; i < 1000; ++i) card.AddFile("Archive/" + std::to_string(i) + ".txt", Bytes{});
  card.AddFile("Archive/Later/Band - Song.mp3", Bytes(10, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output), TranscriptWithoutMusic(card, {}));
}

// Two links lead to a folder that holds music: one at the root, one inside Photos. No hint is
// expected, so neither link may be followed.
TEST(ProgramTest, TheLookForMusicElsewhereFollowsNoLink) {
  if (support::kWindows) GTEST_SKIP() << "POSIX links are made on POSIX only";
  TempCard card;
  support::TempFolder outside;
  support::WriteFile(outside / "Music/Band - Song.mp3", std::string("x"));
  ASSERT_TRUE(support::MakeLink(outside.Path(), card.Path("Linked")));
  card.AddFolder("Photos");
  ASSERT_TRUE(support::MakeLink(outside / "Music", card.Path("Photos/Music")));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::TranscriptLines(result.Output), TranscriptWithoutMusic(card, {}));
}

// Only "iTunes" exists beforehand. The run must make the folders below it and write the 3082-byte
// empty database.
TEST(ProgramTest, CreatesTheMissingFoldersBelowAnExistingITunesFolder) {
  TempCard card;
  card.AddFolder("iTunes");
  ASSERT_EQ(card.Run().ExitStatus, 0);
  EXPECT_EQ(card.Database().size(), 3082u);
}

// An old 100,000-byte database is already on the card. After the run, the file's size equals its
// own length field, so the run leaves none of the old file's longer tail. A second run must then
// give identical bytes.
TEST(ProgramTest, RunningTwiceWritesTheSameBytesAndReplacesALongerDatabase) {
  TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", Bytes(100000, 0xEE));
  ASSERT_EQ(card.Run().ExitStatus, 0);
  const Bytes first = card.Database();
  EXPECT_EQ(first.size(), Word(first, 8));
  ASSERT_EQ(card.Run().ExitStatus, 0);
  EXPECT_EQ(card.Database(), first);
}

// A 1000-byte file size limit makes the write fail with "File too large". The earlier 200-byte
// database must remain byte for byte, and no other entry, not even the cache, may be left in the
// folder.
TEST(ProgramTest, ACardThatFillsUpKeepsThePreviousDatabase) {
  if (support::kWindows) GTEST_SKIP() << "Windows has no file size limit for a process to stand for a full card";
  TempCard card;
  card.AddFile("mobile/A - B.m4a", Bytes(10, 0));
  const Bytes previous(200, 0x5A);
  card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", previous);
  support::RunOptions options;
  options.FileSizeLimit = 1000;  // the new database needs more than this
  const auto result = card.Run(options);
  // The expected failure gives exit status 1 and two lines on standard error: the stream error,
  // then the path being written.
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(support::TranscriptLines(result.Errors),
            (Lines{"sonivar-zazi: Stream write error",
                   "sonivar-zazi: while writing \"" + card.DatabasePath() + "\": File too large"}));
  EXPECT_EQ(card.Database(), previous);
  EXPECT_EQ(card.DatabaseFolderEntries(), Lines{"iTunesDB"});
}

// With a plain file named "iTunes", any path below it fails with "Not a directory". The transcript
// must stop at "Writing iTunesDB...", which shows that the earlier stages ran first.
TEST(ProgramTest, AMissingOutputFolderIsACannotCreateError) {
  TempCard card;
  // A file where the "iTunes" folder should be: no folder can be created.
  card.AddFile("iTunes", Bytes{1});
  const auto result = card.Run();
  EXPECT_EQ(result.ExitStatus, 1);
  const Lines errors = support::TranscriptLines(result.Errors);
  ASSERT_EQ(errors.size(), 2u) << result.Errors;
  EXPECT_TRUE(support::IsReportWithReason(
      errors[0], "sonivar-zazi: Cannot create file \"" + card.DatabasePath() + "\". ", "Not a directory"));
  EXPECT_TRUE(support::IsReportWithReason(errors[1], "sonivar-zazi: while writing \"" + card.DatabasePath() + "\": ",
                                          "Not a directory"));
  EXPECT_EQ(support::TranscriptLines(result.Output).back(), "Writing iTunesDB...");
}

// Covers four cases: a missing folder, a missing nested path whose trailing slash is dropped in
// the report, a plain file, and a path below a plain file, reported as not existing. Each exits 1,
// prints nothing on standard output, and leaves "file" unchanged.
TEST(ProgramTest, ACardFolderThatIsNotThereIsRefusedBeforeAnyStage) {
  TempCard card;
  card.AddFile("file", Bytes{1});
  const struct {
    std::string root;
    std::string error;
  } cases[] = {
      {card.Path("missing"), "sonivar-zazi: Card folder \"" + card.Path("missing") + "\" does not exist"},
      {card.Path("missing/deeper/"),
       "sonivar-zazi: Card folder \"" + card.Path("missing/deeper") + "\" does not exist"},
      {card.Path("file"), "sonivar-zazi: Card folder \"" + card.Path("file") + "\" is not a folder"},
      {card.Path("file/below"), "sonivar-zazi: Card folder \"" + card.Path("file/below") + "\" does not exist"}};
  for (const auto& c : cases) {
    const auto result = support::RunProgram(support::ProgramPath(), {c.root});
    EXPECT_EQ(result.ExitStatus, 1) << c.root;
    EXPECT_EQ(support::TranscriptLines(result.Errors), Lines{c.error}) << c.root;
    EXPECT_EQ(result.Output, "") << c.root;
  }
  EXPECT_EQ(support::ReadFile(card.Path("file")), Bytes{1});
}

// The name holds a control byte and bytes that are not UTF-8. It must appear in both the listing
// and the stored database.
TEST(ProgramTest, NamesWithAnyBytesAreListedAndStored) {
  if (support::kWindows) GTEST_SKIP() << "Windows file names are UTF-16: a name of any bytes cannot be made";
  TempCard card;
  const std::string odd = "mobile/Ctl\x01 - Bad\xFF\xFEutf8.m4a";
  card.AddFile(odd, Bytes(5, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  // A name that is not UTF-8 is read as Windows-1252 (the code page of a UTF-8
  // locale), listed and stored as UTF-8; the listing shows the control character
  // escaped, the database keeps it.
  EXPECT_EQ(support::TranscriptLines(result.Output)[4], card.Path("mobile/Ctl\\x01 - Bad\xC3\xBF\xC3\xBEutf8.m4a"));
  const Bytes database = card.Database();
  const std::string text(database.begin(), database.end());
  EXPECT_NE(text.find("Ctl\x01 - Bad\xC3\xBF\xC3\xBEutf8"), std::string::npos);
}

}  // namespace

namespace {

// Both --help and --version exit 0 and print to standard output. The version text comes from the
// build's SONIVAR_VERSION.
TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  const auto help = support::RunProgram(support::ProgramPath(), {"--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_TRUE(help.Output.starts_with(
      "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [--rescan] [--] [CARD-ROOT]\n"))
      << help.Output;
  EXPECT_NE(help.Output.find("sonivar-zazi.txt"), std::string::npos);
  EXPECT_NE(help.Output.find("Exit status: 0"), std::string::npos);
  const auto version = support::RunProgram(support::ProgramPath(), {"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Output, std::string("sonivar-zazi ") + SONIVAR_VERSION + "\n");
}

// A wrong command line names the word it could not take and why, then points
// to --help; nothing is run.
TEST(CommandLineTest, AWrongCommandLineNamesItsFaultAndPointsToHelp) {
  const struct {
    std::vector<std::string> arguments;
    std::string fault;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-x", "card"}, "unknown option \"-x\""},
      {{"card", "--read-m4a"}, "option \"--read-m4a\" after the card folder \"card\": options come before it"},
      {{"a", "b"}, "a second card folder \"b\" after \"a\": one card is taken at a time"},
      {{"--codepage"}, "\"--codepage\" needs its value, 1251 or 1252"},
      {{"--codepage", "866"}, "--codepage takes 1251 or 1252, not \"866\""},
      {{"--"}, "\"--\" must be followed by the card folder"},
      {{"--help", "extra"}, "\"--help\" stands alone, with nothing else"},
  };
  // Each bad command line exits 2 and prints nothing on standard output. Its fault and the --help
  // pointer go to standard error, each ending in CR LF.
  for (const auto& c : cases) {
    const auto result = support::RunProgram(support::ProgramPath(), c.arguments);
    EXPECT_EQ(result.ExitStatus, 2) << c.fault;
    EXPECT_EQ(result.Errors, "sonivar-zazi: " + c.fault + "\r\nTry \"sonivar-zazi --help\".\r\n");
    EXPECT_EQ(result.Output, "") << c.fault;
  }
}

// After "--", an argument that starts with a dash is taken as the card folder, and its empty
// database is written below it.
TEST(CommandLineTest, ADoubleDashAllowsACardRootStartingWithADash) {
  support::TempCard card;
  card.AddFolder("-card");
  const auto result = support::RunProgram(support::ProgramPath(), {"--", card.Path("-card")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(support::ReadFile(card.Path("-card/iTunes/iTunes_Control/iTunes/iTunesDB")).size(), 3082u);
}

}  // namespace

namespace {

// With standard error on a terminal, progress lines start with CR. The last thing written is
// spaces as wide as "Reading files: 0 of 2", then CR. Standard output keeps the same 4 + 2 + 5
// lines as without a terminal.
TEST(ProgressTest, ATerminalSeesProgressThatIsClearedAndTheTranscriptStaysTheSame) {
  if (support::kWindows) GTEST_SKIP() << "a console window cannot be read back by a test like a POSIX terminal";
  support::TempCard card;
  card.AddFile("mobile/A - One.m4a", Bytes(10, 0));
  card.AddFile("mobile/B - Two.m4a", Bytes(20, 0));
  support::RunOptions options;
  options.ErrorsToTerminal = true;
  const auto result = card.Run(options);
  ASSERT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(support::TranscriptLines(result.Output).size(), 4u + 2u + 5u);
  EXPECT_NE(result.Errors.find("\rReading files: 0 of 2"), std::string::npos) << result.Errors;
  // Cleared before "Writing iTunesDB...": spaces over the line, the cursor back at its start.
  const std::string line = "Reading files: 0 of 2";
  EXPECT_TRUE(result.Errors.ends_with("\r" + std::string(line.size(), ' ') + "\r")) << result.Errors;
}

// Without a terminal, no progress is written, so a good run leaves standard error empty.
TEST(ProgressTest, WithoutATerminalNothingButErrorsGoesToStandardError) {
  support::TempCard card;
  card.AddFile("mobile/A - One.m4a", Bytes(10, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors, "");
}

// The --dump mode reads the written file and prints one row per track, with the stored paths in
// colon form as above.
TEST(InspectorTest, ReadsBackTheDatabaseTheProgramWrote) {
  support::TempCard card;
  card.AddFile("mobile/Alpha - One.m4a", Bytes(1000, 1));
  card.AddFile("Gamma.m4a", Bytes(3000, 3));
  ASSERT_EQ(card.Run().ExitStatus, 0);
  const auto dump = support::RunProgram(support::ProgramPath(), {"--dump", card.DatabasePath()});
  ASSERT_EQ(dump.ExitStatus, 0) << dump.Errors;
  EXPECT_NE(dump.Output.find("Tracks: 2\n"), std::string::npos);
  EXPECT_NE(dump.Output.find("92 | \"Alpha\" | \"One\" | \"\" | 600 | 1000 | 0 | 0 | \":mobile:Alpha - One.m4a\"\n"),
            std::string::npos)
      << dump.Output;
  EXPECT_NE(dump.Output.find("93 | \"Unknown Artist\" | \"Gamma\" | \"\" | 600 | 3000 | 0 | 0 | \":Gamma.m4a\"\n"),
            std::string::npos);
}

TEST(InspectorTest, AMalformedDatabaseIsReportedWithItsOffset) {
  support::TempCard card;
  ASSERT_EQ(card.Run().ExitStatus, 0);
  Bytes database = card.Database();
  // Cuts the 3082-byte empty database to 1000 bytes. The dump must then exit 1, name an offset on
  // standard error, and print nothing on standard output.
  database.resize(1000);
  support::WriteFile(card.DatabasePath(), database);
  const auto dump = support::RunProgram(support::ProgramPath(), {"--dump", card.DatabasePath()});
  EXPECT_EQ(dump.ExitStatus, 1);
  EXPECT_TRUE(dump.Errors.starts_with("sonivar-zazi: Malformed database at offset ")) << dump.Errors;
  EXPECT_EQ(dump.Output, "");
}

}  // namespace
