#pragma once
// The lists a run fills: the found files and the seven track field lists, row i
// of every field list describing entry i of the file list.
#include <string>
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

  // Appends one row; numbers go in as plain decimal text.
  void AppendRow(const std::string& artist, const std::string& title, const std::string& album,
                 const std::string& length, const std::string& size, const std::string& bitrate,
                 const std::string& sample_rate);
  std::size_t RowCount() const { return ArtistList.size(); }
};

}  // namespace app
