#pragma once
// The lists a run fills: the found files and the seven track field lists, row i
// of every field list describing entry i of the file list.
#include <string>
#include <string_view>
#include <vector>

namespace app {

using TStringList = std::vector<std::string>;

struct TTrackFieldLists {
  TStringList ArtistList;
  TStringList TitleList;
  TStringList AlbumList;
  TStringList BitrateList;
  TStringList SizeList;
  TStringList LengthList;
  TStringList SampleRateList;

  // A text of a row keeps at most this many bytes of UTF-8, cut before a
  // character: real artists, titles and albums take well under 200; a tag
  // cannot make the database hold megabytes per track.
  static constexpr std::size_t kMaxTextBytes = 4096;

  // Appends one row; numbers go in as plain decimal text. The three texts are
  // cut to kMaxTextBytes.
  void AppendRow(const std::string& artist, const std::string& title, const std::string& album,
                 const std::string& length, const std::string& size, const std::string& bitrate,
                 const std::string& sample_rate);
  std::size_t RowCount() const { return ArtistList.size(); }
  // Removes the rows from `count` on.
  void DropRowsFrom(std::size_t count);
};

// The UTF-8 text cut to at most `max_bytes` bytes, never inside a character.
std::string_view CutText(std::string_view text, std::size_t max_bytes);

}  // namespace app
