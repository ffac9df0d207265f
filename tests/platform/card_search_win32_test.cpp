// The card search on Windows, tried on drive tables that stand for machines.
#include "platform/card_search_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

struct DriveTableCase {
  const char* Name;
  std::vector<TDriveEntry> Drives;
  std::string SystemDrive;
  std::set<std::string> WithPlayerFolder;
  std::vector<std::string> Expected;
};

class CardsInDriveTableTest : public testing::TestWithParam<DriveTableCase> {};

TEST_P(CardsInDriveTableTest, FindsTheCards) {
  const std::set<std::string>& with = GetParam().WithPlayerFolder;
  const auto holds = [&](const std::string& root) { return with.count(root) > 0; };
  EXPECT_EQ(CardsInDriveTable(GetParam().Drives, GetParam().SystemDrive, holds), GetParam().Expected);
}

// A laptop: system disk, a DVD drive, a network share, a USB disk that says it
// is fixed, and a card reader with two slots.
const std::vector<TDriveEntry> kLaptop = {{"C:\\", DRIVE_FIXED},     {"D:\\", DRIVE_CDROM},
                                          {"E:\\", DRIVE_REMOVABLE}, {"F:\\", DRIVE_REMOVABLE},
                                          {"G:\\", DRIVE_FIXED},     {"Z:\\", DRIVE_REMOTE}};

INSTANTIATE_TEST_SUITE_P(
    Machines, CardsInDriveTableTest,
    testing::Values(
        DriveTableCase{"NoCard", kLaptop, "C:\\", {"C:\\", "D:\\", "G:\\", "Z:\\"}, {}},
        DriveTableCase{"OneCard", kLaptop, "C:\\", {"F:\\"}, {"F:\\"}},
        DriveTableCase{"TwoCards", kLaptop, "C:\\", {"E:\\", "F:\\"}, {"E:\\", "F:\\"}},
        DriveTableCase{"ACardReaderSlotWithoutPlayerFolders", kLaptop, "C:\\", {"E:\\"}, {"E:\\"}},
        // Windows started from a removable drive: that drive is never the card.
        DriveTableCase{"RemovableSystemDrive", {{"C:\\", DRIVE_REMOVABLE}, {"E:\\", DRIVE_REMOVABLE}}, "c:\\",
                       {"C:\\", "E:\\"}, {"E:\\"}},
        DriveTableCase{"NoDrives", {}, "C:\\", {}, {}}),
    [](const testing::TestParamInfo<DriveTableCase>& info) { return std::string(info.param.Name); });

TEST(SystemDrivesTest, ListsTheSystemDriveAsAFixedDrive) {
  const std::string system = SystemDriveRoot();
  ASSERT_EQ(system.size(), 3u) << system;
  bool listed = false;
  for (const TDriveEntry& drive : SystemDrives()) {
    EXPECT_EQ(drive.Root.size(), 3u);
    if (drive.Root == system) {
      listed = true;
      EXPECT_EQ(drive.Type, static_cast<unsigned>(DRIVE_FIXED));
    }
  }
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace platform
