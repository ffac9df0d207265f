#include "app/command_line.h"

#include <algorithm>
#include <iterator>

namespace app {

const char* const kUsageLine =
    "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [--rescan] [CARD-ROOT] | --dump FILE | --help | --version";

const char* const kHelp =
    "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [--rescan] [CARD-ROOT]\n"
    "       sonivar-zazi --dump FILE\n"
    "       sonivar-zazi --help | --version\n"
    "\n"
    "Builds the track database of a portable music player from the music files on\n"
    "its memory card. It reads the .mp3 and .m4a files under CARD-ROOT/iTunes/,\n"
    "CARD-ROOT/mobile/ and CARD-ROOT itself (MP3 texts from the ID3v2 tag, else the\n"
    "ID3v1 trailer, else an APEv2 tag, else the file name \"Artist - Title.mp3\";\n"
    "audio figures from the first MPEG frame; .m4a texts from the file name unless\n"
    "--read-m4a),\n"
    "and writes CARD-ROOT/iTunes/iTunes_Control/iTunes/iTunesDB,\n"
    "replacing the previous database only once the new one is complete on the card,\n"
    "and beside it sonivar-zazi.cache: what was read from each file, so that the\n"
    "next run opens only the files that are new or whose size or modification\n"
    "time changed. Deleting it is harmless.\n"
    "Music files are never changed. At the end it waits for ENTER (not when its\n"
    "input is at its end). Only CARD-ROOT/iTunes/, CARD-ROOT/mobile/ and the files\n"
    "directly in CARD-ROOT are searched.\n"
    "\n"
    "--codepage 1251|1252 reads the texts of old tags (ID3v1, ISO-8859-1 frames)\n"
    "and file names that are not UTF-8 as Windows-1251 (Cyrillic) or Windows-1252\n"
    "(Western) for this run. Without it the locale decides: Windows-1251 under a\n"
    "Windows-1251 locale, Windows-1252 under any other. Texts stored as Unicode\n"
    "and file names in UTF-8 are always read as they are.\n"
    "\n"
    "--read-m4a reads the tags and the audio track of every .m4a file: artist,\n"
    "title and album from its tags (else from its name), length, bit rate and\n"
    "sample rate from its audio track. Without it an .m4a file is not opened: its\n"
    "texts come from its name, with a length of 10:00 and no bit or sample rate.\n"
    "A file that cannot be read as MP4 gets that row and a warning.\n"
    "\n"
    "--rescan reads every music file whatever sonivar-zazi.cache holds. Use it\n"
    "after a tool that rewrote files keeping their size and modification time.\n"
    "\n"
    "--dump FILE prints what a database file holds: its records, its tracks and\n"
    "its playlist, as UTF-8 text.\n"
    "\n"
    "Without CARD-ROOT the card is the file system that holds the program itself\n"
    "when that looks like a card (FAT or exFAT, or a root that holds\n"
    "iTunes/iTunes_Control), so the program can be copied to the card and started\n"
    "there. Started from anywhere else, it looks for the card among the mounted\n"
    "FAT and exFAT file systems whose root holds an iTunes or mobile folder: it\n"
    "runs on the only one (\"Card: ROOT\" first), lists several, and refuses to run\n"
    "when there is none.\n"
    "\n"
    "Exit status: 0 after a run, 1 when an error ended it (the message is on\n"
    "standard error; a card that fails while its folders are listed ends the run\n"
    "so, the database left as it was), 2 for a wrong command line or a program\n"
    "that is not on a card.\n";

namespace {

const char* const kCodePageError = "sonivar-zazi: --codepage takes 1251 or 1252";

TCommand UsageError(std::string line = kUsageLine) {
  TCommand command;
  command.Kind = TCommandKind::ckUsageError;
  command.Error = std::move(line);
  return command;
}

// An option of a run: applies its value to the settings; false for a wrong value.
struct TRunOption {
  const char* name;
  bool takes_value;
  bool (*apply)(const std::string& value, TRunSettings& settings);
};

constexpr TRunOption kRunOptions[] = {
    {"--codepage", true,
     [](const std::string& value, TRunSettings& settings) {
       settings.CodePage = platform::CodePageFromNumber(value);
       return settings.CodePage.has_value();
     }},
    {"--read-m4a", false,
     [](const std::string&, TRunSettings& settings) {
       settings.ReadM4a = true;
       return true;
     }},
    {"--rescan", false,
     [](const std::string&, TRunSettings& settings) {
       settings.Rescan = true;
       return true;
     }},
};

}  // namespace

TCommand ParseCommandLine(const std::vector<std::string>& arguments) {
  const std::size_t count = arguments.size();
  TCommand command;
  if (count == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    command.Kind = TCommandKind::ckHelp;
    return command;
  }
  if (count == 1 && arguments[0] == "--version") {
    command.Kind = TCommandKind::ckVersion;
    return command;
  }
  if (count == 2 && arguments[0] == "--dump") {
    command.Kind = TCommandKind::ckDump;
    command.DumpFile = arguments[1];
    return command;
  }

  // The options, up to the first argument that is not one ("--" or the card root).
  command.Kind = TCommandKind::ckRun;
  bool seen[std::size(kRunOptions)] = {};
  std::size_t next = 0;
  for (; next < count && arguments[next].starts_with("-") && arguments[next] != "--"; ++next) {
    const auto* option = std::find_if(std::begin(kRunOptions), std::end(kRunOptions),
                                      [&](const TRunOption& candidate) { return arguments[next] == candidate.name; });
    if (option == std::end(kRunOptions)) return UsageError();
    bool& option_seen = seen[option - std::begin(kRunOptions)];
    if (option_seen || (option->takes_value && next + 1 == count)) return UsageError();
    option_seen = true;
    const std::string no_value;
    if (!option->apply(option->takes_value ? arguments[++next] : no_value, command.Run))
      return UsageError(kCodePageError);
  }
  if (next == count) return command;
  if (next + 2 == count && arguments[next] == "--" && !arguments[next + 1].empty()) {
    command.Run.CardRoot = arguments[next + 1];
    return command;
  }
  if (next + 1 == count && !arguments[next].empty() && arguments[next] != "--") {
    command.Run.CardRoot = arguments[next];
    return command;
  }
  return UsageError();
}

}  // namespace app
