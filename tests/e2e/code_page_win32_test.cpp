// The Windows program under the computer's ANSI code page: texts that arrive as
// Unicode (UTF-16 tags, file names) reach the database unchanged; raw 8-bit bytes
// (ID3v1) are read as Windows-1251 on a Russian Windows, else as Windows-1252;
// output redirected to a file gets ANSI bytes. scripts/test-windows.sh runs these
// tests under code page 1252 and again under 1251 (Wine takes it from the
// locale); each test expects what the code page it runs under gives.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>

#include "platform/card_root.h"
#include "platform/code_page.h"
#include "platform/console_text.h"
#include "support/card_builder.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "trackdb/database_reader.h"

namespace {

using support::Bytes;
using support::TextEncoding;

constexpr char16_t kWideArtist[] = u"Beyonc\u00e9 & \u0141\u00f3d\u017a \u65e5\u672c \u041a\u0438\u043d\u043e";
const std::string kWideArtistUtf8 =
    "Beyonc\xC3\xA9 & \xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC \xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE";
// "Kino" in Cyrillic: its Windows-1251 bytes, its UTF-8 form, and the same four
// bytes read as Windows-1252.
const std::string kKino1251 = "\xCA\xE8\xED\xEE";
const std::string kKinoUtf8 = "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE";
const std::string kKinoAs1252 = "\xC3\x8A\xC3\xA8\xC3\xAD\xC3\xAE";
// "Kino" as code page 866 shows it: the Windows-1251 bytes moved by ToConsoleText.
const std::string kKino866 = "\x8A\xA8\xAD\xAE";

bool Russian() { return ::GetACP() == 1251; }

Bytes Mp3(const Bytes& tag, const Bytes& trailer = {}) {
  return support::Concat({tag, support::BuildFrames(support::MpegHeaderFields{}, 20), trailer});
}

Bytes Utf16ArtistTag() {
  support::TagSpec tag;
  tag.major_version = 3;
  tag.frames = support::Concat({support::TextFrame(3, "TPE1", TextEncoding::Utf16, kWideArtist),
                                support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"Song")});
  return support::BuildTag(tag);
}

Bytes Cyrillic1251Trailer() {
  support::Id3v1Fields fields;
  fields.Artist = kKino1251;
  fields.SongName = "Gruppa";
  return support::BuildId3v1Trailer(fields);
}

std::map<std::string, trackdb::TrackInfo> TracksByPath(const support::TempCard& card) {
  std::map<std::string, trackdb::TrackInfo> tracks;
  for (const trackdb::TrackInfo& track : trackdb::ReadDatabase(card.Database()).tracks) tracks[track.path] = track;
  return tracks;
}

TEST(CodePageWin32Test, TheAnsiCodePageChoosesTheCodePageOfRawBytes) {
  EXPECT_EQ(platform::DetectSystemCodePage(),
            Russian() ? platform::TCodePage::cpWindows1251 : platform::TCodePage::cpWindows1252);
  EXPECT_EQ(platform::ConsoleEncoding(), Russian() ? platform::TConsoleEncoding::ceWindows1251AsCodePage866
                                                   : platform::TConsoleEncoding::ceWindows1252);
}

TEST(CodePageWin32Test, UnicodeTextsReachTheDatabaseUnchangedAndRawBytesFollowTheCodePage) {
  support::TempCard card;
  card.AddFile("mobile/wide.mp3", Mp3(Utf16ArtistTag()));
  card.AddFile("mobile/v1.mp3", Mp3({}, Cyrillic1251Trailer()));
  card.AddFile("mobile/" + kKinoUtf8 + " - \xE6\x97\xA5 R\xC3\xB3s.m4a", Bytes(10, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  auto tracks = TracksByPath(card);
  EXPECT_EQ(tracks[":mobile:wide.mp3"].artist, kWideArtistUtf8);
  EXPECT_EQ(tracks[":mobile:v1.mp3"].artist, Russian() ? kKinoUtf8 : kKinoAs1252);
  const std::string name = kKinoUtf8 + " - \xE6\x97\xA5 R\xC3\xB3s.m4a";
  EXPECT_EQ(tracks[":mobile:" + name].artist, kKinoUtf8);
  EXPECT_EQ(tracks[":mobile:" + name].title, "\xE6\x97\xA5 R\xC3\xB3s");
}

TEST(CodePageWin32Test, TheCommandLineCodePageOverridesTheAnsiCodePage) {
  for (const char* number : {"1251", "1252"}) {
    support::TempCard card;
    card.AddFile("mobile/v1.mp3", Mp3({}, Cyrillic1251Trailer()));
    const auto result = support::RunProgram(support::ProgramPath(), {"--codepage", number, card.Root()});
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(TracksByPath(card)[":mobile:v1.mp3"].artist, std::string(number) == "1251" ? kKinoUtf8 : kKinoAs1252);
  }
}

TEST(CodePageWin32Test, RedirectedOutputGetsAnsiBytesWithQuestionMarksForWhatThePageLacks) {
  support::TempCard card;
  const std::string name = "Beyonc\xC3\xA9 \xE6\x97\xA5 " + kKinoUtf8 + ".m4a";
  card.AddFile("mobile/" + name, Bytes(10, 0));
  const auto result = card.Run();
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  // The card's folder itself is ASCII; the name is converted, CR LF ends the line once.
  const std::string listed = card.Path("mobile/") + (Russian() ? "Beyonc? ? " + kKino866 : "Beyonc\xE9 ? ????") + ".m4a";
  EXPECT_NE(result.Output.find("\r\n" + listed + "\r\n"), std::string::npos) << result.Output;
  EXPECT_EQ(result.Output.find("\r\r\n"), std::string::npos);
}

TEST(CardRootWin32Test, TheProgramTakesTheDriveItIsOnAndRefusesTheWindowsDrive) {
  // A copy of the program on the drive of the Windows folder (where Wine keeps
  // its temporary folder too) refuses to run without an argument.
  wchar_t windows[MAX_PATH + 1] = {};
  ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
  support::TempFolder folder;
  const std::string system_drive = std::string(1, static_cast<char>(windows[0])) + ":";
  if (platform::MountPointPrefixOf(folder.Path()) != system_drive)
    GTEST_SKIP() << "the temporary folder " << folder.Path() << " is not on the Windows drive " << system_drive;
  const std::string copy = folder / "sonivar-zazi.exe";
  std::filesystem::copy_file(support::FileSystemPath(support::ProgramPath()), support::FileSystemPath(copy));
  const auto result = support::RunProgram(copy, {});
  EXPECT_EQ(result.ExitStatus, 2);
  EXPECT_TRUE(result.Errors.starts_with("sonivar-zazi: the program is not on a card, and no mounted FAT or exFAT card "
                                        "holds an iTunes or mobile folder;"))
      << result.Errors;
  EXPECT_EQ(result.Output, "");
  EXPECT_TRUE(platform::IsSystemDisk(system_drive));
  EXPECT_TRUE(platform::IsSystemDisk(""));
}

}  // namespace
