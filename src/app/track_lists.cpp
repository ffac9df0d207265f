#include "app/track_lists.h"

namespace app {

void TTrackFieldLists::AppendRow(const std::string& artist, const std::string& title,
                                 const std::string& album, const std::string& length,
                                 const std::string& size, const std::string& bitrate,
                                 const std::string& sample_rate) {
  ArtistList.push_back(artist);
  TitleList.push_back(title);
  AlbumList.push_back(album);
  LengthList.push_back(length);
  SizeList.push_back(size);
  BitrateList.push_back(bitrate);
  SampleRateList.push_back(sample_rate);
}

}  // namespace app
