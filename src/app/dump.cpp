/*
 * Turns a database file into a text listing. RunDump reads the file whole, hands its bytes to
 * trackdb::ReadDatabase, and prints the parsed records, then tracks, then playlists. A
 * platform::Exception or running out of memory becomes one kErrorPrefix line on `err` and status
 * 1, as does a failed flush of `out` after printing; success returns 0.
 */
#include "app/dump.h"

#include <new>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <vector>

#include "app/command_line.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/utf8.h"

namespace app {

namespace {

std::string HexByte(std::uint8_t value) {
  char text[3];
  // Two hex digits and the terminator fill `text`, so 10 prints as "0A".
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Milliseconds as seconds: "215", or "215.500" when not a whole second.
std::string Seconds(std::int32_t milliseconds) {
  // The value is widened to 64 bits so that negating the smallest 32-bit value cannot overflow.
  const std::int64_t ms = milliseconds;
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  const std::int64_t magnitude = ms < 0 ? -ms : ms;
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, "%03d", static_cast<int>(magnitude % 1000));
  // The sign is written separately because the whole part alone loses it: -500 gives "-0.500", and
  // 1500 gives "1.500".
  return (ms < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

void PrintRecord(const trackdb::DatabaseRecord& record, std::ostream& out) {
  char offset[24];
  // Offsets are right-aligned in eight columns, and each depth level indents the tag by two
  // spaces.
  std::snprintf(offset, sizeof offset, "%8zu", record.offset);
  out << offset << "  " << std::string(2 * static_cast<std::size_t>(record.depth), ' ') << record.tag
      << " header " << record.headerLength << (record.isCount ? " count " : " total ")
      << record.lengthOrCount;
  if (record.type) out << " type " << *record.type;
  if (record.text) out << " text " << QuoteText(*record.text);
  // The first note follows " ! ", and later ones are joined with "; ".
  for (std::size_t i = 0; i < record.notes.size(); ++i) out << (i == 0 ? " ! " : "; ") << record.notes[i];
  out << "\n";
}

void PrintTrack(const trackdb::TrackInfo& track, std::ostream& out) {
  out << track.id << " | " << QuoteText(track.artist) << " | " << QuoteText(track.title) << " | "
      << QuoteText(track.album) << " | " << Seconds(track.lengthMs) << " | " << track.size << " | "
      << track.bitrate << " | " << track.sampleRate << " | " << QuoteText(track.path) << "\n";
}

void PrintPlaylist(const trackdb::PlaylistInfo& playlist, std::ostream& out) {
  out << "\nPlaylist " << QuoteText(playlist.name) << " at " << playlist.offset << ", data set type "
      << playlist.dataSetType << ", items: " << playlist.items.size() << "\n";
  out << "position | track id | random\n";
  for (const trackdb::PlaylistItemInfo& item : playlist.items) {
    if (item.position)
      out << *item.position;
    else
      out << "-";
    out << " | " << item.trackId << " | " << HexByte(item.random1) << " " << HexByte(item.random2) << "\n";
  }
}

// The whole file. A database's lengths are signed 32-bit fields, so a larger
// file cannot be one; it is refused before anything is read or allocated for
// it. The rest is read in pieces, each one request of the system.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  platform::TFileStream file(path);
  const std::int64_t size = file.Size();
  // This is checked before the vector is sized, so an oversized file fails at offset 0 without
  // allocating anything.
  if (size > std::int64_t{std::numeric_limits<std::int32_t>::max()})
    throw trackdb::EDatabaseFormatError(
        0, "the file is " + std::to_string(size) + " bytes long, more than a database can be (2147483647 bytes)");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Pieces are 64 MiB, so a 100 MiB file is read in two requests: 64 MiB, then 36 MiB.
  constexpr std::int64_t kPiece = std::int64_t{64} << 20;
  for (std::int64_t done = 0; done < size; done += kPiece)
    file.ReadBuffer(bytes.data() + done, std::min(kPiece, size - done));
  return bytes;
}

}  // namespace

std::string QuoteText(std::string_view bytes) {
  // Control characters, C1 codes included, and quote marks are escaped, so each text stays on one
  // line inside its quotes.
  return "\"" + platform::EscapeControls(bytes, {.C1AsUnicode = true, .QuoteMarks = true}) + "\"";
}

void PrintDatabase(const trackdb::DatabaseContents& contents, std::ostream& out) {
  out << "Records (offset, tag, header length, total length or count, type, text):\n";
  for (const trackdb::DatabaseRecord& record : contents.records) PrintRecord(record, out);
  out << "\nTracks: " << contents.tracks.size() << "\n";
  out << "id | artist | title | album | length | size | bit rate | sample rate | path\n";
  for (const trackdb::TrackInfo& track : contents.tracks) PrintTrack(track, out);
  for (const trackdb::PlaylistInfo& playlist : contents.playlists) PrintPlaylist(playlist, out);
}

int RunDump(const std::string& path, std::ostream& out, std::ostream& err) {
  try {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    const trackdb::DatabaseContents contents = trackdb::ReadDatabase(bytes);
    PrintDatabase(contents, out);
  } catch (const platform::Exception& error) {
    err << kErrorPrefix << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << kErrorPrefix << "Not enough memory to read \"" << path << "\"\n";
    return 1;
  }
  // A write failure that only shows when the buffer is flushed still gives status 1, even though
  // the listing was already sent.
  if (!out.flush()) {
    err << kErrorPrefix << "Stream write error\n";
    return 1;
  }
  return 0;
}

}  // namespace app
