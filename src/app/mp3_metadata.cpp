#include "app/mp3_metadata.h"

#include "app/file_name_metadata.h"
#include "app/paths.h"
#include "app/rows.h"
#include "id3/ape_tag.h"
#include "id3/controller.h"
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

// The reason of the warning about a tag that declares more bytes than its file holds.
constexpr const char* kTagRunsPastFile = "the tag runs past the end of the file";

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

// The texts of a file whose ID3v2 tag gives none, and the outcome a warning
// about that tag names.
struct TFallbackTexts {
  std::string Artist;
  std::string Title;
  std::string Album;
  const char* Outcome;
};

// From the ID3v1 trailer when its artist or song name is not empty, else from
// an APEv2 tag at the end of the file when its artist or title is not empty,
// else from the file name (without an album).
TFallbackTexts FallbackTexts(platform::TFileStream& file, id3::TID3v1& id3v1, platform::TCodePage code_page) {
  id3v1.SetActive(true);
  if (TrailerUsable(id3v1)) {
    TFallbackTexts texts{id3v1.Artist(), id3v1.SongName(), id3v1.Album(), "texts from the ID3v1 tag"};
    id3v1.SetActive(false);
    return texts;
  }
  if (std::optional<id3::TApeTexts> ape = id3::ReadApeTexts(file); ape && !(ape->Artist.empty() && ape->Title.empty()))
    return {std::move(ape->Artist), std::move(ape->Title), std::move(ape->Album), "texts from the APEv2 tag"};
  TTrackFileName name = ParseTrackFileName(file.Path(), code_page);
  return {std::move(name.Artist), std::move(name.Title), "", "texts from the file name"};
}

trackdb::TrackRow RowOfFallbackTexts(platform::TFileStream& file, const TFallbackTexts& texts,
                                     const id3::TID3FileInfo& info, platform::TCodePage code_page) {
  return Row(file.Path(), texts.Artist, texts.Title, texts.Album, info, code_page);
}

// The row of a file whose tag could not be read; the ID3v2 reader is not
// active. The audio is looked for behind the tag as the frame reader looks
// for it.
trackdb::TrackRow RowOfUnreadableTag(platform::TFileStream& file, id3::TID3v2& id3v2, id3::TID3v1& id3v1,
                                     platform::TCodePage code_page, const std::string& message,
                                     std::vector<std::string>& warnings) {
  id3::TID3FileInfo info;
  const id3::TAudioSearch search = id3::AudioSearchBehindTag(file, id3v2.Header());
  info.AnalyseStream(file, search.Start, search.Acceptance);
  const TFallbackTexts texts = FallbackTexts(file, id3v1, code_page);
  warnings.push_back(FileWarning(file.Path(), message, texts.Outcome));
  return RowOfFallbackTexts(file, texts, info, code_page);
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
    return RowOfFallbackTexts(*file, FallbackTexts(*file, id3v1, code_page), info, code_page);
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
  // A tag cut short (an interrupted copy) gives the texts of its whole frames.
  const bool cut_tag = id3v2.TagRunsPastFile();

  // ID3v2 tag: usable when the lead artist or the title is not empty.
  if (id3v2.Header().HasTag()) {
    const std::string artist = FirstLeadArtist(id3v2);
    const std::string title = id3v2.Texts().Title();
    if (!artist.empty() || !title.empty()) {
      if (cut_tag) warnings.push_back(FileWarning(path, kTagRunsPastFile, "texts from its whole frames"));
      return Row(path, artist, title, id3v2.Texts().Album(), id3v2.FileInfo(), code_page);
    }
  }

  // The figures of the audio are those this activation measured: an activation
  // of the same stream again would take the same ones from the kept analysis.
  const id3::TID3FileInfo info = id3v2.FileInfo();
  id3v2.Deactivate();
  const TFallbackTexts texts = FallbackTexts(*file, id3v1, code_page);
  if (cut_tag) warnings.push_back(FileWarning(path, kTagRunsPastFile, texts.Outcome));
  return RowOfFallbackTexts(*file, texts, info, code_page);
}

}  // namespace app
