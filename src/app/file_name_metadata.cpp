#include "app/file_name_metadata.h"

#include <string_view>

#include "app/paths.h"
#include "app/rows.h"
#include "platform/code_page.h"

namespace app {

namespace {

// Removes leading and trailing characters of code 0x20 or lower, nothing else.
std::string Trim(std::string_view text) {
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// Drops the four characters of the extension (".mp3", ".m4a").
std::string_view WithoutExtension(std::string_view text) {
  return text.size() < 4 ? std::string_view() : text.substr(0, text.size() - 4);
}

}  // namespace

TTrackFileName ParseTrackFileName(const std::string& path, platform::TCodePage code_page) {
  // The name as text: a name that is not valid UTF-8 is read in the 8-bit code page.
  const std::string text = platform::TextFromBytes(FileNameOf(path), code_page);
  const std::string_view name = text;
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos)
    return {"Unknown Artist", Trim(WithoutExtension(Trim(name)))};
  return {Trim(name.substr(0, dash)), Trim(WithoutExtension(name.substr(dash + 1)))};
}

trackdb::TrackRow ReadM4aTrackInfo(const std::string& path, std::int64_t size, platform::TCodePage code_page) {
  const TTrackFileName texts = ParseTrackFileName(path, code_page);
  trackdb::TrackRow row = NewRow(path, texts.Artist, texts.Title, "");
  row.Length = kUnreadM4aLength;
  row.Size = static_cast<std::int32_t>(size);
  return row;
}

}  // namespace app
