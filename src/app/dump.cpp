#include "app/dump.h"

#include <new>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace app {

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when
// it does not start with one (overlong forms, surrogates and values above
// U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

std::string HexByte(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Milliseconds as seconds: "215", or "215.500" when not a whole second.
std::string Seconds(std::int32_t milliseconds) {
  const std::int64_t ms = milliseconds;
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  const std::int64_t magnitude = ms < 0 ? -ms : ms;
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, "%03d", static_cast<int>(magnitude % 1000));
  return (ms < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

void PrintRecord(const trackdb::DatabaseRecord& record, std::ostream& out) {
  char offset[24];
  std::snprintf(offset, sizeof offset, "%8zu", record.offset);
  out << offset << "  " << std::string(2 * static_cast<std::size_t>(record.depth), ' ') << record.tag
      << " header " << record.headerLength << (record.isCount ? " count " : " total ")
      << record.lengthOrCount;
  if (record.type) out << " type " << *record.type;
  if (record.text) out << " text " << QuoteText(*record.text);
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
  if (size > std::int64_t{std::numeric_limits<std::int32_t>::max()})
    throw trackdb::EDatabaseFormatError(
        0, "the file is " + std::to_string(size) + " bytes long, more than a database can be (2147483647 bytes)");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  constexpr std::int64_t kPiece = std::int64_t{64} << 20;
  for (std::int64_t done = 0; done < size; done += kPiece)
    file.ReadBuffer(bytes.data() + done, std::min(kPiece, size - done));
  return bytes;
}

}  // namespace

std::string QuoteText(std::string_view bytes) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x" + HexByte(b);
      ++i;
    } else if (const std::size_t length = Utf8SequenceLength(bytes.substr(i)); length > 0) {
      // U+0080..U+009F are the C1 controls, which a terminal may obey too.
      if (length == 2 && b == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) <= 0x9F)
        out += "\\u00" + HexByte(static_cast<std::uint8_t>(bytes[i + 1]));
      else
        out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\\x" + HexByte(b);
      ++i;
    }
  }
  return out + "\"";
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
    err << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "Not enough memory to read \"" << path << "\"\n";
    return 1;
  }
  if (!out.flush()) {
    err << "Stream write error\n";
    return 1;
  }
  return 0;
}

}  // namespace app
