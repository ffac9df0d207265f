/*
 * Builds the track row of an ".m4a" file from its MP4 content. The path overload opens the stream
 * and passes it to the stream overload. That overload takes the texts and audio figures from
 * mp4::ReadMp4TrackInfo. Only an EMp4Error turns into a warning plus the file-name row; any other
 * exception goes to the caller. Texts come from the tag when its artist or title is set, else from
 * the file name.
 */
#include "app/m4a_metadata.h"

#include "app/file_name_metadata.h"
#include "app/paths.h"
#include "app/rows.h"
#include "mp4/mp4_error.h"
#include "mp4/track_info.h"
#include "platform/code_page.h"
#include "platform/stream.h"

namespace app {

trackdb::TrackRow ReadM4aFileTrackInfo(const std::string& path, platform::TCodePage code_page,
                                       std::vector<std::string>& warnings) {
  platform::TFileStream file(path);
  return ReadM4aFileTrackInfo(file, code_page, warnings);
}

trackdb::TrackRow ReadM4aFileTrackInfo(platform::TFileStream& file, platform::TCodePage code_page,
                                       std::vector<std::string>& warnings) {
  mp4::TMp4TrackInfo info;
  try {
    info = mp4::ReadMp4TrackInfo(file, code_page);
  } catch (const mp4::EMp4Error& error) {
    // The fallback row has the fixed 600 s length and bit rate 0, so a broken file still gets a
    // row.
    warnings.push_back(FileWarning(file.Path(), error.what(), "texts from the file name"));
    return ReadM4aTrackInfo(file.Path(), file.Size(), code_page);
  }
  const mp4::TMp4Texts& tag = info.Texts;
  trackdb::TrackRow row;
  // A tag holding only an album counts as empty: its album is dropped and artist and title come
  // from the file name.
  if (!tag.Artist.empty() || !tag.Title.empty()) {
    row = NewRow(file.Path(), tag.Artist, tag.Title, tag.Album);
  } else {
    const TTrackFileName texts = ParseTrackFileName(file.Path(), code_page);
    row = NewRow(file.Path(), texts.Artist, texts.Title, "");
  }
  // The size fits the 32-bit field because callers pass only files of at most kLargestTrackSize
  // bytes.
  row.Size = static_cast<std::int32_t>(file.Size());
  row.Length = info.LengthSeconds;
  row.Bitrate = info.Bitrate;
  // A rate the database cannot keep goes in as 0, as every ".m4a" row had before.
  row.SampleRate = info.SampleRate <= std::uint32_t{kHighestStoredSampleRate}
                       ? static_cast<std::int32_t>(info.SampleRate)
                       : 0;
  return row;
}

}  // namespace app
