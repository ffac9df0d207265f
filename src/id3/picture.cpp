#include "id3/picture.h"

#include <cctype>
#include <optional>

namespace id3 {

namespace {

struct Size {
  std::int32_t width;
  std::int32_t height;
};

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::int32_t LeSigned32(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

// Bitmap file:
// OFFSET SIZE CONTENT
// 0      2    "BM"
// 2      4    file size (not trusted)
// 6      4    reserved
// 10     4    offset of the pixel data
// 14     4    size of the info header: 12 (core) or 40 and more
// 18     2/4  width  (core: 16 bits; else signed 32 bits)
// 20/22  2/4  height (core: 16 bits; else signed 32 bits, negative = top-down)
// 22/26  2    planes, 1
// 24/28  2    bits per pixel: 1, 4, 8, 16, 24 or 32
// 30     4    compression (info headers only): 0..6
std::optional<Size> CheckBitmap(const std::uint8_t* data, std::size_t size) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const std::uint32_t pixels_at = Le32(data + 10);
  const std::uint32_t info_size = Le32(data + 14);
  std::int64_t width, height;
  std::uint16_t planes, bits;
  std::uint32_t compression = 0;
  if (info_size == 12) {
    width = Le16(data + 18);
    height = Le16(data + 20);
    planes = Le16(data + 22);
    bits = Le16(data + 24);
  } else {
    if (info_size < 40 || info_size > 124 || size < 14 + std::size_t{40}) return std::nullopt;
    width = LeSigned32(data + 18);
    height = LeSigned32(data + 22);
    planes = Le16(data + 26);
    bits = Le16(data + 28);
    compression = Le32(data + 30);
  }
  if (height < 0) height = -height;
  const bool known_bits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || planes != 1 || !known_bits ||
      compression > 6 || pixels_at < 14 + info_size || pixels_at > size)
    return std::nullopt;
  if (compression == 0) {
    // Uncompressed rows are padded to 4 bytes; they must all be present.
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    if (static_cast<std::int64_t>(size - pixels_at) < stride * height) return std::nullopt;
  }
  return Size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

// Icon file:
// OFFSET   SIZE CONTENT
// 0        2    reserved, 0
// 2        2    type: 1 icon, 2 cursor
// 4        2    number of images, at least 1
// 6+16*i   16   directory entry i: width (0 = 256), height (0 = 256), colours,
//               reserved, planes/hotspot (2), bits/hotspot (2), image size (4), image offset (4)
std::optional<Size> CheckIcon(const std::uint8_t* data, std::size_t size) {
  if (size < 6 || Le16(data) != 0) return std::nullopt;
  const std::uint16_t type = Le16(data + 2);
  const std::uint16_t count = Le16(data + 4);
  if ((type != 1 && type != 2) || count == 0 || size < 6 + std::size_t{16} * count) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    const std::uint64_t image_size = Le32(entry + 8);
    const std::uint64_t image_at = Le32(entry + 12);
    if (image_size == 0 || image_at < 6 + 16 * std::uint64_t{count} || image_at + image_size > size)
      return std::nullopt;
  }
  return Size{data[6] == 0 ? 256 : data[6], data[7] == 0 ? 256 : data[7]};
}

// Windows metafile, with or without the placeable header in front:
// OFFSET SIZE CONTENT (placeable header)
// 0      4    D7 CD C6 9A
// 4      2    handle, 0
// 6      8    bounding box: left, top, right, bottom (signed 16 bits)
// 14     2    units per inch, not 0
// 16     4    reserved
// 20     2    checksum: the XOR of the ten 16-bit words before it
// then the metafile header:
// 0      2    type: 1 memory, 2 disk
// 2      2    header size in 16-bit words: 9
// 4      2    version: 0x0100 or 0x0300
// 6      4    file size in 16-bit words
std::optional<Size> CheckMetafile(const std::uint8_t* data, std::size_t size) {
  Size extent{0, 0};
  std::size_t header_at = 0;
  if (size >= 22 && Le32(data) == 0x9AC6CDD7) {
    std::uint16_t checksum = 0;
    for (int i = 0; i < 10; ++i) checksum ^= Le16(data + 2 * i);
    if (checksum != Le16(data + 20) || Le16(data + 14) == 0) return std::nullopt;
    const auto coordinate = [&](int at) { return static_cast<std::int16_t>(Le16(data + at)); };
    extent = Size{coordinate(10) - coordinate(6), coordinate(12) - coordinate(8)};
    header_at = 22;
  }
  if (size < header_at + 18) return std::nullopt;
  const std::uint8_t* header = data + header_at;
  const std::uint16_t type = Le16(header);
  const std::uint16_t version = Le16(header + 4);
  if ((type != 1 && type != 2) || Le16(header + 2) != 9 || (version != 0x0100 && version != 0x0300))
    return std::nullopt;
  return extent;
}

// Enhanced metafile header record:
// OFFSET SIZE CONTENT
// 0      4    record type, 1
// 4      4    record size, at least 88
// 8      16   bounds in device units: left, top, right, bottom (signed 32 bits)
// 40     4    signature " EMF" (0x464D4520)
// 48     4    file size in bytes
std::optional<Size> CheckEnhancedMetafile(const std::uint8_t* data, std::size_t size) {
  if (size < 88 || Le32(data) != 1 || Le32(data + 4) < 88 || Le32(data + 40) != 0x464D4520) return std::nullopt;
  const std::int64_t width = std::int64_t{LeSigned32(data + 16)} - LeSigned32(data + 8) + 1;
  const std::int64_t height = std::int64_t{LeSigned32(data + 20)} - LeSigned32(data + 12) + 1;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  return Size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

}  // namespace

void TPicture::Clear() {
  format_ = TPictureFormat::pfNone;
  width_ = height_ = 0;
  data_.clear();
}

void TPicture::LoadFromMemory(std::string_view extension, const std::uint8_t* data, std::size_t size) {
  Clear();
  const std::string kind = Lowered(extension);
  std::optional<Size> picture_size;
  TPictureFormat format = TPictureFormat::pfNone;
  if (kind == ".bmp") picture_size = CheckBitmap(data, size), format = TPictureFormat::pfBitmap;
  else if (kind == ".ico") picture_size = CheckIcon(data, size), format = TPictureFormat::pfIcon;
  else if (kind == ".wmf") picture_size = CheckMetafile(data, size), format = TPictureFormat::pfMetafile;
  else if (kind == ".emf") picture_size = CheckEnhancedMetafile(data, size), format = TPictureFormat::pfEnhancedMetafile;
  if (!picture_size) return;
  format_ = format;
  width_ = picture_size->width;
  height_ = picture_size->height;
  data_.assign(data, data + size);
}

std::string PictureExtensionOfMimeType(std::string_view mime_type) {
  const std::size_t slash = mime_type.find('/');
  const std::string part = Lowered(slash == std::string_view::npos ? mime_type : mime_type.substr(slash + 1));
  if (part == "jpeg") return ".jpg";
  if (part == "x-png") return ".png";
  if (part == "bitmap" || part == "x-ms-bmp") return ".bmp";
  if (part == "tiff") return ".tif";
  if (part == "x-pict") return ".pic";
  return "." + part;
}

}  // namespace id3
