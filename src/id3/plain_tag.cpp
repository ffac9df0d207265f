#include "id3/plain_tag.h"

#include <cstring>
#include <string_view>

#include "id3/controller.h"
#include "id3/frame_ids.h"
#include "id3/frame_walk.h"
#include "id3/frames.h"
#include "id3/strings.h"
#include "id3/tag_header.h"
#include "id3/tag_stream.h"
#include "platform/stream.h"
#include "platform/utf8.h"

namespace id3 {

namespace {

// The largest tag body read here. Every frame takes at least a 2.2 frame
// header and adds at most one list item a byte of its body, so such a tag can
// reach neither the frame reader's limit of frames nor its limit of list items,
// nor is it too large to load: none of them needs a check here. A file's head
// is never larger.
constexpr std::uint32_t kMaxPlainTagBytes = 128 * 1024;
static_assert(kMaxPlainTagBytes / 6 < TID3Frames::kMaxFramesPerTag);
static_assert(kMaxPlainTagBytes < TID3Controller::kMaxListItemsPerTag);
static_assert(kMaxPlainTagBytes <= TID3Controller::kMaxTagBodyBytes);
static_assert(platform::TFileStream::kHeadSize <= kMaxPlainTagBytes);

constexpr std::size_t kMaxTextBytes = static_cast<std::size_t>(TID3Stream::kMaxTextBytes);
constexpr std::size_t kMaxTextUnits = kMaxTextBytes / 2;

// An 8-bit text: its bytes up to its zero terminator or the end of the frame,
// at most kMaxTextBytes of them, cut before a UTF-8 character.
std::string_view EightBitText(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* base = bytes.data();
  const void* terminator = bytes.empty() ? nullptr : std::memchr(base, 0, bytes.size());
  std::size_t kept = terminator != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(terminator) - base)
                                           : bytes.size();
  if (kept > kMaxTextBytes) {
    kept = kMaxTextBytes;
    for (int i = 0; i < 3 && (base[kept] & 0xC0) == 0x80; ++i) --kept;
  }
  return {reinterpret_cast<const char*>(base), kept};
}

// A UTF-16 text, as UTF-8, up to its terminator (two zero bytes at a unit's
// place) or the end of the frame, at most kMaxTextUnits units, not ending in
// the first half of a surrogate pair when cut. Encoding 1 starts with a
// byte-order mark; one that lacks it has its order guessed from the text's
// zero bytes. Encoding 2 is big-endian, without a mark.
void Utf16Text(std::span<const std::uint8_t> bytes, bool with_mark, std::string& text) {
  text.clear();
  const std::uint8_t* base = bytes.data();
  const std::size_t limit = bytes.size();
  if (with_mark && limit < 2) return;
  const bool marked_le = with_mark && base[0] == 0xFF && base[1] == 0xFE;
  const bool marked_be = with_mark && base[0] == 0xFE && base[1] == 0xFF;
  const std::size_t start = marked_le || marked_be ? 2 : 0;
  std::size_t end = start;
  while (end + 2 <= limit && (base[end] != 0 || base[end + 1] != 0)) end += 2;
  // Without a mark, encoding 1 has its order guessed from the text's units.
  const bool big_endian = with_mark && !marked_le && !marked_be
                              ? UTF16ByteOrderIsBigEndian(base, static_cast<std::int64_t>(end))
                              : !marked_le;
  const std::size_t units = (end - start) / 2;
  std::size_t kept = std::min(units, kMaxTextUnits);
  if (units > kMaxTextUnits) {
    const std::uint8_t* last = base + start + 2 * (kept - 1);
    const unsigned unit = big_endian ? (last[0] << 8 | last[1]) : (last[1] << 8 | last[0]);
    if (unit >= 0xD800 && unit <= 0xDBFF) --kept;
  }
  platform::Utf16BytesToUtf8(base + start, kept, big_endian, text);
}

// The first text of a text frame's body (the encoding byte, then the text) as
// 8-bit text; false for an encoding byte above 3, which makes the frame reader
// pass the frame over.
bool FrameText(std::span<const std::uint8_t> body, platform::TCodePage code_page, std::string& text) {
  text.clear();
  // Without an encoding byte there is no text.
  if (body.empty()) return true;
  const auto encoding = static_cast<TID3Encoding>(body[0]);
  const std::span<const std::uint8_t> bytes = body.subspan(1);
  switch (encoding) {
    case TID3Encoding::ienISO_8859_1:
      text.assign(EightBitText(bytes));
      return true;
    case TID3Encoding::ienUTF_16:
    case TID3Encoding::ienUTF_16BE:
      Utf16Text(bytes, encoding == TID3Encoding::ienUTF_16, text);
      return true;
    case TID3Encoding::ienUTF_8: {
      // Valid UTF-8 comes back from UTF-16 as it was.
      const std::string_view utf8 = EightBitText(bytes);
      if (platform::IsValidUtf8(utf8))
        text.assign(utf8);
      else
        text = platform::WideToUtf8(DecodeUtf8(utf8, code_page));
      return true;
    }
  }
  return false;
}

// The first item of the lead artist list: 2.2 and 2.3 separate artists with
// "/" and each item loses the spaces around it (a text without "/" is one item
// as it stands); a 2.4 text is one item.
std::string FirstLeadArtist(std::string text, TID3Version version) {
  if (version == TID3Version::ive2_4) return text;
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return text;
  text.resize(slash);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::uint32_t PackedIDText(const char* text, std::size_t length) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < length; ++i) packed = (packed << 8) | static_cast<std::uint8_t>(text[i]);
  return packed;
}

// Which of the row's texts the frame ID text (3 or 4 bytes) names: 0 lead
// artist, 1 title, 2 album, -1 none. Compared packed: every other frame of a
// plain tag only needs to be stepped over.
int RowTextOf(const std::uint8_t* id_text, int length) {
  struct TRowTextIDs {
    std::uint32_t Packed[2][3];  // by width 3 and 4
  };
  static const TRowTextIDs ids = [] {
    TRowTextIDs made{};
    const TID3FrameID row_ids[3] = {TID3FrameID::fiLeadArtist, TID3FrameID::fiTitle, TID3FrameID::fiAlbum};
    for (int width = 3; width <= 4; ++width) {
      for (int i = 0; i < 3; ++i) {
        const std::string_view text = FrameIDTextView(row_ids[i], width);
        made.Packed[width - 3][i] = PackedIDText(text.data(), text.size());
      }
    }
    return made;
  }();
  const std::uint32_t packed = PackedIDText(reinterpret_cast<const char*>(id_text), static_cast<std::size_t>(length));
  const std::uint32_t* row = ids.Packed[length - 3];
  for (int i = 0; i < 3; ++i)
    if (packed == row[i]) return i;
  return -1;
}

}  // namespace

// The walk is the frame reader's (TID3Frames::ReadSection and TID3Frame::ReadFromTag)
// for the frames it meets in a plain tag: padding or a frame cut short by the
// end of the tag ends it; bytes that name no frame are stepped over by their
// size; the first frame of each ID gives the text; a frame whose body runs past
// the tag has none.
std::optional<TPlainTag> ReadPlainTag(std::span<const std::uint8_t> head, std::int64_t file_size,
                                      platform::TCodePage code_page) {
  if (file_size < 10 || head.size() < 10) return std::nullopt;
  TPlainTag tag;
  if (std::memcmp(head.data(), "ID3", 3) != 0) return tag;
  const TID3Version version = VersionFromMajor(head[3]);
  if (!IsReadableVersion(version)) return std::nullopt;
  const std::uint8_t flags = head[5];
  // Tag-wide unsynchronisation (2.2 and 2.3) and an extended header (2.3 and 2.4).
  if ((flags & 0x80) != 0 && version != TID3Version::ive2_4) return std::nullopt;
  if ((flags & 0x40) != 0 && version != TID3Version::ive2_2) return std::nullopt;
  const std::uint32_t size = DecodeSyncsafe(head.data() + 6, 4);
  if (size > kMaxPlainTagBytes || std::uint64_t{size} + 10 > head.size()) return std::nullopt;
  tag.HasTag = true;
  tag.AudioStart = std::int64_t{size} + 10;

  const std::span<const std::uint8_t> body = head.subspan(10, size);
  const std::int64_t end = size;
  const TID3BytePeek peek = [body](std::int64_t position, std::uint8_t* out, std::size_t count) {
    if (position < 0 || position + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(body.size()))
      return false;
    std::memcpy(out, body.data() + position, count);
    return true;
  };
  // Format flags that add header fields or change the body: 2.3 compressed,
  // encrypted, grouped; 2.4 grouped, compressed, encrypted, unsynchronised,
  // data length. The other bits are not read.
  const std::uint8_t special_format = version == TID3Version::ive2_3 ? 0xE0 : 0x4F;
  const std::int64_t header_size = FrameHeaderSize(version);
  std::string* texts[3] = {&tag.LeadArtist, &tag.Title, &tag.Album};
  bool found[3] = {};
  for (std::int64_t at = 0; end - at >= header_size;) {
    const std::uint8_t* header = body.data() + at;
    if (header[0] == 0) break;
    const TID3FrameSize frame_size = FrameSizeOfHeader(header, peek, at, end, version);
    const int text_length = FrameIDTextLengthAt(header, version);
    const std::int64_t body_start = at + header_size;
    const bool fits = std::int64_t{frame_size.Value} <= end - body_start;
    if (text_length == 0) {
      if (!fits) break;
      at = body_start + frame_size.Value;
      continue;
    }
    // An ID of A-Z and 0-9 always makes a frame (of a known ID or an unknown one).
    if (version != TID3Version::ive2_2 && (header[9] & special_format) != 0) return std::nullopt;
    const int row_text = RowTextOf(header, text_length);
    if (!fits) {
      // The frame keeps no body, and nothing after it is read.
      if (row_text >= 0) found[row_text] = true;
      break;
    }
    const std::span<const std::uint8_t> frame_body = body.subspan(static_cast<std::size_t>(body_start), frame_size.Value);
    if (row_text >= 0) {
      if (!found[row_text]) {
        if (!FrameText(frame_body, code_page, *texts[row_text])) return std::nullopt;
        found[row_text] = true;
      } else if (!frame_body.empty() && !IsValidEncoding(static_cast<TID3Encoding>(frame_body[0]))) {
        // A later frame of the same ID that is passed over is worth a warning.
        return std::nullopt;
      }
    }
    at = body_start + frame_size.Value;
  }
  tag.LeadArtist = FirstLeadArtist(std::move(tag.LeadArtist), version);
  return tag;
}

}  // namespace id3
