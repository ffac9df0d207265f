/*
 * Parses the two ways a run is described. The command line becomes a help, version, dump or run
 * command; the settings text becomes run settings, or the first line that cannot be taken. Both go
 * through TakeRunOption over the kRunOptions table, so an option's name, its value and the rule
 * that it appears once are checked the same way in each, with one TOptionsSeen per parse. Every
 * user word in a message is quoted with its control characters escaped. DescribeFileSettings turns
 * the file's settings back into option words.
 */
#include "app/command_line.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "platform/utf8.h"

namespace app {

const char* const kErrorPrefix = "sonivar-zazi: ";
const char* const kTryHelpLine = "Try \"sonivar-zazi --help\".";
const char* const kSettingsFileName = "sonivar-zazi.txt";

const char* const kHelp =
    "usage: sonivar-zazi [--codepage 1251|1252] [--read-m4a] [--rescan] [--] [CARD-ROOT]\n"
    "       sonivar-zazi --dump FILE\n"
    "       sonivar-zazi --help | --version\n"
    "\n"
    "Builds the track database of a portable music player from the music files on\n"
    "its memory card. It reads the .mp3 and .m4a files under CARD-ROOT/iTunes/,\n"
    "CARD-ROOT/mobile/ and CARD-ROOT itself (MP3 texts from the ID3v2 tag, else the\n"
    "ID3v1 trailer, else an APEv2 tag, else the file name \"Artist - Title.mp3\";\n"
    "audio figures from the MPEG frames and their Xing, Info or VBRI header; .m4a\n"
    "texts from the file name unless --read-m4a),\n"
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
    "-- ends the options: a CARD-ROOT that begins with \"-\" follows it.\n"
    "\n"
    "Settings on the card: a text file sonivar-zazi.txt in CARD-ROOT holds\n"
    "options of a run as they are typed here, one a line (--codepage with its\n"
    "value), for a program started by a double-click. Lines that begin with #\n"
    "and blank lines count for nothing; the text is UTF-8, with LF or CR LF line\n"
    "ends, at most 64 KB. It is read on every run on the card, before the files\n"
    "are listed, and never written. An option given here wins over the file's;\n"
    "a line the file cannot take (another option, a card folder, an option\n"
    "twice) ends the run with status 2 before anything is written.\n"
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
    "that is not on a card, or a settings file that cannot be taken.\n";

namespace {

// A word of the user's in a message: quoted, its control characters and the
// bytes that are not UTF-8 escaped.
std::string Quoted(std::string_view word) { return "\"" + platform::EscapeControls(word, {}) + "\""; }

// Any code page other than Windows-1251 is shown as 1252.
const char* CodePageNumber(platform::TCodePage code_page) {
  return code_page == platform::TCodePage::cpWindows1251 ? "1251" : "1252";
}

// An option of a run: applies its value to the settings; false for a wrong value.
struct TRunOption {
  const char* name;
  // The text here names the accepted values in messages only; the values themselves are checked by
  // apply.
  const char* values;  // the values it takes, for the messages; null: it takes none
  // For an option that takes no value, apply gets an empty view and always returns true.
  bool (*apply)(std::string_view value, TRunSettings& settings);
};

// The position of each entry is also its index into TOptionsSeen, so the two stay in step only
// through this array.
constexpr TRunOption kRunOptions[] = {
    {"--codepage", "1251 or 1252",
     [](std::string_view value, TRunSettings& settings) {
       settings.CodePage = platform::CodePageFromNumber(value);
       return settings.CodePage.has_value();
     }},
    {"--read-m4a", nullptr,
     [](std::string_view, TRunSettings& settings) {
       settings.ReadM4a = true;
       return true;
     }},
    {"--rescan", nullptr,
     [](std::string_view, TRunSettings& settings) {
       settings.Rescan = true;
       return true;
     }},
};

// The options of a run met so far, each allowed once.
struct TOptionsSeen {
  // Each flag starts false and is set when its option is taken; a second occurrence is then
  // refused.
  bool seen[std::size(kRunOptions)] = {};
};

// The words that stand alone on a command line and never set a run.
bool IsStandAloneCommand(std::string_view word) {
  // "--dump" is listed so that it is refused both among run options on the command line and in the
  // settings file.
  return word == "--help" || word == "-h" || word == "--version" || word == "--dump";
}

// The one parser of a run's options, for the command line and the settings
// file alike: takes the option at words[next], and its value, into `settings`
// and moves `next` past them. Else returns why the words cannot be taken.
std::optional<std::string> TakeRunOption(std::span<const std::string_view> words, std::size_t& next,
                                         TRunSettings& settings, TOptionsSeen& seen) {
  const std::string_view word = words[next];
  // Names must match exactly: there are no abbreviations and no "--codepage=1251" form, so that
  // form counts as an unknown option.
  const auto* option = std::find_if(std::begin(kRunOptions), std::end(kRunOptions),
                                    [&](const TRunOption& candidate) { return word == candidate.name; });
  if (option == std::end(kRunOptions)) return "unknown option " + Quoted(word);
  // The offset of the found entry from the start of the table picks its seen flag.
  bool& option_seen = seen.seen[option - std::begin(kRunOptions)];
  if (option_seen) return Quoted(word) + " is given twice";
  const bool takes_value = option->values != nullptr;
  // For example, the words {"--rescan", "--codepage"} with next 1: next + 1 equals the size, so
  // the value is reported as missing rather than read past the end.
  if (takes_value && next + 1 == words.size()) return Quoted(word) + " needs its value, " + option->values;
  // The option is marked as seen before its value is checked; a wrong value still ends the parse
  // with an error below.
  option_seen = true;
  const std::string_view value = takes_value ? words[next + 1] : std::string_view();
  // For example, with "--codepage 866" CodePageFromNumber gives nothing, so the message is
  // "--codepage takes 1251 or 1252, not "866"".
  if (!option->apply(value, settings))
    return std::string(option->name) + " takes " + option->values + ", not " + Quoted(value);
  // A value-taking option consumes two words, a flag consumes one.
  next += takes_value ? 2 : 1;
  return std::nullopt;
}

TCommand UsageError(std::string why) {
  TCommand command;
  command.Kind = TCommandKind::ckUsageError;
  command.Error = std::move(why);
  return command;
}

// The words of a settings line, split at spaces and tabs.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    // When the last word runs to the end of the line, find_first_of gives npos, and min turns that
    // into the line's length.
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

// Why a settings line of these words cannot be taken; nothing when it is
// taken (or says nothing).
std::optional<std::string> TakeSettingsLine(std::span<const std::string_view> words, TRunSettings& settings,
                                            TOptionsSeen& seen) {
  // Leading blanks are already gone, so "   # note" is a comment as well; a blank line has no
  // words and is passed over.
  if (words.empty() || words[0].starts_with("#")) return std::nullopt;
  const std::string_view first = words[0];
  if (IsStandAloneCommand(first))
    return Quoted(first) + " is not an option of a run; the file takes --codepage, --read-m4a and --rescan";
  // A word without a leading dash is what the command line would take as a card root, which the
  // file cannot name.
  if (!first.starts_with("-"))
    return Quoted(first) + " is no option (options begin with \"--\"), and the card is the one the file is on";
  std::size_t next = 0;
  if (auto why = TakeRunOption(words, next, settings, seen)) return why;
  // For example, "--codepage 1251" leaves next at 2, the word count, so the line is taken.
  if (next == words.size()) return std::nullopt;
  // A comment after an option on the same line, such as "--rescan # x", is refused rather than
  // ignored.
  if (words[next].starts_with("#")) return "a comment needs a line of its own";
  return "one option a line: " + Quoted(words[next]) + " follows " + Quoted(first);
}

}  // namespace

TCommand ParseCommandLine(const std::vector<std::string>& arguments) {
  const std::vector<std::string_view> words(arguments.begin(), arguments.end());
  const std::size_t count = words.size();
  TCommand command;
  // Help and version stand alone only; with any other word they reach the options loop, where
  // IsStandAloneCommand refuses them.
  if (count == 1 && (words[0] == "--help" || words[0] == "-h")) {
    command.Kind = TCommandKind::ckHelp;
    return command;
  }
  if (count == 1 && words[0] == "--version") {
    command.Kind = TCommandKind::ckVersion;
    return command;
  }
  // "--dump" counts only as the first word, and its file is taken as given, even when it begins
  // with "-".
  if (count != 0 && words[0] == "--dump") {
    if (count == 1) return UsageError("\"--dump\" needs the database file to show");
    if (count > 2) return UsageError("\"--dump\" takes one file: " + Quoted(words[2]) + " is one too many");
    command.Kind = TCommandKind::ckDump;
    command.DumpFile = arguments[1];
    return command;
  }

  // The options, up to the first word that is not one ("--" or the card root).
  command.Kind = TCommandKind::ckRun;
  TOptionsSeen seen;
  std::size_t next = 0;
  // The loop stops at the first word without a leading dash, or at "--"; a lone "-" enters the
  // loop and is refused as an unknown option.
  while (next < count && words[next].starts_with("-") && words[next] != "--") {
    if (IsStandAloneCommand(words[next])) return UsageError(Quoted(words[next]) + " stands alone, with nothing else");
    if (auto why = TakeRunOption(words, next, command.Run, seen)) return UsageError(std::move(*why));
  }
  // No card root was given, so the card is chosen elsewhere.
  if (next == count) return command;
  // After "--" is consumed, the next word is the card root, even when it begins with "-".
  if (words[next] == "--" && ++next == count) return UsageError("\"--\" must be followed by the card folder");
  if (words[next].empty()) return UsageError("the card folder is an empty word (\"\")");
  // The owning argument string is stored, not the view into it.
  command.Run.CardRoot = arguments[next];
  if (++next == count) return command;
  // Only one word may follow the card root, and any such word is refused; the message says whether
  // it looked like an option or a second folder.
  if (words[next].starts_with("-"))
    return UsageError("option " + Quoted(words[next]) + " after the card folder " + Quoted(words[next - 1]) +
                      ": options come before it");
  return UsageError("a second card folder " + Quoted(words[next]) + " after " + Quoted(words[next - 1]) +
                    ": one card is taken at a time");
}

TSettingsText ParseSettingsText(std::string_view text) {
  TSettingsText result;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    result.BadLineNumber = 1;
    result.BadLine = text.substr(0, std::min(text.find('\n'), text.size()));
    result.Error = "the file is saved as UTF-16 (\"Unicode\"); save it as UTF-8";
    return result;
  }
  // A UTF-8 byte-order mark is dropped, so that the first option is still recognised.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  TOptionsSeen seen;
  // Blank and comment lines are counted too, so the numbers match what an editor shows.
  for (std::size_t number = 1; !text.empty(); ++number) {
    // For example, "--rescan\r\n--read-m4a" gives "--rescan\r", which loses its CR below, and then
    // "--read-m4a"; a final LF ends the loop without adding an empty line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string_view> words = WordsOf(line);
    // Parsing stops at the first bad line; options from the earlier lines stay in Settings, but
    // the caller refuses the whole file once BadLineNumber is nonzero.
    if (auto why = TakeSettingsLine(words, result.Settings, seen)) {
      result.BadLineNumber = number;
      result.BadLine = line;
      result.Error = std::move(*why);
      return result;
    }
  }
  return result;
}

std::string DescribeFileSettings(const TRunSettings& file, const TRunSettings& command_line) {
  // The result stays empty when the file sets nothing.
  std::string described;
  const auto add = [&](const std::string& part) { described += (described.empty() ? "" : " ") + part; };
  if (file.CodePage) {
    add(std::string("--codepage ") + CodePageNumber(*file.CodePage));
    if (command_line.CodePage)
      described += std::string(" (the command line's --codepage ") + CodePageNumber(*command_line.CodePage) +
                   " is taken)";
  }
  if (file.ReadM4a) add("--read-m4a");
  // A rescan line makes every run read every file, as the note in the text says.
  if (file.Rescan) add("--rescan (every file is read on every run while this line stands)");
  return described;
}

}  // namespace app
