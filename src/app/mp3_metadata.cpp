#include "app/mp3_metadata.h"

#include "app/file_name_metadata.h"
#include "id3/id3v1.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"

namespace app {

namespace {

std::string FirstLeadArtist(id3::TID3v2& id3v2) {
  const auto& artists = id3v2.Texts().LeadArtist();
  return artists.Count() == 0 ? std::string() : artists[0];
}

// The three texts as UTF-8 (the readers give 8-bit texts: raw bytes of a
// legacy code page or UTF-8), then the four figures of the file the ID3v2
// reader is active on, as decimal texts.
void AppendRow(TTrackFieldLists& lists, const std::string& artist, const std::string& title,
               const std::string& album, const id3::TID3FileInfo& info) {
  lists.AppendRow(platform::TextFromBytes(artist), platform::TextFromBytes(title), platform::TextFromBytes(album), std::to_string(info.LengthSeconds()), std::to_string(info.FileSize()),
                  std::to_string(info.Bitrate()), std::to_string(info.SampleRate()));
}

}  // namespace

void ReadMp3TrackInfo(const std::string& path, id3::TID3v2& id3v2, id3::TID3v1& id3v1, TTrackFieldLists& lists) {
  // The setters switch a reader that is still active to the new file.
  id3v2.SetFileName(path);
  id3v1.SetFileName(path);
  id3v2.Activate();

  // ID3v2 tag: usable when the lead artist or the title is not empty.
  if (id3v2.Header().HasTag()) {
    const std::string artist = FirstLeadArtist(id3v2);
    const std::string title = id3v2.Texts().Title();
    if (!artist.empty() || !title.empty()) {
      AppendRow(lists, artist, title, id3v2.Texts().Album(), id3v2.FileInfo());
      return;
    }
  }

  id3v2.Deactivate();
  id3v1.SetActive(true);

  // ID3v1 trailer: usable when its artist or song name is not empty.
  if (id3v1.HasTag() && !(id3v1.Artist().empty() && id3v1.SongName().empty())) {
    const std::string artist = id3v1.Artist();
    const std::string title = id3v1.SongName();
    const std::string album = id3v1.Album();
    id3v1.SetActive(false);
    id3v2.Activate();
    AppendRow(lists, artist, title, album, id3v2.FileInfo());
    id3v2.Deactivate();
    return;
  }

  // The file name.
  const TTrackFileName texts = ParseTrackFileName(path);
  id3v2.Activate();
  AppendRow(lists, texts.Artist, texts.Title, "", id3v2.FileInfo());
  id3v2.Deactivate();
}

}  // namespace app
