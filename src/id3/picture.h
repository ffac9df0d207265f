#pragma once
// Picture holders of the tag facade and the in-memory picture loader. The loader
// knows the formats the player's software knows: bitmaps, icons and metafiles.
// Every other format leaves the holder empty. Nothing is written to disk.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace id3 {

enum class TPictureFormat : std::uint8_t { pfNone, pfBitmap, pfIcon, pfMetafile, pfEnhancedMetafile };

class TPicture {
 public:
  bool Empty() const { return format_ == TPictureFormat::pfNone; }
  TPictureFormat Format() const { return format_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  void Clear();

  // Loads the picture from the bytes of a file with the given extension
  // (".bmp", ".ico", ".wmf", ".emf"; letter case ignored). An unknown extension
  // or bytes that are not a valid picture of that kind leave the holder empty.
  void LoadFromMemory(std::string_view extension, const std::uint8_t* data, std::size_t size);

 private:
  TPictureFormat format_ = TPictureFormat::pfNone;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> data_;
};

// The file extension of a picture's MIME type: the part after the first "/"
// (the whole text when there is none), lowered; "jpeg" gives ".jpg", "x-png" ".png", "bitmap" and "x-ms-bmp" ".bmp",
// "tiff" ".tif", "x-pict" ".pic", any other part "." followed by it.
std::string PictureExtensionOfMimeType(std::string_view mime_type);

}  // namespace id3
