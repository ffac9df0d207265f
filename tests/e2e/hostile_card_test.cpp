// Cards prepared by someone else: links that lead out of the card, nowhere or in
// a loop, and database folders that are links. Nothing outside the card may be
// read, created, changed or removed, and the user hears of every link passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/card_builder.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using support::Bytes;
using Lines = std::vector<std::string>;

// Every entry below `folder`, links not followed: what a file holds, a link's
// target or "folder", by path relative to `root`.
void Snapshot(const fs::path& root, const fs::path& folder, std::map<std::string, std::string>& entries) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::file_status status = fs::symlink_status(entry.path());
    const std::string relative = entry.path().lexically_relative(root).string();
    if (fs::is_symlink(status)) {
      entries[relative] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      entries[relative] = "folder";
      Snapshot(root, entry.path(), entries);
    } else {
      // Size and a 64-bit FNV-1a hash of the bytes: short to print, and any change shows.
      std::uint64_t hash = 14695981039346656037u;
      const Bytes bytes = support::ReadFile(entry.path().string());
      for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211u;
      entries[relative] = "file of " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
    }
  }
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  Snapshot(root, root, entries);
  return entries;
}

void Age(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(3));
}

// A folder outside the card with what a hostile card would point at: music, a
// database folder tree, a database and an old temporary file of its pattern.
struct Outside {
  support::TempFolder folder;
  Outside() {
    support::WriteFile(folder / "music/Outside - Song.mp3", support::BuildFrames(support::MpegHeaderFields{}, 2));
    support::WriteFile(folder / "tree/iTunes_Control/iTunes/iTunesDB", Bytes(64, 0x55));
    support::WriteFile(folder / "iTunesDB", Bytes(32, 0x66));
    support::WriteFile(folder / "iTunesDB.tmp-0a1b2c3d4z", Bytes(16, 0x77));
    Age(folder / "iTunesDB.tmp-0a1b2c3d4z");
  }
};

struct HostileCase {
  const char* name;
  // Links to make: the link's place on the card, its target ("@/" stands for the
  // outside folder; any other target is written into the link as it is).
  std::vector<std::pair<std::string, std::string>> links;
  Lines listed;    // the listing, card paths relative to the root (sorted)
  Lines warnings;  // "<relative path>: <reason>" of each link passed over (sorted)
  // The link of the database path that ends the run; empty when the run completes.
  std::string refused;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileCardTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCardTest, ReadsAndWritesNothingOutsideTheCard) {
  if (support::kWindows) GTEST_SKIP() << "symbolic links on Windows need a right that users rarely have";
  const HostileCase& c = GetParam();
  Outside outside;
  support::TempCard card;
  card.AddFile("mobile/Band - Song.m4a", Bytes(10, 1));
  card.AddFile("Other/In - Side.mp3", Bytes(10, 2));  // not a searched folder
  card.AddFolder("mobile/deep");
  for (const auto& [place, target] : c.links) {
    const std::string resolved = target.starts_with("@/") ? outside.folder / target.substr(2) : target;
    fs::remove_all(card.Path(place));
    support::MakeFolders(fs::path(card.Path(place)).parent_path().string());
    ASSERT_TRUE(support::MakeLink(resolved, card.Path(place))) << place;
  }
  const auto outside_before = Snapshot(outside.folder.Path());
  const auto card_before = Snapshot(card.Root());

  const auto result = card.Run();

  EXPECT_EQ(Snapshot(outside.folder.Path()), outside_before);
  const Lines output = support::TranscriptLines(result.Output);
  const auto first = std::find(output.begin(), output.end(), "Files found:");
  ASSERT_NE(first, output.end()) << result.Output;
  const auto last = std::find(first, output.end(), "Reading files' info...");
  Lines listed(first + 1, last);
  std::sort(listed.begin(), listed.end());
  Lines expected_listed;
  for (const std::string& relative : c.listed) expected_listed.push_back(card.Path(relative));
  std::sort(expected_listed.begin(), expected_listed.end());
  EXPECT_EQ(listed, expected_listed);

  Lines errors = support::TranscriptLines(result.Errors);
  Lines expected_errors;
  for (const std::string& warning : c.warnings) {
    const std::size_t colon = warning.find(": ");
    expected_errors.push_back("warning: \"" + card.Path(warning.substr(0, colon)) + "\"" + warning.substr(colon) +
                              "; skipped");
  }
  if (c.refused.empty()) {
    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    // (A card left without music gets the hint after the count.)
    EXPECT_TRUE(std::any_of(output.begin(), output.end(),
                            [](const std::string& line) { return line.starts_with("Complete! Total: "); }))
        << result.Output;
  } else {
    // The run ends before anything is written: the card is as it was.
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(errors.back(), "sonivar-zazi: \"" + card.Path(c.refused) +
                                 "\" is a link; the database is written only inside the card");
    errors.pop_back();
    EXPECT_EQ(Snapshot(card.Root()), card_before);
  }
  std::sort(errors.begin(), errors.end());
  std::sort(expected_errors.begin(), expected_errors.end());
  EXPECT_EQ(errors, expected_errors);
}

const std::string kDatabaseFolder = "iTunes/iTunes_Control/iTunes/";

INSTANTIATE_TEST_SUITE_P(
    Links, HostileCardTest,
    testing::Values(
        HostileCase{"FolderLinkInsideIsWalked", {{"mobile/inside", "../Other"}},
                    {"mobile/Band - Song.m4a", "mobile/inside/In - Side.mp3"}, {}, ""},
        HostileCase{"FileLinkInsideIsListed", {{"mobile/Linked.mp3", "../Other/In - Side.mp3"}},
                    {"mobile/Band - Song.m4a", "mobile/Linked.mp3"}, {}, ""},
        HostileCase{"FolderLinkOutsideIsPassedOver", {{"mobile/out", "@/music"}}, {"mobile/Band - Song.m4a"},
                    {"mobile/out: the link leads outside the card"}, ""},
        HostileCase{"FileLinkOutsideIsPassedOver", {{"mobile/Out.mp3", "@/music/Outside - Song.mp3"}},
                    {"mobile/Band - Song.m4a"}, {"mobile/Out.mp3: the link leads outside the card"}, ""},
        HostileCase{"RelativeLinkClimbingOutIsPassedOver", {{"mobile/deep/up", "../../.."}},
                    {"mobile/Band - Song.m4a"}, {"mobile/deep/up: the link leads outside the card"}, ""},
        HostileCase{"RootFileLinkOutsideIsPassedOver", {{"Root.mp3", "@/music/Outside - Song.mp3"}},
                    {"mobile/Band - Song.m4a"}, {"Root.mp3: the link leads outside the card"}, ""},
        HostileCase{"MobileTreeLinkedOutsideIsPassedOver", {{"mobile", "@/music"}}, {},
                    {"mobile: the link leads outside the card"}, ""},
        HostileCase{"DanglingLinksArePassedOver", {{"mobile/Gone.mp3", "nowhere.mp3"}, {"mobile/gone", "nowhere"}},
                    {"mobile/Band - Song.m4a"},
                    // a link of another name would not be listed anyway: no warning
                    {"mobile/Gone.mp3: the link leads nowhere"}, ""},
        HostileCase{"LinksThatLoopArePassedOver",
                    {{"mobile/a.mp3", "b.mp3"}, {"mobile/b.mp3", "a.mp3"}, {"mobile/deep/up", ".."}},
                    {"mobile/Band - Song.m4a"},
                    {"mobile/a.mp3: the link loops", "mobile/b.mp3: the link loops", "mobile/deep/up: the link loops"},
                    ""},
        HostileCase{"LinkedStaleTemporaryFileIsNeitherRemovedNorFollowed",
                    {{kDatabaseFolder + "iTunesDB.tmp-0a1b2c3d4z", "@/iTunesDB.tmp-0a1b2c3d4z"}},
                    {"mobile/Band - Song.m4a"}, {}, ""},
        HostileCase{"LinkedITunesFolderEndsTheRun", {{"iTunes", "@/tree"}}, {"mobile/Band - Song.m4a"},
                    {"iTunes: the link leads outside the card"}, "iTunes"},
        HostileCase{"LinkedITunesControlFolderEndsTheRun", {{"iTunes/iTunes_Control", "@/tree/iTunes_Control"}},
                    {"mobile/Band - Song.m4a"}, {"iTunes/iTunes_Control: the link leads outside the card"},
                    "iTunes/iTunes_Control"},
        HostileCase{"LinkedDatabaseFolderEndsTheRun",
                    {{"iTunes/iTunes_Control/iTunes", "@/tree/iTunes_Control/iTunes"}},
                    {"mobile/Band - Song.m4a"}, {"iTunes/iTunes_Control/iTunes: the link leads outside the card"},
                    "iTunes/iTunes_Control/iTunes"},
        HostileCase{"DatabaseFolderLinkedInsideTheCardEndsTheRunToo", {{"iTunes", "Other"}},
                    {"iTunes/In - Side.mp3", "mobile/Band - Song.m4a"}, {}, "iTunes"},
        HostileCase{"LinkedDatabaseEndsTheRun", {{kDatabaseFolder + "iTunesDB", "@/iTunesDB"}},
                    {"mobile/Band - Song.m4a"}, {}, kDatabaseFolder + "iTunesDB"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(HostileCardTest, NamesThatHoldEscapeSequencesAreShownEscaped) {
  if (support::kWindows) GTEST_SKIP() << "Windows file names cannot hold control characters";
  support::TempCard card;
  const std::string name = "mobile/Evil \x1B]0;title\x07.m4a";
  card.AddFile(name, Bytes(10, 1));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Output.find('\x1B'), std::string::npos);
  const Lines output = support::TranscriptLines(result.Output);
  EXPECT_NE(std::find(output.begin(), output.end(), card.Path("mobile/Evil \\x1B]0;title\\x07.m4a")), output.end())
      << result.Output;
  // The database keeps the name as it is.
  const Bytes database = card.Database();
  const std::string stored = ":mobile:Evil \x1B]0;title\x07.m4a";
  std::u16string wide(stored.begin(), stored.end());
  const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  const std::string utf8(database.begin(), database.end());
  EXPECT_TRUE(utf8.find(stored) != std::string::npos || utf8.find(utf16) != std::string::npos);
}

}  // namespace
