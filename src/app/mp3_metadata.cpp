#include "app/mp3_metadata.h"

#include "app/file_name_metadata.h"

namespace app {

void ReadMp3TrackInfo(const std::string& path, TTrackFieldLists& lists) {
  // PLACEHOLDER: replaced by the MP3 reader (tag texts and real figures).
  const TTrackFileName texts = ParseTrackFileName(path);
  lists.AppendRow(texts.Artist, texts.Title, "", "0", "0", "0", "0");
}

}  // namespace app
