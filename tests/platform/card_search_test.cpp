// What makes a mounted file system's root a player's card.
#include "platform/card_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_files.h"

namespace platform {
namespace {

// One root to build: the folders to make under it, files of one byte each, and what
// HoldsPlayerFolder should answer for it.
struct PlayerFolderCase {
  const char* Name;
  std::vector<std::string> Folders;
  std::vector<std::string> Files;
  bool Expected;
};

class HoldsPlayerFolderTest : public testing::TestWithParam<PlayerFolderCase> {};

TEST_P(HoldsPlayerFolderTest, LooksForITunesOrMobileInAnyLetterCase) {
  support::TempFolder root;
  // Folders come before files, and a path such as "Music/iTunes" asks for a folder inside another.
  for (const std::string& folder : GetParam().Folders) support::MakeFolders(root / folder);
  for (const std::string& file : GetParam().Files) support::WriteFile(root / file, support::Bytes{1});
  EXPECT_EQ(HoldsPlayerFolder(root.Path()), GetParam().Expected);
}

// Only a folder right under the root named iTunes or mobile, in any letter case, counts: files of
// those names, longer names such as "iTunesX", and deeper folders do not.
INSTANTIATE_TEST_SUITE_P(
    Roots, HoldsPlayerFolderTest,
    testing::Values(PlayerFolderCase{"ITunes", {"iTunes"}, {}, true},
                    PlayerFolderCase{"UpperCaseITunes", {"ITUNES"}, {}, true},
                    PlayerFolderCase{"MixedCaseMobile", {"DCIM", "Mobile"}, {}, true},
                    PlayerFolderCase{"Empty", {}, {}, false},
                    PlayerFolderCase{"OtherFolders", {"DCIM", "Music", "iTunesX", "mobile2"}, {}, false},
                    PlayerFolderCase{"FilesOfThoseNames", {}, {"iTunes", "mobile"}, false},
                    PlayerFolderCase{"PlayerFolderOnlyDeeper", {"Music/iTunes"}, {}, false}),
    [](const testing::TestParamInfo<PlayerFolderCase>& info) { return std::string(info.param.Name); });

// A root that does not exist is answered false rather than raising.
TEST(HoldsPlayerFolderTest, AMissingRootHoldsNothing) {
  support::TempFolder root;
  EXPECT_FALSE(HoldsPlayerFolder(root / "missing"));
}

}  // namespace
}  // namespace platform
