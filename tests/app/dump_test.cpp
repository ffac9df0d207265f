/*
 * Tests the dump command's printed listing, its error reports and its text quoting. Each DumpTest
 * runs under the Windows-1252 code page set in SetUp and restored in TearDown. DumpBytes writes
 * the bytes to a file named iTunesDB in a temporary folder, and DumpPath runs RunDump on that
 * path, keeping the status and both captured streams. Most tests compare the output in full; the
 * rest look for single lines. QuoteText is tested apart from the file, on a table of byte strings.
 */
#include "app/dump.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/database_bytes.h"
#include "support/sample_databases.h"
#include "support/system.h"
#include "support/temp_files.h"

namespace app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What RunDump printed and returned for a file holding `bytes`.
struct DumpResult {
  // The value RunDump returned: 0 after a full listing, 1 after any report on err in these tests.
  int status;
  std::string out;
  std::string err;
};

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before it is changed, so TearDown can give the following tests the code page they had
    // before.
    saved_ = platform::SystemCodePage();
    // Fixes the code page, so texts that are not UTF-8 are read the same way on any machine.
    platform::SetSystemCodePage(platform::TCodePage::cpWindows1252);
  }
  void TearDown() override { platform::SetSystemCodePage(saved_); }

  DumpResult DumpPath(const std::string& path) {
    std::ostringstream out, err;
    const int status = RunDump(path, out, err);
    return {status, out.str(), err.str()};
  }
  DumpResult DumpBytes(const Bytes& bytes) {
    // Every call in a test writes the same name, so each dump replaces the file the previous one
    // read.
    const std::string path = folder_ / "iTunesDB";
    support::WriteFile(path, bytes);
    return DumpPath(path);
  }

  support::TempFolder folder_;

 private:
  // SetUp overwrites this before TearDown reads it.
  platform::TCodePage saved_ = platform::TCodePage::cpWindows1252;
};

// Each child record starts at its parent's offset plus the parent's header length (dbhm 0 with
// header 104 puts dshm at 104), and a sibling starts at the previous one's offset plus its total
// (104 + 628 = 732). Indentation grows by two spaces per level, and list records (tlhm, plhm) show
// a count instead of a total.
const char* const kWorkedExampleDump =
    "Records (offset, tag, header length, total length or count, type, text):\n"
    "       0  dbhm header 104 total 3762\n"
    "     104    dshm header 96 total 628 type 1\n"
    "     200      tlhm header 92 count 1\n"
    "     292        tihm header 244 total 440\n"
    "     536          dohm header 24 total 44 type 4 text \"Band\"\n"
    "     580          dohm header 24 total 44 type 1 text \"Song\"\n"
    "     624          dohm header 24 total 45 type 5 text \"other\"\n"
    "     669          dohm header 24 total 63 type 2 text \":mobile:Band - Song.mp3\"\n"
    "     732    dshm header 96 total 1515 type 3\n"
    "     828      plhm header 92 count 1\n"
    "     920        pyhm header 108 total 1327\n"
    "    1028          dohm header 24 total 51 type 1 text \"TRANS FLASH\"\n"
    "    1079          dohm header 24 total 648 type 100\n"
    "    1727          dohm header 24 total 80 type 52\n"
    "    1807          dohm header 24 total 80 type 52\n"
    "    1887          dohm header 24 total 80 type 52\n"
    "    1967          dohm header 24 total 80 type 52\n"
    "    2047          dohm header 24 total 80 type 52\n"
    "    2127          pihm header 76 total 120\n"
    "    2203            dohm header 24 total 44 type 100\n"
    "    2247    dshm header 96 total 1515 type 2\n"
    "    2343      plhm header 92 count 1\n"
    "    2435        pyhm header 108 total 1327\n"
    "    2543          dohm header 24 total 51 type 1 text \"TRANS FLASH\"\n"
    "    2594          dohm header 24 total 648 type 100\n"
    "    3242          dohm header 24 total 80 type 52\n"
    "    3322          dohm header 24 total 80 type 52\n"
    "    3402          dohm header 24 total 80 type 52\n"
    "    3482          dohm header 24 total 80 type 52\n"
    "    3562          dohm header 24 total 80 type 52\n"
    "    3642          pihm header 76 total 120\n"
    "    3718            dohm header 24 total 44 type 100\n"
    "\n"
    "Tracks: 1\n"
    "id | artist | title | album | length | size | bit rate | sample rate | path\n"
    "92 | \"Band\" | \"Song\" | \"\" | 215 | 3441234 | 128 | 44100 | \":mobile:Band - Song.mp3\"\n"
    "\n"
    "Playlist \"TRANS FLASH\" at 920, data set type 3, items: 1\n"
    "position | track id | random\n"
    "1 | 92 | 00 08\n"
    "\n"
    "Playlist \"TRANS FLASH\" at 2435, data set type 2, items: 1\n"
    "position | track id | random\n"
    "1 | 92 | 00 08\n";

TEST_F(DumpTest, PrintsTheWorkedExample) {
  const DumpResult result = DumpBytes(support::WorkedExampleDatabase());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kWorkedExampleDump);
}

// The empty database is 680 bytes shorter than the worked example (3762 - 3082): one tihm of 440
// and two pihm of 120 each.
TEST_F(DumpTest, PrintsTheEmptyDatabase) {
  const DumpResult result = DumpBytes(support::EmptyDatabase());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Records (offset, tag, header length, total length or count, type, text):\n"
            "       0  dbhm header 104 total 3082\n"
            "     104    dshm header 96 total 188 type 1\n"
            "     200      tlhm header 92 count 0\n"
            "     292    dshm header 96 total 1395 type 3\n"
            "     388      plhm header 92 count 1\n"
            "     480        pyhm header 108 total 1207\n"
            "     588          dohm header 24 total 51 type 1 text \"TRANS FLASH\"\n"
            "     639          dohm header 24 total 648 type 100\n"
            "    1287          dohm header 24 total 80 type 52\n"
            "    1367          dohm header 24 total 80 type 52\n"
            "    1447          dohm header 24 total 80 type 52\n"
            "    1527          dohm header 24 total 80 type 52\n"
            "    1607          dohm header 24 total 80 type 52\n"
            "    1687    dshm header 96 total 1395 type 2\n"
            "    1783      plhm header 92 count 1\n"
            "    1875        pyhm header 108 total 1207\n"
            "    1983          dohm header 24 total 51 type 1 text \"TRANS FLASH\"\n"
            "    2034          dohm header 24 total 648 type 100\n"
            "    2682          dohm header 24 total 80 type 52\n"
            "    2762          dohm header 24 total 80 type 52\n"
            "    2842          dohm header 24 total 80 type 52\n"
            "    2922          dohm header 24 total 80 type 52\n"
            "    3002          dohm header 24 total 80 type 52\n"
            "\n"
            "Tracks: 0\n"
            "id | artist | title | album | length | size | bit rate | sample rate | path\n"
            "\n"
            "Playlist \"TRANS FLASH\" at 480, data set type 3, items: 0\n"
            "position | track id | random\n"
            "\n"
            "Playlist \"TRANS FLASH\" at 1875, data set type 2, items: 0\n"
            "position | track id | random\n");
}

TEST_F(DumpTest, PrintsUtf8TextsAsTheyAre) {
  support::TrackTable table;
  // The path's byte 0xE9 is read in the code page set in SetUp and is printed as the two bytes C3
  // A9. The texts that are already UTF-8 pass through unchanged, and the drive letter and
  // backslashes become colons.
  table.Add("E:\\mobile\\Caf\xE9.mp3", "Bj\xC3\xB6rk", "\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0", "", -1, 10, 3, 0);
  std::istringstream lines(DumpBytes(table.BuildFresh()).out);
  std::vector<std::string> trackRows;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("92 | ", 0) == 0) trackRows.push_back(line);
  EXPECT_EQ(trackRows, std::vector<std::string>{
                           "92 | \"Bj\xC3\xB6rk\" | \"\xD0\x90\xD0\xBB\xD0\xBB\xD0\xB0\" | \"\" | 3 | 10 | -1 | 0 | "
                           "\":mobile:Caf\xC3\xA9.mp3\""});
}

TEST_F(DumpTest, ShowsNotesEscapedBytesAndOddLengths) {
  Bytes bytes = support::WorkedExampleDatabase();
  bytes[577] = 0xFF;                      // "Band" becomes "B\xFFnd", not UTF-8
  bytes[622] = '"';                       // "Song" becomes "So\"g"
  bytes[347] = 0xD6;                      // 2006 instead of 2005
  bytes[334] = 0x4A; bytes[335] = 0xDC;   // 215000 ms becomes 215772 ms (0x00034ADC)
  const DumpResult result = DumpBytes(bytes);
  ASSERT_EQ(result.status, 0) << result.err;
  // The tihm record starts at 292, so the byte changed at 347 is its byte +55.
  EXPECT_NE(result.out.find("     292        tihm header 244 total 440 ! byte +55 is D6, not D5\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("     536          dohm header 24 total 44 type 4 text \"B\\xFFnd\"\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("     580          dohm header 24 total 44 type 1 text \"So\\\"g\"\n"),
            std::string::npos)
      << result.out;
  // Lengths print as seconds, with the milliseconds after a point only when they are not zero:
  // 215000 prints as 215, 215772 as 215.772.
  EXPECT_NE(result.out.find("92 | \"B\\xFFnd\" | \"So\\\"g\" | \"\" | 215.772 | 3441234 | 128 | 44100 | "
                            "\":mobile:Band - Song.mp3\"\n"),
            std::string::npos)
      << result.out;
}

TEST_F(DumpTest, ReportsAMissingFile) {
  const std::string path = folder_ / "no such file";
  const DumpResult result = DumpPath(path);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  ASSERT_TRUE(result.err.ends_with("\n"));
  // The trailing newline is checked first and cut off, so the rest can be matched as the report's
  // fixed start followed by the reason.
  EXPECT_TRUE(support::IsReportWithReason(result.err.substr(0, result.err.size() - 1),
                                          "sonivar-zazi: Cannot open file \"" + path + "\". ", "No such file or directory"));
}

TEST_F(DumpTest, ReportsATruncatedFileWithItsOffset) {
  Bytes bytes = support::WorkedExampleDatabase();
  bytes.resize(720);
  const DumpResult result = DumpBytes(bytes);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The dohm at 669 has a total of 63 and ends at 732. Its text of 23 bytes starts at 709 and also
  // ends at 732 (709 + 23), so cutting the file at 720 lands inside the text.
  EXPECT_EQ(result.err,
            "sonivar-zazi: Malformed database at offset 669: the file ends at 720, inside the text of string data "
            "record \"dohm\" (23 bytes from 709)\n");
}

// A database's lengths are signed 32-bit: a larger file is refused before any
// byte of it is read (here sparse files that read as zeros).
TEST_F(DumpTest, RefusesAFileLargerThanAnyDatabaseBeforeReadingIt) {
  // 2^31 = 2147483648 and 3 * 2^30 = 3221225472 both exceed 2147483647, the largest signed 32-bit
  // length.
  for (const std::uintmax_t size : {std::uintmax_t{1} << 31, std::uintmax_t{3} << 30}) {
    const std::string path = folder_ / "huge";
    support::WriteFile(path, Bytes{});
    std::filesystem::resize_file(support::FileSystemPath(path), size);
    const DumpResult result = DumpPath(path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sonivar-zazi: Malformed database at offset 0: the file is " + std::to_string(size) +
                              " bytes long, more than a database can be (2147483647 bytes)\n");
  }
}

// A folder fails in the same way as a missing file, with the same report and the system's reason.
TEST_F(DumpTest, ReportsAFolderGivenAsTheFile) {
  const DumpResult result = DumpPath(folder_.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  ASSERT_TRUE(result.err.ends_with("\n"));
  EXPECT_TRUE(support::IsReportWithReason(result.err.substr(0, result.err.size() - 1),
                                          "sonivar-zazi: Cannot open file \"" + folder_.Path() + "\". ", "Is a directory"));
}

// name becomes the suffix of the test name, so each one must be a distinct identifier.
struct QuoteCase {
  const char* name;
  std::string bytes;
  const char* quoted;
};

const QuoteCase kQuoteCases[] = {
    {"Plain", "Band - Song", "\"Band - Song\""},
    {"Empty", "", "\"\""},
    {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
    {"ControlBytes", std::string("a\nb\tc\x7F", 6) + std::string(1, '\0'), "\"a\\x0Ab\\x09c\\x7F\\x00\""},
    {"ValidSequencesOfTwoThreeAndFourBytes", "\xC3\xB6\xE2\x82\xAC\xF0\x9F\x8E\xB5",
     "\"\xC3\xB6\xE2\x82\xAC\xF0\x9F\x8E\xB5\""},
    {"C1ControlsAsCodePoints", "a\xC2\x9B" "1m\xC2\x80\xC2\xA0", "\"a\\u009B1m\\u0080\xC2\xA0\""},
    {"ByteThatNeverStartsASequence", "a\xFF" "b", "\"a\\xFFb\""},
    {"LoneContinuationByte", "\x80", "\"\\x80\""},
    {"SequenceCutShortByTheEnd", "x\xE2\x82", "\"x\\xE2\\x82\""},
    {"SequenceCutShortByAnAsciiByte", "\xE2\x82" "A", "\"\\xE2\\x82A\""},
    {"OverlongForm", "\xC0\xAF\xE0\x80\xAF", "\"\\xC0\\xAF\\xE0\\x80\\xAF\""},
    {"Surrogate", "\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
};

class QuoteTextTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTextTest, KeepsValidUtf8AndEscapesTheRest) {
  EXPECT_EQ(QuoteText(GetParam().bytes), GetParam().quoted);
}

// The lambda turns each case's name field into its test name.
INSTANTIATE_TEST_SUITE_P(Texts, QuoteTextTest, ::testing::ValuesIn(kQuoteCases),
                         [](const ::testing::TestParamInfo<QuoteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace app
