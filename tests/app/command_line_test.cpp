// The command line, parsed in the process: what each form of arguments asks for.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Args = std::vector<std::string>;
using platform::TCodePage;

// One parse that must succeed: the arguments, and the settings the ckRun command has to carry. An
// empty code_page or card_root means the option was not given. rescan defaults to false, so cases
// without --rescan leave it out of their initializer.
struct RunCase {
  const char* name;
  Args arguments;
  std::optional<TCodePage> code_page;
  bool read_m4a;
  std::optional<std::string> card_root;
  bool rescan = false;
};

// Options come in either order before the card folder. "--" ends the options, so the next word
// becomes the folder even when it begins with a dash or reads like an option. A run with no folder
// leaves CardRoot empty.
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

// ASSERT stops at a wrong kind and prints command.Error, so a refused case shows its reason
// instead of comparing the fields of a command that is not a run.
TEST_P(RunCommandTest, GivesARunWithItsSettings) {
  const RunCase& c = GetParam();
  const TCommand command = ParseCommandLine(c.arguments);
  ASSERT_EQ(command.Kind, TCommandKind::ckRun) << command.Error;
  EXPECT_EQ(command.Run.CodePage, c.code_page);
  EXPECT_EQ(command.Run.ReadM4a, c.read_m4a);
  EXPECT_EQ(command.Run.CardRoot, c.card_root);
  EXPECT_EQ(command.Run.Rescan, c.rescan);
}

// The name lambda names each test after its case. Googletest takes only unique names made of
// letters, digits and underscores, so every new case name must keep to that.
INSTANTIATE_TEST_SUITE_P(Runs, RunCommandTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  Args arguments;
  // This is compared to command.Error in full, so a change to any message's wording has to change
  // its case too.
  const char* error;  // the word that could not be taken and why
};

// Each message quotes the word it refused. The options may only come before the folder, and only
// one folder is taken. --help, --version and --dump must stand alone, and --dump takes exactly one
// file. Without "--", "-card" counts as an unknown option.
const ErrorCase kErrorCases[] = {
    {"UnknownOption", {"--verbose"}, "unknown option \"--verbose\""},
    {"UnknownShortOption", {"-x", "card"}, "unknown option \"-x\""},
    {"OptionWithAValueGlued", {"--read-m4a=yes", "/c"}, "unknown option \"--read-m4a=yes\""},
    {"RepeatedOption", {"--read-m4a", "--read-m4a", "/c"}, "\"--read-m4a\" is given twice"},
    {"RepeatedRescan", {"--rescan", "--rescan"}, "\"--rescan\" is given twice"},
    {"RepeatedWithValues", {"--codepage", "1251", "--read-m4a", "--codepage", "1252"},
     "\"--codepage\" is given twice"},
    {"ValueMissing", {"--codepage"}, "\"--codepage\" needs its value, 1251 or 1252"},
    {"WrongValue", {"--codepage", "866", "/c"}, "--codepage takes 1251 or 1252, not \"866\""},
    {"OptionAfterTheRoot", {"card", "--read-m4a"},
     "option \"--read-m4a\" after the card folder \"card\": options come before it"},
    {"CodePageAfterTheRoot", {"card", "--codepage", "1251"},
     "option \"--codepage\" after the card folder \"card\": options come before it"},
    {"TwoRoots", {"/a", "/b"}, "a second card folder \"/b\" after \"/a\": one card is taken at a time"},
    {"TwoRootsAfterOptions", {"--codepage", "1251", "a", "b"},
     "a second card folder \"b\" after \"a\": one card is taken at a time"},
    {"EmptyRoot", {""}, "the card folder is an empty word (\"\")"},
    {"DashDashAlone", {"--"}, "\"--\" must be followed by the card folder"},
    {"DashDashThenEmpty", {"--", ""}, "the card folder is an empty word (\"\")"},
    {"HelpWithMore", {"--help", "/c"}, "\"--help\" stands alone, with nothing else"},
    {"VersionAfterAnOption", {"--read-m4a", "--version"}, "\"--version\" stands alone, with nothing else"},
    {"DumpAfterAnOption", {"--read-m4a", "--dump", "x"}, "\"--dump\" stands alone, with nothing else"},
    {"DumpWithoutFile", {"--dump"}, "\"--dump\" needs the database file to show"},
    {"DumpWithTwoFiles", {"--dump", "a", "b"}, "\"--dump\" takes one file: \"b\" is one too many"},
    {"RootBeginningWithDash", {"-card"}, "unknown option \"-card\""},
    // A word is shown with its control characters and stray bytes escaped.
    {"ControlCharactersEscaped", {"--bad\x1b[2J\xFF"}, "unknown option \"--bad\\x1B[2J\\xFF\""},
};

class UsageErrorTest : public testing::TestWithParam<ErrorCase> {};

// Kind is checked with EXPECT rather than ASSERT, so the error text is still compared when the
// kind is wrong.
TEST_P(UsageErrorTest, NamesTheWordAndWhy) {
  const TCommand command = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(command.Kind, TCommandKind::ckUsageError);
  EXPECT_EQ(command.Error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Errors, UsageErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The settings file's lines, parsed by the command line's rules.
struct SettingsCase {
  // There is no card_root: the test below checks that the file never sets the card folder.
  const char* name;
  std::string text;
  std::optional<TCodePage> code_page;
  bool read_m4a;
  bool rescan;
};

// The file may start with a UTF-8 byte order mark and may use LF or CRLF endings, and its last
// line may lack an end. A line of spaces or tabs is blank. A line whose first non-blank character
// is # is a comment. A tab may separate an option from its value, and trailing whitespace is
// ignored. In the last case, the final lone "\r" counts as a blank line.
const SettingsCase kSettingsCases[] = {
    {"Empty", "", {}, false, false},
    {"OneOptionWithoutLineEnd", "--read-m4a", {}, true, false},
    {"EveryOptionOnItsLine", "--codepage 1251\n--read-m4a\n--rescan\n", TCodePage::cpWindows1251, true, true},
    {"CrLfLineEnds", "--codepage 1252\r\n--read-m4a\r\n", TCodePage::cpWindows1252, true, false},
    {"ByteOrderMark", "\xEF\xBB\xBF--read-m4a\r\n", {}, true, false},
    {"CommentsAndBlankLines",
     "# Sonivar Zazi settings\r\n\r\n   \r\n\t# --read-m4a reads .m4a files\r\n#--rescan\r\n--codepage\t1251  \r\n",
     TCodePage::cpWindows1251, false, false},
    {"EverythingCommentedOut", "# --codepage 1251\n# --read-m4a\n# --rescan\n", {}, false, false},
    {"SpacesAndTabsAround", " \t--rescan \t\r\n", {}, false, true},
    {"ALoneCarriageReturnLineIsBlank", "\r\n--read-m4a\n\r", {}, true, false},
};

class SettingsTextTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTextTest, SetsTheOptionsOfItsLines) {
  const SettingsCase& c = GetParam();
  const TSettingsText parsed = ParseSettingsText(c.text);
  // A BadLineNumber of 0 means every line was taken; otherwise the assertion prints the error.
  ASSERT_EQ(parsed.BadLineNumber, 0u) << parsed.Error;
  EXPECT_EQ(parsed.Settings.CodePage, c.code_page);
  EXPECT_EQ(parsed.Settings.ReadM4a, c.read_m4a);
  EXPECT_EQ(parsed.Settings.Rescan, c.rescan);
  EXPECT_FALSE(parsed.Settings.CardRoot.has_value());
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsTextTest, testing::ValuesIn(kSettingsCases),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

struct BadSettingsCase {
  const char* name;
  std::string text;
  std::size_t line_number;
  std::string line;  // as it stands, without its line end
  const char* error;
};

// Line numbers count from 1 and include comment and blank lines, as UnknownOption at 2 and
// RepeatedOption at 3 show. A value must sit on its option's line, one option is allowed per line,
// and a comment needs a line of its own. Words without "--" and the stand-alone commands are
// refused.
const BadSettingsCase kBadSettingsCases[] = {
    {"UnknownOption", "# mine\r\n--bogus\r\n", 2, "--bogus", "unknown option \"--bogus\""},
    {"WrongValue", "--codepage 866\n", 1, "--codepage 866", "--codepage takes 1251 or 1252, not \"866\""},
    {"ValueOnTheNextLine", "--codepage\n1251\n", 1, "--codepage", "\"--codepage\" needs its value, 1251 or 1252"},
    {"RepeatedOption", "--read-m4a\n\n--read-m4a\n", 3, "--read-m4a", "\"--read-m4a\" is given twice"},
    {"RepeatedCodePage", "--codepage 1251\r\n--codepage 1252\r\n", 2, "--codepage 1252",
     "\"--codepage\" is given twice"},
    {"TwoOptionsOnALine", "--read-m4a --rescan\n", 1, "--read-m4a --rescan",
     "one option a line: \"--rescan\" follows \"--read-m4a\""},
    {"CommentAfterAnOption", "--read-m4a # for the shop's songs\n", 1, "--read-m4a # for the shop's songs",
     "a comment needs a line of its own"},
    {"WordAfterTheValue", "--codepage 1251 1252\n", 1, "--codepage 1251 1252",
     "one option a line: \"1252\" follows \"--codepage\""},
    {"Help", "--help\n", 1, "--help",
     "\"--help\" is not an option of a run; the file takes --codepage, --read-m4a and --rescan"},
    {"Version", "--version\n", 1, "--version",
     "\"--version\" is not an option of a run; the file takes --codepage, --read-m4a and --rescan"},
    {"Dump", "--dump E:\\iTunesDB\n", 1, "--dump E:\\iTunesDB",
     "\"--dump\" is not an option of a run; the file takes --codepage, --read-m4a and --rescan"},
    {"CardFolder", "E:\\\r\n", 1, "E:\\",
     "\"E:\\\" is no option (options begin with \"--\"), and the card is the one the file is on"},
    {"OptionWithoutDashes", "read-m4a\n", 1, "read-m4a",
     "\"read-m4a\" is no option (options begin with \"--\"), and the card is the one the file is on"},
    {"DoubleDash", "--\n", 1, "--", "unknown option \"--\""},
    {"ControlCharacterInAWord", "--read\x01m4a\r\n", 1, "--read\x01m4a", "unknown option \"--read\\x01m4a\""},
    {"Utf16", std::string("\xFF\xFE-\0-\0r\0\n\0", 10), 1, std::string("\xFF\xFE-\0-\0r\0", 8),
     "the file is saved as UTF-16 (\"Unicode\"); save it as UTF-8"},
};

class BadSettingsTextTest : public testing::TestWithParam<BadSettingsCase> {};

// Only the first line that cannot be taken is reported: its number, its text and its reason.
TEST_P(BadSettingsTextTest, GivesTheFirstLineItCannotTake) {
  const BadSettingsCase& c = GetParam();
  const TSettingsText parsed = ParseSettingsText(c.text);
  EXPECT_EQ(parsed.BadLineNumber, c.line_number);
  EXPECT_EQ(parsed.BadLine, c.line);
  EXPECT_EQ(parsed.Error, c.error);
}

INSTANTIATE_TEST_SUITE_P(BadLines, BadSettingsTextTest, testing::ValuesIn(kBadSettingsCases),
                         [](const testing::TestParamInfo<BadSettingsCase>& info) {
                           return std::string(info.param.name);
                         });

// DescribeFileSettings gives an empty text when the file set nothing. Options are listed in the
// order --codepage, --read-m4a, --rescan, and --rescan carries a warning. A code page also given
// on the command line is listed with a note that the command line's is the one taken.
TEST(SettingsTextTest, TheTranscriptLineNamesWhatTheFileSet) {
  TRunSettings file;
  EXPECT_EQ(DescribeFileSettings(file, {}), "");
  file.ReadM4a = true;
  EXPECT_EQ(DescribeFileSettings(file, {}), "--read-m4a");
  file.CodePage = TCodePage::cpWindows1251;
  file.Rescan = true;
  EXPECT_EQ(DescribeFileSettings(file, {}),
            "--codepage 1251 --read-m4a --rescan (every file is read on every run while this line stands)");
  TRunSettings command_line;
  command_line.CodePage = TCodePage::cpWindows1252;
  // Rescan is cleared here, so the last expected text has no --rescan warning.
  file.Rescan = false;
  EXPECT_EQ(DescribeFileSettings(file, command_line),
            "--codepage 1251 (the command line's --codepage 1252 is taken) --read-m4a");
}

// "-h" is a second spelling of --help, and ckDump carries its file in DumpFile.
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
