// Runs under different locales: texts that arrive as Unicode reach the database
// unchanged whatever the locale; raw 8-bit bytes are read with the code page of
// the locale or of --codepage; the listing is written in the locale's encoding.
// POSIX only: locales built with localedef; on Windows the ANSI code page decides
// (code_page_win32_test.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "support/card_builder.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "trackdb/database_reader.h"

namespace {

using support::Bytes;
using support::TextEncoding;

// "Beyonce & Lodz <Japan>" with their accents: letters of Windows-1252 and of
// neither page, and two characters outside both.
constexpr char16_t kWideArtist[] = u"Beyonc\u00e9 & \u0141\u00f3d\u017a \u65e5\u672c";
const std::string kWideArtistUtf8 = "Beyonc\xC3\xA9 & \xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC";
// "Kino" in Cyrillic: its Windows-1251 bytes and its UTF-8 form.
const std::string kKino1251 = "\xCA\xE8\xED\xEE";
const std::string kKinoUtf8 = "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE";
// The same four bytes read as Windows-1252.
const std::string kKinoAs1252 = "\xC3\x8A\xC3\xA8\xC3\xAD\xC3\xAE";

// Locales that Debian does not ship are built with localedef into a private
// folder, once for all tests here.
class LocaleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    locales_ = std::make_unique<support::TempFolder>();
    const std::string command = "localedef -i ru_RU -f CP1251 " + *locales_ / "ru_RU.CP1251" + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    built_ = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static void TearDownTestSuite() { locales_.reset(); }

  void SetUp() override {
    if (!built_)
      GTEST_SKIP() << "localedef could not build ru_RU.CP1251 (the locales package with its charmaps is needed)";
  }

  static support::RunOptions Russian1251() {
    support::RunOptions options;
    options.Environment = {"LOCPATH=" + locales_->Path(), "LANG=ru_RU.CP1251"};
    return options;
  }

  // A card with one MP3 file, "mobile/<name>", of a tag or trailer and audio.
  static void AddMp3(const support::TempCard& card, const std::string& name, const Bytes& tag,
                     const Bytes& trailer = {}) {
    Bytes file = tag;
    support::Append(file, support::BuildFrames(support::MpegHeaderFields{}, 20));
    support::Append(file, trailer);
    card.AddFile("mobile/" + name, file);
  }

  static Bytes Utf16ArtistTag() {
    support::TagSpec tag;
    tag.major_version = 3;
    tag.frames = support::Concat({support::TextFrame(3, "TPE1", TextEncoding::Utf16, kWideArtist),
                                  support::TextFrame(3, "TIT2", TextEncoding::Utf16, u"Song")});
    return support::BuildTag(tag);
  }

  static Bytes Cyrillic1251Trailer() {
    support::Id3v1Fields fields;
    fields.Artist = kKino1251;
    fields.SongName = "Gruppa";
    return support::BuildId3v1Trailer(fields);
  }

  static std::map<std::string, trackdb::TrackInfo> TracksByPath(const support::TempCard& card) {
    std::map<std::string, trackdb::TrackInfo> tracks;
    for (const trackdb::TrackInfo& track : trackdb::ReadDatabase(card.Database()).tracks) tracks[track.path] = track;
    return tracks;
  }

  static std::unique_ptr<support::TempFolder> locales_;
  static bool built_;
};

std::unique_ptr<support::TempFolder> LocaleTest::locales_;
bool LocaleTest::built_ = false;

TEST_F(LocaleTest, UnicodeTagsAndUtf8NamesStayUnchangedUnderAWindows1251Locale) {
  support::TempCard card;
  AddMp3(card, "wide.mp3", Utf16ArtistTag());
  card.AddFile("mobile/" + kKinoUtf8 + " - Film.m4a", Bytes(10, 0));
  const auto result = card.Run(Russian1251());
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;

  auto tracks = TracksByPath(card);
  EXPECT_EQ(tracks[":mobile:wide.mp3"].artist, kWideArtistUtf8);
  EXPECT_EQ(tracks[":mobile:" + kKinoUtf8 + " - Film.m4a"].artist, kKinoUtf8);
  // The listing is in Windows-1251, the locale's encoding.
  const auto lines = support::TranscriptLines(result.Output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), card.Path("mobile/" + kKino1251 + " - Film.m4a")), lines.end())
      << result.Output;
}

TEST_F(LocaleTest, RawBytesAreReadInTheLocalesCodePage) {
  support::TempCard card;
  AddMp3(card, "v1.mp3", {}, Cyrillic1251Trailer());
  card.AddFile("mobile/" + kKino1251 + ".m4a", Bytes(10, 0));
  const auto result = card.Run(Russian1251());
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;

  auto tracks = TracksByPath(card);
  EXPECT_EQ(tracks[":mobile:v1.mp3"].artist, kKinoUtf8);
  EXPECT_EQ(tracks[":mobile:" + kKinoUtf8 + ".m4a"].title, kKinoUtf8);
}

TEST_F(LocaleTest, AUtf8LocaleReadsRawBytesAsWindows1252UnlessTheCommandLineSaysOtherwise) {
  support::TempCard card;
  AddMp3(card, "v1.mp3", {}, Cyrillic1251Trailer());
  ASSERT_EQ(card.Run().ExitStatus, 0);
  EXPECT_EQ(TracksByPath(card)[":mobile:v1.mp3"].artist, kKinoAs1252);

  const auto result = support::RunProgram(support::ProgramPath(), {"--codepage", "1251", card.Root()});
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(TracksByPath(card)[":mobile:v1.mp3"].artist, kKinoUtf8);
}

TEST_F(LocaleTest, TheListingGetsAQuestionMarkForWhatTheLocalesPageLacks) {
  support::TempCard card;
  card.AddFile("mobile/Beyonc\xC3\xA9 \xE6\x97\xA5 " + kKinoUtf8 + ".m4a", Bytes(10, 0));
  const auto russian = card.Run(Russian1251());
  ASSERT_EQ(russian.ExitStatus, 0) << russian.Errors;
  EXPECT_EQ(support::TranscriptLines(russian.Output).at(4), card.Path("mobile/Beyonc? ? " + kKino1251 + ".m4a"));

  // Under the C locale the listing is UTF-8.
  support::RunOptions c_locale;
  c_locale.Environment = {"LANG=C"};
  const auto plain = card.Run(c_locale);
  ASSERT_EQ(plain.ExitStatus, 0) << plain.Errors;
  EXPECT_EQ(support::TranscriptLines(plain.Output).at(4),
            card.Path("mobile/Beyonc\xC3\xA9 \xE6\x97\xA5 " + kKinoUtf8 + ".m4a"));
}

TEST(CodePageOptionTest, TakesOnly1251Or1252) {
  support::TempCard card;
  for (const std::string value : {"866", "utf8", ""}) {
    const auto result = support::RunProgram(support::ProgramPath(), {"--codepage", value, card.Root()});
    EXPECT_EQ(result.ExitStatus, 2) << value;
    EXPECT_EQ(result.Errors, "sonivar-zazi: --codepage takes 1251 or 1252, not \"" + value +
                                 "\"\r\nTry \"sonivar-zazi --help\".\r\n")
        << value;
    EXPECT_EQ(result.Output, "") << value;
  }
}

}  // namespace
