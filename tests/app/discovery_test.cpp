#include "app/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/paths.h"
#include "platform/card_files.h"
#include "platform/file_system.h"
#include "platform/stream.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace app {
namespace {

class DiscoveryTest : public testing::Test {
 protected:
  void AddFile(const std::string& relative) { support::WriteFile(card_ / relative, support::Bytes{1, 2, 3}); }
  void AddFolder(const std::string& relative) { support::MakeFolders(card_ / relative); }
  void AddLink(const std::string& relative, const std::string& target) {
    ASSERT_TRUE(support::MakeLink(target, card_ / relative));
  }
  std::string Path(const std::string& relative) const { return card_ / relative; }
  TStringList Discover() const { return DiscoverMusicFiles(card_.Path()); }

  support::TempFolder card_;
};

TEST_F(DiscoveryTest, ScansTheTreesThenTheRootMp3ThenTheRootM4a) {
  AddFile("r.m4a");
  AddFile("q.mp3");
  AddFile("mobile/m.mp3");
  AddFile("iTunes/a/x.mp3");
  EXPECT_EQ(Discover(), (TStringList{Path("iTunes/a/x.mp3"), Path("mobile/m.mp3"), Path("q.mp3"),
                                     Path("r.m4a")}));
}

TEST_F(DiscoveryTest, RootMp3FilesComeBeforeRootM4aFilesWhateverTheirNames) {
  for (const char* name : {"a.m4a", "b.mp3", "c.m4a", "d.mp3"}) AddFile(name);
  const TStringList found = Discover();
  ASSERT_EQ(found.size(), 4u);
  const TStringList mp3s(found.begin(), found.begin() + 2);
  const TStringList m4as(found.begin() + 2, found.end());
  EXPECT_TRUE(std::is_permutation(mp3s.begin(), mp3s.end(), TStringList{Path("b.mp3"), Path("d.mp3")}.begin()));
  EXPECT_TRUE(std::is_permutation(m4as.begin(), m4as.end(), TStringList{Path("a.m4a"), Path("c.m4a")}.begin()));
}

TEST_F(DiscoveryTest, FindsExtensionsInAnyLetterCase) {
  AddFile("iTunes/A.MP3");
  AddFile("mobile/B.M4a");
  AddFile("C.Mp3");
  AddFile("D.M4A");
  EXPECT_EQ(Discover(), (TStringList{Path("iTunes/A.MP3"), Path("mobile/B.M4a"), Path("C.Mp3"), Path("D.M4A")}));
}

TEST_F(DiscoveryTest, ListsOnlyMusicFilesInTheSearchedPlaces) {
  AddFile("song.mp3.bak");
  AddFile("song.mp3x");
  AddFolder("folder.mp3");
  AddFolder("folder.m4a");
  AddFile("Music/elsewhere.mp3");      // other root folders are not searched
  AddFile("iTunes/notes.txt");
  AddFile("iTunes/inside.mp3/deep.mp3");  // a folder named like music is walked, not listed
  AddFile("iTunes/song.mp3.bak");
  EXPECT_EQ(Discover(), (TStringList{Path("iTunes/inside.mp3/deep.mp3")}));
}

TEST_F(DiscoveryTest, KeepsEachSubfolderTogetherInPreOrder) {
  AddFile("iTunes/a/1.mp3");
  AddFile("iTunes/a/b/2.mp3");
  AddFile("iTunes/a/b/c/3.mp3");
  TStringList found = Discover();
  // Within one folder the system's order is kept, so only the nesting is fixed:
  // everything below "a/b" stands together, after nothing from outside it.
  ASSERT_EQ(found.size(), 3u);
  const auto b2 = std::find(found.begin(), found.end(), Path("iTunes/a/b/2.mp3"));
  const auto c3 = std::find(found.begin(), found.end(), Path("iTunes/a/b/c/3.mp3"));
  ASSERT_NE(b2, found.end());
  ASSERT_NE(c3, found.end());
  EXPECT_EQ(std::abs(std::distance(b2, c3)), 1);
}

TEST_F(DiscoveryTest, AMissingCardGivesNothing) {
  EXPECT_TRUE(DiscoverMusicFiles(card_ / "no-such-card").empty());
}

TEST_F(DiscoveryTest, LinksThatLoopEndAndListEachFileOnce) {
  if (support::kWindows) GTEST_SKIP() << "symbolic links on Windows need a right that users rarely have";
  AddFile("mobile/m.mp3");
  AddFile("iTunes/x/a.mp3");
  AddLink("mobile/again", Path("mobile"));        // a loop
  AddLink("iTunes/x/up", Path("iTunes"));         // a loop two levels up
  AddLink("iTunes/to-mobile", Path("mobile"));    // the other tree, reached twice
  const TStringList found = Discover();
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& p) { return FileNameOf(p) == "m.mp3"; }), 1);
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& p) { return FileNameOf(p) == "a.mp3"; }), 1);
}

TEST_F(DiscoveryTest, AVeryDeepTreeEnds) {
  // 2,000 levels, made level by level relative to the last one; the walk keeps
  // its own stack, so the depth is no danger to it. Under Wine every call walks
  // the whole path, so the Windows build climbs 300 levels (paths of 600 characters).
  const int levels = support::kWindows ? 300 : 2000;
  AddFile("iTunes/top.mp3");
  ASSERT_TRUE(support::MakeFolderChain(Path("iTunes"), levels, {{9, "ten.mp3"}, {levels - 1, "deepest.mp3"}}));
  std::string ten = "iTunes";
  for (int level = 0; level < 10; ++level) ten += "/d";
  const TStringList found = Discover();
  EXPECT_EQ(std::count(found.begin(), found.end(), Path("iTunes/top.mp3")), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), Path(ten + "/ten.mp3")), 1);
  EXPECT_EQ(found.size(), 3u);
  // The system decides whether "top.mp3" or the folder "d" comes first.
  EXPECT_EQ(std::count_if(found.begin(), found.end(),
                          [](const std::string& path) { return FileNameOf(path) == "deepest.mp3"; }),
            1);
}

TEST_F(DiscoveryTest, AFolderWhosePathIsTooLongIsNamedInAWarning) {
  if (support::kWindows) GTEST_SKIP() << "prefixed Windows paths reach 32,767 characters, past any tree here";
  // 2,100 levels of "/d" pass the 4,096 bytes a POSIX path may have.
  AddFile("mobile/top.mp3");
  ASSERT_TRUE(support::MakeFolderChain(Path("mobile"), 2100, {{2099, "deepest.mp3"}}));
  TStringList warnings;
  const TStringList found = DiscoverMusicFiles(card_.Path(), &warnings);
  EXPECT_EQ(found, TStringList{Path("mobile/top.mp3")});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("warning: \"" + Path("mobile/d/d/d"), 0), 0u) << warnings[0];
  const std::string ending = "\": File name too long; skipped";
  EXPECT_EQ(warnings[0].substr(warnings[0].size() - ending.size()), ending);
}

TEST_F(DiscoveryTest, ListFolderMatchesGivesBareNamesOfFilesOnly) {
  AddFile("a.MP3");
  AddFolder("b.mp3");
  AddFile("c.m4a");
  TStringList names{"stale entry"};
  ListFolderMatches(card_ / "", "mp3", names);
  EXPECT_EQ(names, TStringList{"a.MP3"});
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// What the card's opener makes of each file the listing found: its size (and
// first byte, when opened), or the warning's reason that skips it.
std::string ReadableOrReason(platform::TCardFiles& card, const std::string& path, bool open) {
  try {
    if (open) {
      platform::TFileStamp stamp;
      const std::shared_ptr<platform::TFileStream> file = card.Open(path, stamp);
      std::uint8_t first = 0;
      file->ReadBuffer(&first, 1);
      return "read " + std::to_string(file->Size()) + " from " + std::to_string(first);
    }
    return "size " + std::to_string(card.LookAt(path).Size);
  } catch (const platform::EFOpenError& error) {
    return error.Reason();
  }
}

// The swap race made certain: the test itself stands between the listing and
// the reading, and swaps a folder of the card for a link meanwhile.
TEST_F(DiscoveryTest, AFolderSwappedForALinkAfterTheListingNeverLeadsOffTheCard) {
  if (support::kWindows) GTEST_SKIP() << "symbolic links on Windows need a right that users rarely have";
  support::TempFolder outside;
  support::WriteFile(outside / "album/A - B.mp3", support::Bytes{0x55, 0x55});
  support::WriteFile(outside / "album/C - D.m4a", support::Bytes{0x55});
  AddFolder("iTunes/elsewhere");
  support::WriteFile(card_ / "iTunes/elsewhere/A - B.mp3", support::Bytes{0x33, 0x33, 0x33});
  support::WriteFile(card_ / "mobile/album/A - B.mp3", support::Bytes{0x11});
  support::WriteFile(card_ / "mobile/album/C - D.m4a", support::Bytes{0x11, 0x11});
  for (const bool open : {true, false}) {
    const std::string mp3 = Path("mobile/album/A - B.mp3");
    const std::string m4a = Path("mobile/album/C - D.m4a");
    const TStringList found = Discover();
    ASSERT_NE(std::find(found.begin(), found.end(), mp3), found.end());
    platform::TCardFiles card(card_.Path());
    // The folder is kept open after its first file: swapped now, it is still the card's.
    EXPECT_EQ(ReadableOrReason(card, mp3, open), open ? "read 1 from 17" : "size 1");
    std::filesystem::rename(support::FileSystemPath(Path("mobile/album")), support::FileSystemPath(Path("mobile/kept")));
    AddLink("mobile/album", outside / "album");
    EXPECT_EQ(ReadableOrReason(card, m4a, open), open ? "read 2 from 17" : "size 2");
    // A run that opens the swapped path afresh: the link leads off the card.
    platform::TCardFiles fresh(card_.Path());
    EXPECT_EQ(ReadableOrReason(fresh, mp3, open), "the link leads outside the card");
    EXPECT_EQ(ReadableOrReason(fresh, m4a, open), "the link leads outside the card");
    // A link to another folder of the card is followed, as the listing follows it.
    std::filesystem::remove(support::FileSystemPath(Path("mobile/album")));
    AddLink("mobile/album", Path("iTunes/elsewhere"));
    platform::TCardFiles inside(card_.Path());
    EXPECT_EQ(ReadableOrReason(inside, mp3, open), open ? "read 3 from 51" : "size 3");
    // The file itself swapped for a link to outside.
    std::filesystem::remove(support::FileSystemPath(Path("mobile/album")));
    std::filesystem::rename(support::FileSystemPath(Path("mobile/kept")), support::FileSystemPath(Path("mobile/album")));
    std::filesystem::rename(support::FileSystemPath(mp3), support::FileSystemPath(Path("mobile/A - B.old")));
    AddLink("mobile/album/A - B.mp3", outside / "album/A - B.mp3");
    platform::TCardFiles last(card_.Path());
    EXPECT_EQ(ReadableOrReason(last, mp3, open), "the link leads outside the card");
    std::filesystem::remove(support::FileSystemPath(mp3));
    std::filesystem::rename(support::FileSystemPath(Path("mobile/A - B.old")), support::FileSystemPath(mp3));
  }
}

// The opener keeps the folder of the file before for the next one in it: each
// file of a walk to and fro between folders (one named as the start of another,
// the root, a deeper level, a doubled separator) must be the file its path names.
TEST_F(DiscoveryTest, OpensEachFileInItsOwnFolderWhateverFolderCameBefore) {
  const struct {
    const char* relative;
    std::size_t size;
  } files[] = {
      {"mobile/album/a.mp3", 1}, {"mobile/album/b.mp3", 2}, {"mobile/al/a.mp3", 3},   {"mobile/album2/a.mp3", 4},
      {"a.mp3", 5},              {"mobile/album/a.mp3", 1}, {"mobile/album/x/a.mp3", 6}, {"b.mp3", 7},
      {"mobile/a.mp3", 8},       {"mobile/al/a.mp3", 3},
  };
  for (const auto& file : files) support::WriteFile(card_ / file.relative, support::Bytes(file.size, 0x41));
  for (const bool open : {true, false}) {
    platform::TCardFiles card(card_.Path());
    for (const auto& file : files) {
      const std::string expected = open ? "read " + std::to_string(file.size) + " from 65"
                                        : "size " + std::to_string(file.size);
      EXPECT_EQ(ReadableOrReason(card, Path(file.relative), open), expected) << file.relative;
    }
    const std::string doubled = card_.Path() + platform::kPathSeparator + "mobile" + platform::kPathSeparator +
                                platform::kPathSeparator + "a.mp3";
    EXPECT_EQ(ReadableOrReason(card, doubled, open), open ? "read 8 from 65" : "size 8");
    // A missing file gets the system's reason, as it does from an opener that saw no folder before.
    platform::TCardFiles fresh(card_.Path());
    const std::string missing = ReadableOrReason(fresh, Path("mobile/b.mp3"), open);
    EXPECT_EQ(missing.rfind("read ", 0), std::string::npos) << missing;
    EXPECT_EQ(missing.rfind("size ", 0), std::string::npos) << missing;
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/b.mp3"), open), missing);
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/album/b.mp3"), open), open ? "read 2 from 65" : "size 2");
  }
}

TEST_F(DiscoveryTest, EntriesThatAreNotRegularFilesAreRefusedAndHugeFilesNeverHoldTheOpenUp) {
  if (support::kWindows) GTEST_SKIP() << "FIFOs are POSIX";
  AddFile("mobile/Gone - Song.mp3");
  ASSERT_TRUE(support::MakeFifo(Path("mobile/Pipe - Clip.m4a")));
  ASSERT_TRUE(support::MakeFifo(Path("mobile/Pipe - Song.mp3")));
  support::WriteFile(card_ / "mobile/Film - Big.m4a", support::Bytes(10, 0));
  std::filesystem::resize_file(support::FileSystemPath(Path("mobile/Film - Big.m4a")), std::uintmax_t{100} << 30);
  support::WriteFile(card_ / "mobile/Edge - Song.mp3", support::Bytes{7});
  std::filesystem::resize_file(support::FileSystemPath(Path("mobile/Edge - Song.mp3")), kLargestTrackSize);
  const TStringList found = Discover();
  ASSERT_EQ(found.size(), 5u);
  std::filesystem::remove(support::FileSystemPath(Path("mobile/Gone - Song.mp3")));
  platform::TCardFiles card(card_.Path());
  for (const bool open : {true, false}) {
    // Neither a FIFO with no writer nor a file of 100 GB may hold the run up.
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/Pipe - Clip.m4a"), open), "Not a regular file (a FIFO)");
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/Pipe - Song.mp3"), open), "Not a regular file (a FIFO)");
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/Film - Big.m4a"), open),
              open ? "read 107374182400 from 0" : "size 107374182400");
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/Gone - Song.mp3"), open), "No such file or directory");
    EXPECT_EQ(ReadableOrReason(card, Path("mobile/Edge - Song.mp3"), open),
              open ? "read 2147483647 from 7" : "size 2147483647");
  }
}

}  // namespace
}  // namespace app
