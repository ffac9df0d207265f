#include "app/mp3_metadata.h"

#include "app/file_name_metadata.h"
#include "app/paths.h"
#include "app/rows.h"
#include "id3/frame_walk.h"
#include "id3/id3v1.h"
#include "id3/plain_tag.h"
#include "id3/tag_error.h"
#include "id3/tag_facade.h"
#include "platform/code_page.h"
#include "platform/stream.h"

namespace app {

namespace {

std::string FirstLeadArtist(id3::TID3v2& id3v2) {
  const auto& artists = id3v2.Texts().LeadArtist();
  return artists.Count() == 0 ? std::string() : artists[0];
}

// The row of the texts, which the readers give as 8-bit texts (raw bytes of a
// legacy code page, or UTF-8), and of the four figures of the audio.
trackdb::TrackRow Row(const std::string& path, const std::string& artist, const std::string& title,
                      const std::string& album, const id3::TID3FileInfo& info, platform::TCodePage code_page) {
  trackdb::TrackRow row = NewRowOfBytes(path, artist, title, album, code_page);
  row.Size = static_cast<std::int32_t>(info.FileSize());
  row.Length = info.LengthSeconds();
  row.Bitrate = info.Bitrate();
  row.SampleRate = info.SampleRate();
  return row;
}

bool TrailerUsable(id3::TID3v1& id3v1) {
  return id3v1.HasTag() && !(id3v1.Artist().empty() && id3v1.SongName().empty());
}

}  // namespace

void AddPassedOverFrameWarnings(const std::string& path, const id3::TID3Controller& id3v2,
                                std::vector<std::string>& warnings) {
  for (const auto& frame : id3v2.PassedOverFrames()) {
    if (frame.ID != id3::TID3FrameID::fiLeadArtist && frame.ID != id3::TID3FrameID::fiTitle &&
        frame.ID != id3::TID3FrameID::fiAlbum)
      continue;
    warnings.push_back(FileWarning(path, frame.Name + ": " + frame.Reason, "frame passed over"));
  }
}

namespace {

// The readers let go of the shared file on every way out, so it is closed
// when the row is done.
class TFileRelease {
 public:
  TFileRelease(id3::TID3v2& id3v2, id3::TID3v1& id3v1) : id3v2_(id3v2), id3v1_(id3v1) {}
  ~TFileRelease() {
    id3v2_.ReleaseFileStream();
    id3v1_.ReleaseFileStream();
  }
  TFileRelease(const TFileRelease&) = delete;
  TFileRelease& operator=(const TFileRelease&) = delete;

 private:
  id3::TID3v2& id3v2_;
  id3::TID3v1& id3v1_;
};

// The row of a file whose tag could not be read; the ID3v2 reader is not
// active. The audio is looked for after the tag as its header declares it
// when the file holds the whole tag, else after the frames of the tag that
// the file holds whole (never inside one of them).
trackdb::TrackRow RowOfUnreadableTag(platform::TFileStream& file, id3::TID3v2& id3v2, id3::TID3v1& id3v1,
                                     platform::TCodePage code_page, const std::string& message,
                                     std::vector<std::string>& warnings) {
  id3::TID3FileInfo info;
  const id3::TID3Header& header = id3v2.Header();
  std::int64_t audio_start = 0;
  if (header.HasTag()) {
    const std::int64_t tag_end = std::int64_t{header.Size()} + 10;
    audio_start = tag_end <= file.Size()
                      ? tag_end
                      : id3::EndOfWholeFrames(file, 10, file.Size(), id3::VersionFromMajor(header.MajorVersion()));
  }
  info.AnalyseStream(file, audio_start);

  id3v1.SetActive(true);
  if (TrailerUsable(id3v1)) {
    trackdb::TrackRow row = Row(file.Path(), id3v1.Artist(), id3v1.SongName(), id3v1.Album(), info, code_page);
    id3v1.SetActive(false);
    warnings.push_back(FileWarning(file.Path(), message, "texts from the ID3v1 tag"));
    return row;
  }
  const TTrackFileName texts = ParseTrackFileName(file.Path(), code_page);
  warnings.push_back(FileWarning(file.Path(), message, "texts from the file name"));
  return Row(file.Path(), texts.Artist, texts.Title, "", info, code_page);
}

// The row of a file whose ID3v2 tag has no texts: from the ID3v1 trailer when
// its artist or song name is not empty, else from the file name.
trackdb::TrackRow RowOfTrailerOrFileName(const std::string& path, id3::TID3v1& id3v1, const id3::TID3FileInfo& info,
                                         platform::TCodePage code_page) {
  id3v1.SetActive(true);
  if (TrailerUsable(id3v1)) {
    trackdb::TrackRow row = Row(path, id3v1.Artist(), id3v1.SongName(), id3v1.Album(), info, code_page);
    id3v1.SetActive(false);
    return row;
  }
  const TTrackFileName texts = ParseTrackFileName(path, code_page);
  return Row(path, texts.Artist, texts.Title, "", info, code_page);
}

}  // namespace

trackdb::TrackRow ReadMp3TrackInfo(const std::string& path, id3::TID3v2& id3v2, id3::TID3v1& id3v1,
                                   platform::TCodePage code_page, std::vector<std::string>& warnings) {
  return ReadMp3TrackInfo(std::make_shared<platform::TFileStream>(path), id3v2, id3v1, code_page, warnings);
}

trackdb::TrackRow ReadMp3TrackInfo(const std::shared_ptr<platform::TFileStream>& file, id3::TID3v2& id3v2,
                                   id3::TID3v1& id3v1, platform::TCodePage code_page,
                                   std::vector<std::string>& warnings) {
  const TFileRelease release(id3v2, id3v1);
  const std::string& path = file->Path();
  // A plain tag (most tags) is read straight from the file's first bytes; the
  // frame reader reads the others.
  if (std::optional<id3::TPlainTag> plain = id3::ReadPlainTag(file->HeadBytes(), file->Size(), code_page)) {
    id3::TID3FileInfo info;
    info.AnalyseStream(*file, plain->AudioStart);
    if (plain->HasTag && (!plain->LeadArtist.empty() || !plain->Title.empty()))
      return Row(path, plain->LeadArtist, plain->Title, plain->Album, info, code_page);
    id3v1.SetFileStream(file);
    return RowOfTrailerOrFileName(path, id3v1, info, code_page);
  }
  id3v2.SetCodePage(code_page);
  // A row needs the texts only: pictures and other data are stepped over.
  id3v2.SetKeepFrameData(false);
  // The setters switch a reader that is still active to the new file. An
  // error of the tag leaves the ID3v2 reader inactive on the new file; the
  // ID3v1 reader is switched all the same.
  std::string tag_error;
  try {
    id3v2.SetFileStream(file);
  } catch (const id3::EID3Error& error) {
    tag_error = error.what();
  }
  id3v1.SetFileStream(file);
  if (tag_error.empty()) {
    try {
      id3v2.Activate();
    } catch (const id3::EID3Error& error) {
      tag_error = error.what();
    }
  }
  if (!tag_error.empty()) return RowOfUnreadableTag(*file, id3v2, id3v1, code_page, tag_error, warnings);
  AddPassedOverFrameWarnings(path, id3v2, warnings);

  // ID3v2 tag: usable when the lead artist or the title is not empty.
  if (id3v2.Header().HasTag()) {
    const std::string artist = FirstLeadArtist(id3v2);
    const std::string title = id3v2.Texts().Title();
    if (!artist.empty() || !title.empty()) {
      return Row(path, artist, title, id3v2.Texts().Album(), id3v2.FileInfo(), code_page);
    }
  }

  // The figures of the audio are those this activation measured: an activation
  // of the same stream again would take the same ones from the kept analysis.
  const id3::TID3FileInfo info = id3v2.FileInfo();
  id3v2.Deactivate();
  return RowOfTrailerOrFileName(path, id3v1, info, code_page);
}

}  // namespace app
