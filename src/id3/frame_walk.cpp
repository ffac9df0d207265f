#include "id3/frame_walk.h"

#include <algorithm>
#include <array>

#include "platform/endian.h"

namespace id3 {

namespace {

int IDLengthOf(TID3Version version) { return version == TID3Version::ive2_2 ? 3 : 4; }

// What lies at `position` of a body that ends at `end`, for the choice of a
// frame size: the exact end, the header of a frame whose four (2.2: three)
// bytes of ID are A-Z0-9, a zero byte, or anything else.
enum class TLanding : std::uint8_t { End, FrameHeader, Zero, Other };

TLanding LandingAt(const TID3BytePeek& peek, std::int64_t position, std::int64_t end, TID3Version version) {
  if (position == end) return TLanding::End;
  if (position > end) return TLanding::Other;
  const int length = IDLengthOf(version);
  std::array<std::uint8_t, 4> id{};
  if (!peek(position, id.data(), 1)) return TLanding::Other;
  if (id[0] == 0) return TLanding::Zero;
  if (position + length > end || !peek(position, id.data(), static_cast<std::size_t>(length)))
    return TLanding::Other;
  return std::all_of(id.begin(), id.begin() + length, IsFrameIDByte) ? TLanding::FrameHeader : TLanding::Other;
}

// The first byte from `position` on, before `limit`, that is not zero; `limit`
// when there is none. Looks no further than that byte.
std::int64_t FirstNonZeroByte(const TID3BytePeek& peek, std::int64_t position, std::int64_t limit) {
  std::array<std::uint8_t, 64> chunk{};
  while (position < limit) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(limit - position, chunk.size()));
    // Bytes that cannot be had end the zeros as a byte of data would.
    if (!peek(position, chunk.data(), count)) return position;
    const auto* non_zero = std::find_if(chunk.begin(), chunk.begin() + count, [](std::uint8_t b) { return b != 0; });
    if (non_zero != chunk.begin() + count) return position + (non_zero - chunk.begin());
    position += static_cast<std::int64_t>(count);
  }
  return limit;
}

// Whether a 2.4 size read plain (`plain_at`, where the frame would end) is to
// be taken instead of the syncsafe reading (`syncsafe_at`, always before it):
// when the plain reading lands on a frame boundary and the syncsafe one does
// not. A boundary is the end of the body, a frame header, or padding: zero
// bytes that run to the end of the body. Zeros that stop short of it are data
// (an MCDI body holds runs of them); they are looked at only as far as the
// first byte that is not zero, and only when the plain reading is a boundary.
bool PlainSizeWins(const TID3BytePeek& peek, std::int64_t syncsafe_at, std::int64_t plain_at, std::int64_t end,
                   TID3Version version) {
  const TLanding syncsafe = LandingAt(peek, syncsafe_at, end, version);
  if (syncsafe == TLanding::End || syncsafe == TLanding::FrameHeader) return false;
  const TLanding plain = LandingAt(peek, plain_at, end, version);
  if (plain == TLanding::Other) return false;
  if (plain == TLanding::Zero) {
    // Zeros from the syncsafe end to the plain one are one run: both readings
    // are padding or neither is, and the syncsafe one stands.
    if (syncsafe == TLanding::Zero && FirstNonZeroByte(peek, syncsafe_at, plain_at) == plain_at) return false;
    return FirstNonZeroByte(peek, plain_at, end) == end;
  }
  // The plain reading ends at the end of the body or at a frame header.
  return syncsafe != TLanding::Zero || FirstNonZeroByte(peek, syncsafe_at, end) != end;
}

}  // namespace

std::string FrameIDTextAt(const std::uint8_t* id, TID3Version version) {
  return std::string(reinterpret_cast<const char*>(id), static_cast<std::size_t>(FrameIDTextLengthAt(id, version)));
}

// The size field follows the ID:
//   2.2  OFFSET 3, SIZE 3, big-endian
//   2.3  OFFSET 4, SIZE 4, big-endian
//   2.4  OFFSET 4, SIZE 4, syncsafe (7 bits a byte), plain in some writers' tags
bool ReadFrameSize(const TID3BytePeek& peek, std::int64_t start, std::int64_t end, TID3Version version,
                   TID3FrameSize& size) {
  size = TID3FrameSize();
  // The ID's bytes do not matter here: only the size field is fetched.
  std::array<std::uint8_t, 8> header{};
  const int id_length = IDLengthOf(version);
  const std::size_t field = version == TID3Version::ive2_2 ? 3 : 4;
  if (!peek(start + id_length, header.data() + id_length, field)) return false;
  size = FrameSizeOfHeader(header.data(), peek, start, end, version);
  return true;
}

TID3FrameSize FrameSizeOfHeader(const std::uint8_t* header, const TID3BytePeek& peek, std::int64_t start,
                                std::int64_t end, TID3Version version) {
  TID3FrameSize size;
  if (version == TID3Version::ive2_2) {
    size.Value = (std::uint32_t{header[3]} << 16) | (std::uint32_t{header[4]} << 8) | header[5];
    return size;
  }
  const std::uint8_t* bytes = header + 4;
  const std::uint32_t plain = platform::GetBigEndian32(bytes);
  size.Value = plain;
  if (version != TID3Version::ive2_4) return size;
  size.Plain = true;
  if ((plain & 0x80808080u) != 0) return size;
  const std::uint32_t syncsafe = (std::uint32_t{bytes[0]} << 21) | (std::uint32_t{bytes[1]} << 14) |
                                 (std::uint32_t{bytes[2]} << 7) | bytes[3];
  const std::int64_t body = start + 10;
  if (syncsafe != plain && PlainSizeWins(peek, body + syncsafe, body + plain, end, version)) return size;
  size.Value = syncsafe;
  size.Plain = false;
  return size;
}

std::int64_t EndOfWholeFrames(platform::TStream& stream, std::int64_t start, std::int64_t end,
                              TID3Version version) {
  const TID3BytePeek peek = [&stream](std::int64_t position, std::uint8_t* out, std::size_t count) {
    if (position < 0) return false;
    stream.SetPosition(position);
    return stream.Read(out, static_cast<std::int64_t>(count)) == static_cast<std::int64_t>(count);
  };
  const std::int64_t header_size = FrameHeaderSize(version);
  std::int64_t position = start;
  while (position + header_size <= end) {
    std::array<std::uint8_t, 4> id{};
    if (!peek(position, id.data(), static_cast<std::size_t>(IDLengthOf(version)))) break;
    if (FrameIDTextLengthAt(id.data(), version) == 0) break;
    TID3FrameSize size;
    if (!ReadFrameSize(peek, position, end, version, size)) break;
    // A frame that runs past the end takes the rest of the bytes: nothing after
    // its header is audio.
    if (std::int64_t{size.Value} > end - position - header_size) return end;
    position += header_size + size.Value;
  }
  return position;
}

}  // namespace id3
