#include "app/m4a_metadata.h"

#include "app/file_name_metadata.h"
#include "app/paths.h"
#include "mp4/mp4_error.h"
#include "mp4/track_info.h"
#include "platform/code_page.h"
#include "platform/stream.h"

namespace app {

namespace {

// The database keeps the sample rate as a 16-bit whole number of Hz: a higher
// rate goes in as 0, as every ".m4a" row had before.
constexpr std::uint32_t kHighestStoredSampleRate = 65535;

}  // namespace

std::string ReadM4aFileTrackInfo(const std::string& path, TTrackFieldLists& lists) {
  platform::TFileStream file(path);
  return ReadM4aFileTrackInfo(file, lists);
}

std::string ReadM4aFileTrackInfo(platform::TFileStream& file, TTrackFieldLists& lists) {
  const std::string size = std::to_string(file.Size());
  mp4::TMp4TrackInfo info;
  try {
    info = mp4::ReadMp4TrackInfo(file, platform::SystemCodePage());
  } catch (const mp4::EMp4Error& error) {
    const TTrackFileName texts = ParseTrackFileName(file.Path());
    lists.AppendRow(texts.Artist, texts.Title, "", "600", size, "0", "0");
    return FileWarning(file.Path(), error.what(), "texts from the file name");
  }
  const std::string sample_rate = info.SampleRate <= kHighestStoredSampleRate ? std::to_string(info.SampleRate) : "0";
  const std::string length = std::to_string(info.LengthSeconds);
  const std::string bitrate = std::to_string(info.Bitrate);
  const mp4::TMp4Texts& tag = info.Texts;
  if (!tag.Artist.empty() || !tag.Title.empty()) {
    lists.AppendRow(tag.Artist, tag.Title, tag.Album, length, size, bitrate, sample_rate);
  } else {
    const TTrackFileName texts = ParseTrackFileName(file.Path());
    lists.AppendRow(texts.Artist, texts.Title, "", length, size, bitrate, sample_rate);
  }
  return {};
}

}  // namespace app
