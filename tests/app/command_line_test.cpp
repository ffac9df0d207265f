// The command line, parsed in the process: what each form of arguments asks for.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Args = std::vector<std::string>;
using platform::TCodePage;

struct RunCase {
  const char* name;
  Args arguments;
  std::optional<TCodePage> code_page;
  bool read_m4a;
  std::optional<std::string> card_root;
  bool rescan = false;
};

const RunCase kRunCases[] = {
    {"Nothing", {}, {}, false, {}},
    {"CardRoot", {"/media/card"}, {}, false, "/media/card"},
    {"CodePage1251", {"--codepage", "1251", "/c"}, TCodePage::cpWindows1251, false, "/c"},
    {"CodePage1252NoRoot", {"--codepage", "1252"}, TCodePage::cpWindows1252, false, {}},
    {"ReadM4a", {"--read-m4a", "E:"}, {}, true, "E:"},
    {"BothInOneOrder", {"--read-m4a", "--codepage", "1251", "/c"}, TCodePage::cpWindows1251, true, "/c"},
    {"BothInTheOther", {"--codepage", "1252", "--read-m4a", "/c"}, TCodePage::cpWindows1252, true, "/c"},
    {"DashDashThenRootWithDash", {"--", "-card"}, {}, false, "-card"},
    {"OptionsThenDashDash", {"--read-m4a", "--", "--read-m4a"}, {}, true, "--read-m4a"},
    {"RootNamedLikeHelpAfterDashDash", {"--", "--help"}, {}, false, "--help"},
    {"Rescan", {"--rescan", "/c"}, {}, false, "/c", true},
    {"AllThree", {"--rescan", "--codepage", "1251", "--read-m4a"}, TCodePage::cpWindows1251, true, {}, true},
};

class RunCommandTest : public testing::TestWithParam<RunCase> {};

TEST_P(RunCommandTest, GivesARunWithItsSettings) {
  const RunCase& c = GetParam();
  const TCommand command = ParseCommandLine(c.arguments);
  ASSERT_EQ(command.Kind, TCommandKind::ckRun) << command.Error;
  EXPECT_EQ(command.Run.CodePage, c.code_page);
  EXPECT_EQ(command.Run.ReadM4a, c.read_m4a);
  EXPECT_EQ(command.Run.CardRoot, c.card_root);
  EXPECT_EQ(command.Run.Rescan, c.rescan);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunCommandTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  Args arguments;
  const char* error;  // the line shown
};

const char* const kCodePageError = "sonivar-zazi: --codepage takes 1251 or 1252";

const ErrorCase kErrorCases[] = {
    {"UnknownOption", {"--verbose"}, kUsageLine},
    {"OptionWithAValueGlued", {"--read-m4a=yes", "/c"}, kUsageLine},
    {"RepeatedOption", {"--read-m4a", "--read-m4a", "/c"}, kUsageLine},
    {"RepeatedRescan", {"--rescan", "--rescan"}, kUsageLine},
    {"RepeatedWithValues", {"--codepage", "1251", "--read-m4a", "--codepage", "1252"}, kUsageLine},
    {"ValueMissing", {"--codepage"}, kUsageLine},
    {"WrongValue", {"--codepage", "866", "/c"}, kCodePageError},
    {"TwoRoots", {"/a", "/b"}, kUsageLine},
    {"EmptyRoot", {""}, kUsageLine},
    {"DashDashAlone", {"--"}, kUsageLine},
    {"DashDashThenEmpty", {"--", ""}, kUsageLine},
    {"HelpWithMore", {"--help", "/c"}, kUsageLine},
    {"VersionAfterAnOption", {"--read-m4a", "--version"}, kUsageLine},
    {"DumpWithoutFile", {"--dump"}, kUsageLine},
    {"DumpWithTwoFiles", {"--dump", "a", "b"}, kUsageLine},
    {"RootBeginningWithDash", {"-card"}, kUsageLine},
};

class UsageErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(UsageErrorTest, GivesTheLineToShow) {
  const TCommand command = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(command.Kind, TCommandKind::ckUsageError);
  EXPECT_EQ(command.Error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Errors, UsageErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(CommandLineTest, HelpVersionAndDumpStandAlone) {
  EXPECT_EQ(ParseCommandLine({"--help"}).Kind, TCommandKind::ckHelp);
  EXPECT_EQ(ParseCommandLine({"-h"}).Kind, TCommandKind::ckHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).Kind, TCommandKind::ckVersion);
  const TCommand dump = ParseCommandLine({"--dump", "/c/iTunesDB"});
  EXPECT_EQ(dump.Kind, TCommandKind::ckDump);
  EXPECT_EQ(dump.DumpFile, "/c/iTunesDB");
}

}  // namespace
}  // namespace app
