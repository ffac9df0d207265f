#include "app/rows.h"

#include "app/paths.h"
#include "platform/utf8.h"

namespace app {

trackdb::TrackRow NewRow(std::string path, std::string_view artist, std::string_view title, std::string_view album) {
  trackdb::TrackRow row;
  row.Path = std::move(path);
  row.Artist = CutText(artist, trackdb::TrackRow::kMaxTextBytes);
  row.Title = CutText(title, trackdb::TrackRow::kMaxTextBytes);
  row.Album = CutText(album, trackdb::TrackRow::kMaxTextBytes);
  return row;
}

namespace {

void SetTextOfBytes(std::string& field, std::string_view bytes, platform::TCodePage code_page) {
  // Valid UTF-8, the usual case, is taken as it is: no converted copy.
  if (platform::IsValidUtf8(bytes)) {
    field.assign(CutText(bytes, trackdb::TrackRow::kMaxTextBytes));
    return;
  }
  const std::string text = platform::TextFromBytes(bytes, code_page);
  field.assign(CutText(text, trackdb::TrackRow::kMaxTextBytes));
}

}  // namespace

trackdb::TrackRow NewRowOfBytes(std::string path, std::string_view artist, std::string_view title,
                                std::string_view album, platform::TCodePage code_page) {
  trackdb::TrackRow row;
  row.Path = std::move(path);
  SetTextOfBytes(row.Artist, artist, code_page);
  SetTextOfBytes(row.Title, title, code_page);
  SetTextOfBytes(row.Album, album, code_page);
  return row;
}

std::string_view CutText(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // The bytes 10xxxxxx continue a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

TRowKind RowKindOf(std::string_view path) {
  return HasExtension(path, ".mp3") ? TRowKind::rkMp3 : TRowKind::rkM4a;
}

// The figures each reader gives, and so the only ones a row may hold:
//   MPEG (".mp3"): length >= 0 (a VBR byte count it cannot take counts as
//     absent); bit rate >= 0 (a free-format stream gets the rate of its
//     confirmed frame length, else 0); sample rate 0 or a rate of its table
//     (8000 to 48000 Hz). Its marks of reserved codes, a bit rate or sample
//     rate of -1 or -2, never come out: a header with a reserved code begins
//     no frame the sync search takes, and the free-format mark is replaced.
//     No frame at all: the four figures 0, the size too.
//   MP4 (".m4a" with --read-m4a): length and bit rate >= 0 (rounded
//     quotients kept within 32 bits), sample rate 0 to 65535.
//   File name (".m4a" without --read-m4a, or its content unreadable): 600 s,
//     bit rate 0, sample rate 0.
// Every size is the file's own, at most the 2 GB a track can have.
const char* BrokenRowRule(const trackdb::TrackRow& row, TRowKind kind, std::int64_t listed_size,
                          const TRowSettings& settings) {
  // Texts of any code points, control characters too (tags hold them), but
  // well-formed and cut as the builders cut them.
  for (const std::string* text : {&row.Artist, &row.Title, &row.Album}) {
    if (text->size() > trackdb::TrackRow::kMaxTextBytes) return "a text over the row's cap";
    if (!platform::IsValidUtf8(*text)) return "a text that is not UTF-8";
  }
  if (listed_size < 0 || listed_size > kLargestTrackSize) return "a file size no track can have";
  const bool mp3 = kind == TRowKind::rkMp3;
  const bool no_audio_found = mp3 && row.Size == 0 && row.Length == 0 && row.Bitrate == 0 && row.SampleRate == 0;
  if (row.Size != listed_size && !no_audio_found) return "a size other than the file's";
  if (!mp3 && !settings.ReadM4a) {
    if (row.Length != kUnreadM4aLength || row.Bitrate != 0 || row.SampleRate != 0)
      return "figures other than those of an unread .m4a file";
    return nullptr;
  }
  if (row.Length < 0) return "a negative length";
  if (row.Bitrate < 0) return "a negative bit rate";
  if (row.SampleRate < 0 || row.SampleRate > kHighestStoredSampleRate) return "a sample rate out of range";
  return nullptr;
}

}  // namespace app
