// Re-runs with the rows an earlier run kept: a file that did not change is not
// read again, and the database comes out byte for byte as a run that reads
// every file (--rescan) writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/row_cache.h"
#include "platform/endian.h"
#include "support/card_builder.h"
#include "support/mp4_builder.h"
#include "support/mpeg_builder.h"
#include "support/system.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;
using Lines = std::vector<std::string>;

constexpr const char* kCache = "iTunes/iTunes_Control/iTunes/sonivar-zazi.cache";

// An MP3 of a tag with artist and title (same-length titles give same-size files).
Bytes Song(const std::u16string& artist, const std::u16string& title) {
  support::TagSpec tag;
  tag.frames = support::Concat({support::TextFrame(3, "TPE1", support::TextEncoding::Latin1, artist),
                                support::TextFrame(3, "TIT2", support::TextEncoding::Latin1, title)});
  tag.padding = 32;
  return support::Concat({support::BuildTag(tag), support::BuildFrames(support::MpegHeaderFields{}, 40)});
}

std::filesystem::path Fs(const support::TempCard& card, const std::string& relative) {
  return support::FileSystemPath(card.Path(relative));
}

// The file's time set `seconds` before now: kept rows of files changed just
// before a run are not trusted, as a file system's time may be too coarse to
// show a change made then.
void Age(const support::TempCard& card, const std::string& relative, int seconds) {
  std::filesystem::last_write_time(Fs(card, relative),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Rewrites a file keeping its size and time: what a run trusting its kept row does not see.
void RewriteKeepingSizeAndTime(const support::TempCard& card, const std::string& relative, const Bytes& bytes) {
  const auto time = std::filesystem::last_write_time(Fs(card, relative));
  ASSERT_EQ(std::filesystem::file_size(Fs(card, relative)), bytes.size());
  card.AddFile(relative, bytes);
  std::filesystem::last_write_time(Fs(card, relative), time);
}

// The card of the first run: three songs and a clip changed an hour ago, and a
// song changed just now.
void MakeCard(const support::TempCard& card) {
  card.AddFile("mobile/A - One.mp3", Song(u"Alpha", u"One"));
  card.AddFile("mobile/B - Two.mp3", Song(u"Beta", u"Two"));
  card.AddFile("iTunes/C - Three.mp3", Song(u"Gamma", u"Six"));
  card.AddFile("Band - Clip.m4a", Bytes(777, 0));
  for (const char* name : {"mobile/A - One.mp3", "mobile/B - Two.mp3", "iTunes/C - Three.mp3", "Band - Clip.m4a"})
    Age(card, name, 3600);
  card.AddFile("mobile/R - Racy.mp3", Song(u"Racy", u"Old"));
}

support::ProgramResult RunOn(const support::TempCard& card, std::vector<std::string> options = {}) {
  options.push_back(card.Root());
  return support::RunProgram(support::ProgramPath(), options);
}

// Writes the cache with its checksum made right for its bytes.
void WriteResealedCache(const support::TempCard& card, Bytes cache) {
  const std::uint64_t sum = app::RowCacheChecksum({cache.data(), cache.size() - 8});
  platform::PutBigEndian64(cache.data() + cache.size() - 8, sum);
  card.AddFile(kCache, cache);
}

// Sets the cache's row-rules version and writes its checksum anew: a cache an
// older build of the program wrote.
void MakeCacheOlder(const support::TempCard& card) {
  Bytes cache = support::ReadFile(card.Path(kCache));
  ASSERT_GT(cache.size(), 56u);
  platform::PutBigEndian32(cache.data() + 12, app::kRowRulesVersion - 1);
  WriteResealedCache(card, cache);
}

// An entry of the cache, as a hostile card may hold it: its 49 bytes of fixed
// fields (the texts' lengths among them are written anew) and its texts.
struct CacheEntry {
  Bytes Fixed;
  std::string Path, Artist, Title, Album;
  void Set32(std::size_t at, std::uint32_t value) { platform::PutBigEndian32(Fixed.data() + at, value); }
};

// Changes the kept row of the file named `name` with `edit`, and the checksum
// with it, so that only the row itself can tell; and rewrites B - Two.mp3
// keeping its size and time, so that a row still taken from the cache shows.
void CraftKeptRow(const support::TempCard& card, const std::string& name, void (*edit)(CacheEntry&)) {
  const Bytes cache = support::ReadFile(card.Path(kCache));
  Bytes crafted(cache.begin(), cache.begin() + 48);
  std::size_t at = 48;
  bool found = false;
  for (std::uint32_t count = platform::GetBigEndian32(cache.data() + 20); count > 0; --count) {
    CacheEntry entry;
    entry.Fixed.assign(cache.begin() + static_cast<std::ptrdiff_t>(at),
                       cache.begin() + static_cast<std::ptrdiff_t>(at + 49));
    at += 49;
    for (std::string* text : {&entry.Path, &entry.Artist, &entry.Title, &entry.Album}) {
      const std::uint32_t length = platform::GetBigEndian32(entry.Fixed.data() + 33 + 4 * (text - &entry.Path));
      text->assign(reinterpret_cast<const char*>(cache.data() + at), length);
      at += length;
    }
    if (entry.Path.ends_with(name)) {
      edit(entry);
      found = true;
    }
    for (const std::string* text : {&entry.Path, &entry.Artist, &entry.Title, &entry.Album})
      entry.Set32(33 + 4 * (text - &entry.Path), static_cast<std::uint32_t>(text->size()));
    crafted.insert(crafted.end(), entry.Fixed.begin(), entry.Fixed.end());
    for (const std::string* text : {&entry.Path, &entry.Artist, &entry.Title, &entry.Album})
      crafted.insert(crafted.end(), text->begin(), text->end());
  }
  ASSERT_TRUE(found) << name;
  crafted.resize(crafted.size() + 8);
  WriteResealedCache(card, crafted);
  RewriteKeepingSizeAndTime(card, "mobile/B - Two.mp3", Song(u"Beta", u"Owt"));
}

// Fields of an entry: +16 the row's size, +20 length, +28 sample rate.
void ArtistNotUtf8(CacheEntry& entry) { entry.Artist = "\xFF\xFE\x80" "bad"; }
void SizeOfAnotherFile(CacheEntry& entry) { entry.Set32(16, 12345); }
void NegativeLength(CacheEntry& entry) { entry.Set32(20, static_cast<std::uint32_t>(-5)); }
void SampleRateOutOfRange(CacheEntry& entry) { entry.Set32(28, 2147483647); }
void TitleEndingInsideACharacter(CacheEntry& entry) { entry.Title = "Caf\xC3"; }

struct ChangeCase {
  const char* name;
  std::function<void(const support::TempCard&)> change;
  std::vector<std::string> options;  // of the second run
  bool warns;                        // the second run warns about the cache
};

const ChangeCase kChanges[] = {
    {"Nothing", [](const support::TempCard&) {}, {}, false},
    {"RetaggedToTheSameSizeWithANewTime",
     [](const support::TempCard& card) {
       card.AddFile("mobile/A - One.mp3", Song(u"Alpha", u"Uno"));
       Age(card, "mobile/A - One.mp3", 1800);
     },
     {}, false},
    {"Touched", [](const support::TempCard& card) { Age(card, "mobile/B - Two.mp3", 1200); }, {}, false},
    {"Renamed",
     [](const support::TempCard& card) {
       std::filesystem::rename(Fs(card, "iTunes/C - Three.mp3"), Fs(card, "iTunes/C - Renamed.mp3"));
     },
     {}, false},
    {"ReplacedWithinTheTimesResolution",
     [](const support::TempCard& card) { RewriteKeepingSizeAndTime(card, "mobile/R - Racy.mp3", Song(u"Racy", u"New")); },
     {}, false},
    {"Added",
     [](const support::TempCard& card) {
       card.AddFile("mobile/D - Four.mp3", Song(u"Delta", u"Four"));
       Age(card, "mobile/D - Four.mp3", 600);
     },
     {}, false},
    {"Removed", [](const support::TempCard& card) { std::filesystem::remove(Fs(card, "mobile/B - Two.mp3")); }, {}, false},
    {"OptionsChanged", [](const support::TempCard&) {}, {"--read-m4a"}, false},
    {"CodePageChanged", [](const support::TempCard&) {}, {"--codepage", "1251"}, false},
    {"DatabaseOfAnotherProgram",
     [](const support::TempCard& card) { card.AddFile("iTunes/iTunes_Control/iTunes/iTunesDB", Bytes(3082, 7)); },
     {}, false},
    {"CacheCutShort",
     [](const support::TempCard& card) {
       std::filesystem::resize_file(Fs(card, kCache), std::filesystem::file_size(Fs(card, kCache)) / 2);
     },
     {}, true},
    {"CacheOfGarbage", [](const support::TempCard& card) { card.AddFile(kCache, Bytes(4000, 0xA5)); }, {}, true},
    {"CacheOfAnOlderBuild", MakeCacheOlder, {}, false},
    // Rows no reader makes, under a checksum made right.
    {"KeptArtistNotUtf8", [](const support::TempCard& card) { CraftKeptRow(card, "A - One.mp3", ArtistNotUtf8); },
     {}, true},
    {"KeptSizeOfAnotherFile",
     [](const support::TempCard& card) { CraftKeptRow(card, "C - Three.mp3", SizeOfAnotherFile); }, {}, true},
    {"KeptNegativeLength", [](const support::TempCard& card) { CraftKeptRow(card, "A - One.mp3", NegativeLength); },
     {}, true},
    {"KeptSampleRateOutOfRange",
     [](const support::TempCard& card) { CraftKeptRow(card, "A - One.mp3", SampleRateOutOfRange); }, {}, true},
    {"KeptTitleEndingInsideACharacter",
     [](const support::TempCard& card) { CraftKeptRow(card, "Band - Clip.m4a", TitleEndingInsideACharacter); }, {},
     true},
};

class KeptRowsTest : public testing::TestWithParam<ChangeCase> {};

// The second run writes what a run that reads every file writes. A song
// rewritten keeping its size and time before the second run shows whether its
// kept row served: the row stays the old one unless the file was read again,
// as it is after every change that makes all files read.
TEST_P(KeptRowsTest, TheSecondRunWritesWhatAFullReadWrites) {
  const ChangeCase& c = GetParam();
  support::TempCard card;
  MakeCard(card);
  const auto first = RunOn(card);
  ASSERT_EQ(first.ExitStatus, 0) << first.Errors;
  ASSERT_EQ(first.Errors, "");
  c.change(card);

  const auto second = RunOn(card, c.options);
  ASSERT_EQ(second.ExitStatus, 0) << second.Errors;
  Lines warnings = support::TranscriptLines(second.Errors);
  if (c.warns) {
    // One line about the cache, before the files' own.
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings[0].starts_with("warning: \"" + card.Path(kCache) + "\": ")) << warnings[0];
    warnings.erase(warnings.begin());
  }
  const Bytes kept_database = card.Database();

  std::vector<std::string> rescan = c.options;
  rescan.insert(rescan.begin(), "--rescan");
  const auto full = RunOn(card, rescan);
  ASSERT_EQ(full.ExitStatus, 0) << full.Errors;
  EXPECT_EQ(kept_database, card.Database());
  // The listing, the count and the files' warnings are the same too.
  EXPECT_EQ(second.Output, full.Output);
  EXPECT_EQ(warnings, support::TranscriptLines(full.Errors));
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptRowsTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A file is known by its path, size and time: rewritten keeping both, its kept
// row serves (it is not read), until --rescan reads every file.
TEST(KeptRowsRescanTest, AFileRewrittenKeepingSizeAndTimeIsSeenOnlyWithRescan) {
  support::TempCard card;
  MakeCard(card);
  ASSERT_EQ(RunOn(card).ExitStatus, 0);
  const Bytes first = card.Database();
  RewriteKeepingSizeAndTime(card, "mobile/A - One.mp3", Song(u"Alpha", u"Uno"));
  ASSERT_EQ(RunOn(card).ExitStatus, 0);
  EXPECT_EQ(card.Database(), first);
  ASSERT_EQ(RunOn(card, {"--rescan"}).ExitStatus, 0);
  const Bytes rescanned = card.Database();
  EXPECT_NE(rescanned, first);
  EXPECT_NE(std::search(rescanned.begin(), rescanned.end(), std::begin("Uno"), std::end("Uno") - 1), rescanned.end());
}

// --rescan in the card's settings file holds on every run while its line stands.
TEST(KeptRowsRescanTest, RescanInTheSettingsFileReadsEveryFileOnEveryRun) {
  support::TempCard card;
  MakeCard(card);
  card.AddFile("sonivar-zazi.txt", support::BytesOf("--rescan\r\n"));
  ASSERT_EQ(RunOn(card).ExitStatus, 0);
  // Titles of the first one's length: the file keeps its size.
  for (const auto& [title, text_of_title] : {std::pair{u"Uno", "Uno"}, std::pair{u"Zwo", "Zwo"}}) {
    RewriteKeepingSizeAndTime(card, "mobile/A - One.mp3", Song(u"Alpha", title));
    const auto result = RunOn(card);
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(support::TranscriptLines(result.Output).at(1),
              "Settings from \"" + card.Path("sonivar-zazi.txt") +
                  "\": --rescan (every file is read on every run while this line stands)");
    const Bytes database = card.Database();
    const std::string text(database.begin(), database.end());
    EXPECT_NE(text.find(text_of_title), std::string::npos) << text_of_title;
  }
}

// The rows a run keeps serve the next run, whatever the kind of file and the
// options: an MP3 without audio (size and figures 0), one whose Xing header
// declares 2 GB or more of audio, an .m4a file read or not.
class KeptRowsOpensTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(KeptRowsOpensTest, AnUnchangedCardOpensNoMusicFile) {
  if (support::kWindows) GTEST_SKIP() << "the opens are counted by strace";
  if (std::system("strace -qq -o /dev/null -e trace=getpid true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace processes here";
  support::TempCard card;
  card.AddFile("mobile/A - One.mp3", Song(u"Alpha", u"One"));
  // A tag and no audio: the row's size and figures are 0.
  support::TagSpec silent;
  silent.frames = support::TextFrame(3, "TIT2", support::TextEncoding::Latin1, u"Silence");
  card.AddFile("mobile/Silent.mp3", support::Concat({support::BuildTag(silent), Bytes(100, 0)}));
  support::VbrHeaderFields xing;
  xing.FrameCount = 1000;
  xing.ByteCount = 0x80000000u;
  card.AddFile("mobile/Huge - Xing.mp3", support::Concat({support::BuildFirstFrame(support::MpegHeaderFields{}, xing),
                                                          support::BuildFrames(support::MpegHeaderFields{}, 3)}));
  support::M4aLayout m4a;
  m4a.udta = support::TextItems("Artist", "Title", "Album");
  card.AddFile("iTunes/Real - Clip.m4a", support::BuildM4a(m4a));
  for (const char* name : {"mobile/A - One.mp3", "mobile/Silent.mp3", "mobile/Huge - Xing.mp3", "iTunes/Real - Clip.m4a"})
    Age(card, name, 3600);
  const auto first = RunOn(card, GetParam());
  ASSERT_EQ(first.ExitStatus, 0) << first.Errors;
  ASSERT_EQ(first.Errors, "");
  const Bytes database = card.Database();

  support::TempFolder logs;
  const std::string log = logs / "opens.log";
  support::RunOptions traced;
  traced.Environment = {"ASAN_OPTIONS=detect_leaks=0"};  // a sanitizer's leak check cannot run under strace
  std::vector<std::string> arguments = {"strace", "-qq", "-f", "-o", log, "-e", "trace=open,openat",
                                        support::ProgramPath()};
  arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
  arguments.push_back(card.Root());
  const auto second = support::RunProgram("/usr/bin/env", arguments, traced);
  ASSERT_EQ(second.ExitStatus, 0) << second.Errors;
  // The cache was taken (a refused one warns), and its rows served.
  EXPECT_EQ(second.Errors, "");
  EXPECT_EQ(card.Database(), database);
  const Bytes opens = support::ReadFile(log);
  const std::string text(opens.begin(), opens.end());
  EXPECT_EQ(text.find(".mp3\""), std::string::npos) << text;
  EXPECT_EQ(text.find(".m4a\""), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Options, KeptRowsOpensTest,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--read-m4a"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.param.empty() ? "Plain" : "ReadM4a");
                         });

}  // namespace
