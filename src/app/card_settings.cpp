/*
 * Reads the card's settings file into run settings and merges those under the command line's.
 * ReadCardSettings first checks whether anything is at the path, then reads the whole file through
 * TCardFiles within the byte limit, then hands the text to ParseSettingsText. Every failure
 * becomes an ESettingsFileError that carries the quoted path and the same hint. CombineSettings
 * then lets each option given on the command line override the file's.
 */
#include "app/card_settings.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/card_files.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/stream.h"

namespace app {

namespace {

// The hint after every refusal: the card is as it was.
const char* const kNothingWritten = "nothing was written; correct the file, or put # at the start of a line to leave it out";

// "settings file "<path>"" and what follows.
ESettingsFileError FileError(const std::string& path, const std::string& rest) {
  // The error is returned, not thrown, so each caller throws it itself.
  ESettingsFileError error("settings file \"" + platform::PathToText(path) + "\"" + rest);
  error.SetDetail(kNothingWritten);
  return error;
}

// Whether anything is at `path`: a file, a link (even one leading nowhere), anything.
bool SomethingIsAt(const std::string& path) {
  // Links are tested before the path kind, so a link that leads nowhere still counts as present
  // and is refused by the read instead of being passed over as absent.
  if (platform::IsLinkPath(path)) return true;
  int error = 0;
  return platform::PathKindOf(path, error) != platform::TPathKind::pkMissing;
}

}  // namespace

TCardSettings ReadCardSettings(const std::string& drive_prefix) {
  TCardSettings card;
  card.Path = drive_prefix + platform::kPathSeparator + kSettingsFileName;
  // A missing file is no error: Found stays false and the settings keep their defaults.
  if (!SomethingIsAt(card.Path)) return card;
  card.Found = true;

  std::string text;
  try {
    platform::TCardFiles files(drive_prefix);
    platform::TFileStamp stamp;
    const std::shared_ptr<platform::TFileStream> stream = files.Open(card.Path, stamp);
    // The size from the stamp is checked before the buffer is sized, so an oversized file is never
    // allocated or read.
    if (stamp.Size > kSettingsFileMaxBytes)
      throw FileError(card.Path, " is " + std::to_string(stamp.Size) + " bytes; it may hold at most " +
                                     std::to_string(kSettingsFileMaxBytes));
    text.resize(static_cast<std::size_t>(stamp.Size));
    stream->ReadBuffer(text.data(), stamp.Size);
  } catch (const platform::EFOpenError& error) {
    throw FileError(card.Path, " cannot be read: " + error.Reason());
  } catch (const ESettingsFileError&) {
    throw;
  } catch (const platform::Exception& error) {
    throw FileError(card.Path, std::string(" cannot be read: ") + error.what());
  }

  TSettingsText parsed = ParseSettingsText(text);
  // Lines are numbered from 1, so 0 means that every line was taken.
  if (parsed.BadLineNumber != 0)
    throw FileError(card.Path, ", line " + std::to_string(parsed.BadLineNumber) + " \"" +
                                   platform::EscapeControls(parsed.BadLine, {}) + "\": " + parsed.Error);
  card.Settings = parsed.Settings;
  return card;
}

TRunSettings CombineSettings(const TRunSettings& command_line, const TRunSettings& file) {
  TRunSettings combined = command_line;
  // CodePage is optional, so the file's value applies only when the command line left it empty;
  // the two flags can only be switched on, so either source sets them.
  if (!combined.CodePage) combined.CodePage = file.CodePage;
  combined.ReadM4a = command_line.ReadM4a || file.ReadM4a;
  combined.Rescan = command_line.Rescan || file.Rescan;
  return combined;
}

}  // namespace app
