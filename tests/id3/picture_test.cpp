/*
 * Checks that a TPicture loaded from memory reports the format and pixel size of a small bitmap,
 * icon, placeable metafile or enhanced metafile. It also checks that the holder is left empty,
 * with no data and zero size, when the bytes are broken or do not match the extension. The
 * builders write minimal little-endian headers, and With and Cut derive each broken variant from a
 * good one. A last test maps MIME types to file extensions.
 */
#include "id3/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace id3 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so 0x0300 lands as 00 03.
void PutLe16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 2 x 2 bitmap of 24 bits: two rows of 6 pixel bytes padded to 8.
Bytes SmallBitmap() {
  // 54 header bytes (14 of file header, 40 of info header) plus 16 pixel bytes: each row holds 2
  // pixels of 3 bytes, which is 6, padded to the 4-byte multiple 8, and there are two rows.
  Bytes b(54 + 16, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The file-size field holds 70, the whole buffer; the pixel data starts at offset 54, right
  // after the headers.
  PutLe32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutLe32(b, 10, 54);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, 2);
  PutLe32(b, 22, 2);
  PutLe16(b, 26, 1);
  PutLe16(b, 28, 24);
  return b;
}

// One 16 x 16 icon image of 8 bytes.
Bytes SmallIcon() {
  // A 6-byte directory header, one 16-byte entry, then the 8 image bytes.
  Bytes b(6 + 16 + 8, 0);
  PutLe16(b, 2, 1);
  PutLe16(b, 4, 1);
  b[6] = 16;
  b[7] = 16;
  PutLe32(b, 6 + 8, 8);
  // The image starts at 22 = 6 + 16 and ends at 30, the exact buffer end, so any later offset runs
  // past it.
  PutLe32(b, 6 + 12, 22);
  return b;
}

// A 22-byte placeable header followed by an 18-byte standard header; left and top stay 0, so the
// expected size is 100 x 50.
Bytes PlaceableMetafile() {
  Bytes b(22 + 18, 0);
  PutLe32(b, 0, 0x9AC6CDD7);
  PutLe16(b, 10, 100);  // right
  PutLe16(b, 12, 50);   // bottom
  PutLe16(b, 14, 1440);
  std::uint16_t checksum = 0;
  // The checksum is the XOR of the first ten 16-bit words, so changing any header byte or the
  // stored value breaks it.
  for (int i = 0; i < 10; ++i) checksum ^= static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  PutLe16(b, 20, checksum);
  PutLe16(b, 22, 1);
  PutLe16(b, 24, 9);
  PutLe16(b, 26, 0x0300);
  return b;
}

// Bounds at offsets 16 and 20 are inclusive: right 31 and bottom 15 give the expected 32 x 16.
Bytes EnhancedMetafile() {
  Bytes b(88, 0);
  PutLe32(b, 0, 1);
  PutLe32(b, 4, 88);
  PutLe32(b, 16, 31);  // right
  PutLe32(b, 20, 15);  // bottom
  PutLe32(b, 40, 0x464D4520);
  return b;
}

struct LoadCase {
  const char* name;
  const char* extension;
  Bytes bytes;
  TPictureFormat format;  // pfNone: the holder stays empty
  std::int32_t width;
  std::int32_t height;
};

// Both take their argument by value, so each case changes only its own copy of a builder's output.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}
Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

class PictureLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(PictureLoadTest, LoadsValidPicturesAndLeavesOthersEmpty) {
  const LoadCase& c = GetParam();
  TPicture picture;
  picture.LoadFromMemory(c.extension, c.bytes.data(), c.bytes.size());
  EXPECT_EQ(picture.Format(), c.format);
  EXPECT_EQ(picture.Empty(), c.format == TPictureFormat::pfNone);
  EXPECT_EQ(picture.Width(), c.width);
  EXPECT_EQ(picture.Height(), c.height);
  // A successful load keeps every input byte, so the data size equals the input size.
  EXPECT_EQ(picture.Data().size(), c.format == TPictureFormat::pfNone ? 0 : c.bytes.size());
}

// The failing cases show the checks: 60 bytes stop short of the 70 the rows need. Setting byte 11
// to 0x10 moves the pixel offset to 54 + 4096. A directory count of 0 or an image offset of 23
// also fails, as does a zeroed checksum or signature. Bitmap bytes under ".jpg" fail too, so the
// extension chooses the parser, and the ".BMP" case shows the extension is matched regardless of
// case.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureLoadTest,
    testing::Values(
        LoadCase{"Bitmap", ".bmp", SmallBitmap(), TPictureFormat::pfBitmap, 2, 2},
        LoadCase{"BitmapUpperCaseExtension", ".BMP", SmallBitmap(), TPictureFormat::pfBitmap, 2, 2},
        LoadCase{"BitmapMissingRows", ".bmp", Cut(SmallBitmap(), 60), TPictureFormat::pfNone, 0, 0},
        LoadCase{"BitmapBadMagic", ".bmp", With(SmallBitmap(), 0, 'X'), TPictureFormat::pfNone, 0, 0},
        LoadCase{"BitmapOddBitCount", ".bmp", With(SmallBitmap(), 28, 7), TPictureFormat::pfNone, 0, 0},
        LoadCase{"BitmapPixelsBeyondEnd", ".bmp", With(SmallBitmap(), 11, 0x10), TPictureFormat::pfNone, 0, 0},
        LoadCase{"Icon", ".ico", SmallIcon(), TPictureFormat::pfIcon, 16, 16},
        LoadCase{"IconImageBeyondEnd", ".ico", With(SmallIcon(), 6 + 12, 23), TPictureFormat::pfNone, 0, 0},
        LoadCase{"IconWithoutImages", ".ico", With(SmallIcon(), 4, 0), TPictureFormat::pfNone, 0, 0},
        LoadCase{"Metafile", ".wmf", PlaceableMetafile(), TPictureFormat::pfMetafile, 100, 50},
        LoadCase{"MetafileBadChecksum", ".wmf", With(PlaceableMetafile(), 20, 0), TPictureFormat::pfNone, 0, 0},
        LoadCase{"MetafileCut", ".wmf", Cut(PlaceableMetafile(), 30), TPictureFormat::pfNone, 0, 0},
        LoadCase{"EnhancedMetafile", ".emf", EnhancedMetafile(), TPictureFormat::pfEnhancedMetafile, 32, 16},
        LoadCase{"EnhancedMetafileNoSignature", ".emf", With(EnhancedMetafile(), 40, 0), TPictureFormat::pfNone, 0, 0},
        LoadCase{"BitmapBytesUnderAnotherExtension", ".jpg", SmallBitmap(), TPictureFormat::pfNone, 0, 0},
        LoadCase{"NoBytes", ".bmp", Bytes{}, TPictureFormat::pfNone, 0, 0}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// A failed load must also clear the picture held from an earlier success, not only report failure.
TEST(PictureTest, ALoadThatFailsEmptiesAHolderThatHeldAPicture) {
  TPicture picture;
  const Bytes good = SmallBitmap();
  picture.LoadFromMemory(".bmp", good.data(), good.size());
  ASSERT_FALSE(picture.Empty());
  // 20 bytes end inside the 54-byte bitmap header.
  const Bytes bad = Cut(good, 20);
  picture.LoadFromMemory(".bmp", bad.data(), bad.size());
  EXPECT_TRUE(picture.Empty());
  EXPECT_TRUE(picture.Data().empty());
}

TEST(PictureExtensionOfMimeTypeTest, MapsTheSubtype) {
  // The subtype after the first slash is taken, lowercased, with an "x-" prefix dropped. jpeg,
  // bitmap, x-ms-bmp, tiff and x-pict become jpg, bmp, bmp, tif and pic. A string without a slash
  // is used whole, and an empty one gives just ".".
  const std::pair<const char*, const char*> cases[] = {
      {"image/jpeg", ".jpg"},  {"image/x-png", ".png"},    {"image/bitmap", ".bmp"}, {"image/x-ms-bmp", ".bmp"},
      {"image/tiff", ".tif"},  {"image/x-pict", ".pic"},   {"image/png", ".png"},    {"IMAGE/BMP", ".bmp"},
      {"image/x/y", ".x/y"},   {"JPG", ".jpg"},            {"", "."}};
  for (const auto& [mime, extension] : cases) EXPECT_EQ(PictureExtensionOfMimeType(mime), extension) << mime;
}

}  // namespace
}  // namespace id3
