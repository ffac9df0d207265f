// The reader of rows: per listed file a row or a skip, each with its warnings.
#include "app/row_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mp4_builder.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace app {
namespace {

using support::Bytes;

// Each test gets its own temporary folder as the card's root, and every file it writes goes below
// that folder.
class RowReaderTest : public testing::Test {
 protected:
  // Builds a new reader for each call, with the Windows-1252 code page, the given --read-m4a
  // choice and card_ as root. It then reads the file's full path below the card.
  TFileOutcome Read(const std::string& relative, bool read_m4a = false) {
    TRowReader reader({.CodePage = platform::TCodePage::cpWindows1252, .ReadM4a = read_m4a}, card_.Path());
    return reader.Read(card_ / relative);
  }
  // The exact text of a warning about a file. With an empty text it gives just the prefix up to
  // the colon, which the test of missing files uses to match the start of a warning.
  std::string Warning(const std::string& relative, const std::string& text) const {
    return "warning: \"" + (card_ / relative) + "\": " + text;
  }

  support::TempFolder card_;
};

TEST_F(RowReaderTest, GivesEachKindOfFileItsRowWithItsPathAndTypedFigures) {
  const Bytes audio = support::BuildFrames(support::MpegHeaderFields{}, 1200);  // 128 kbit/s, 44100 Hz, 31 s
  // The file has no tag, so the expected artist and title come from its name split at " - ".
  support::WriteFile(card_ / "mobile/Band - Song.mp3", audio);
  support::M4aLayout layout;
  // Read without --read-m4a, this file gets its artist and title from its name, length 600 and no
  // rates. Read with it, the file gets the three tag texts and the figures 10 s, 32 kbit/s and
  // 44100 Hz.
  layout.udta = support::TextItems("Tagged", "Title", "Album");
  const Bytes m4a = support::BuildM4a(layout);
  support::WriteFile(card_ / "mobile/Name - Clip.m4a", m4a);

  // row is the expected row without its path; the loop adds the full path before comparing.
  struct Case {
    const char* file;
    bool read_m4a;
    trackdb::TrackRow row;  // its path aside
  };
  // Size is a signed 32-bit field, so the byte count is cast to match.
  const auto size = [](const Bytes& bytes) { return static_cast<std::int32_t>(bytes.size()); };
  const Case cases[] = {
      {"mobile/Band - Song.mp3", false,
       {.Artist = "Band", .Title = "Song", .Size = size(audio), .Length = 31, .Bitrate = 128, .SampleRate = 44100}},
      {"mobile/Name - Clip.m4a", false, {.Artist = "Name", .Title = "Clip", .Size = size(m4a), .Length = 600}},
      {"mobile/Name - Clip.m4a", true,
       {.Artist = "Tagged", .Title = "Title", .Album = "Album", .Size = size(m4a), .Length = 10, .Bitrate = 32,
        .SampleRate = 44100}},
  };
  for (const Case& c : cases) {
    const TFileOutcome outcome = Read(c.file, c.read_m4a);
    ASSERT_TRUE(outcome.Row.has_value()) << c.file;
    trackdb::TrackRow expected = c.row;
    expected.Path = card_ / c.file;
    EXPECT_EQ(*outcome.Row, expected) << c.file << " " << c.read_m4a;
    EXPECT_EQ(outcome.Warnings, std::vector<std::string>{}) << c.file;
  }
}

// A frame that cannot be decoded is dropped with a warning, but the file keeps its row, and the
// title still comes from the name.
TEST_F(RowReaderTest, AFileWhoseArtistFrameCannotBeReadGetsItsRowAndTheWarning) {
  support::TagSpec tag;
  tag.frames = support::TextFrame(3, "TPE1", support::TextEncoding::Latin1, u"Band");
  Bytes file = support::BuildTag(tag);
  file[20] = 5;  // the artist frame's encoding byte, after the tag and frame headers
  // MPEG frames follow the tag, so the file has audio after it.
  support::Append(file, support::BuildFrames(support::MpegHeaderFields{}, 100));
  support::WriteFile(card_ / "Band - Coded.mp3", file);
  const TFileOutcome outcome = Read("Band - Coded.mp3");
  ASSERT_TRUE(outcome.Row.has_value());
  EXPECT_EQ(outcome.Row->Title, "Coded");
  EXPECT_EQ(outcome.Warnings,
            std::vector<std::string>{Warning("Band - Coded.mp3", "TPE1: Unknown encoding; frame passed over")});
}

// The size a track can have is a signed 32-bit number: larger files are left
// out before their content is read (sparse files: nothing is written to disk).
TEST_F(RowReaderTest, LeavesOutFilesLargerThanATrackCanBe) {
  // size is what the empty file is extended to, and kept says whether a row is expected.
  struct Case {
    const char* file;
    bool read_m4a;
    std::uintmax_t size;
    bool kept;
  };
  // 2147483647 is the largest signed 32-bit value and the last size kept. 2147483648 is one more
  // and refused, with --read-m4a on or off.
  const Case cases[] = {
      {"big.mp3", false, 2147483648u, false},
      {"big.m4a", false, 5000000000u, false},
      {"big2.m4a", true, 2147483648u, false},
      {"edge.m4a", false, 2147483647u, true},
  };
  for (const Case& c : cases) {
    support::WriteFile(card_ / c.file, Bytes{});
    std::filesystem::resize_file(support::FileSystemPath(card_ / c.file), c.size);
    const TFileOutcome outcome = Read(c.file, c.read_m4a);
    EXPECT_EQ(outcome.Row.has_value(), c.kept) << c.file;
    if (c.kept) {
      // The kept file is all zero bytes and its content is not read, yet it gets a row of exactly
      // its size and no warning.
      EXPECT_EQ(outcome.Row->Size, 2147483647) << c.file;
      EXPECT_EQ(outcome.Warnings, std::vector<std::string>{}) << c.file;
    } else {
      EXPECT_EQ(outcome.Warnings,
                std::vector<std::string>{Warning(c.file, "larger than the 2 GB a track can have; skipped")})
          << c.file;
    }
  }
}

// No file is written. Only the start and end of the warning are checked, because its middle is the
// system's reason.
TEST_F(RowReaderTest, LeavesOutAFileThatIsGoneWithTheSystemsReason) {
  for (const bool read_m4a : {false, true}) {
    for (const char* file : {"gone.mp3", "gone.m4a"}) {
      const TFileOutcome outcome = Read(file, read_m4a);
      EXPECT_FALSE(outcome.Row.has_value()) << file;
      ASSERT_EQ(outcome.Warnings.size(), 1u) << file;
      EXPECT_TRUE(outcome.Warnings[0].starts_with(Warning(file, ""))) << outcome.Warnings[0];
      EXPECT_TRUE(outcome.Warnings[0].ends_with("; skipped")) << outcome.Warnings[0];
    }
  }
}

}  // namespace
}  // namespace app
