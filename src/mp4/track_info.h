#pragma once
// What an MP4 audio file (.m4a) tells about itself: the item texts, the length,
// bit rate and sample rate of its first audio track.
#include <cstdint>

#include "mp4/item_texts.h"
#include "platform/code_page.h"

namespace platform {
class TFileStream;
}  // namespace platform

namespace mp4 {

struct TMp4TrackInfo {
  TMp4Texts Texts;
  std::int32_t LengthSeconds = 0;  // the exact duration rounded to the nearest, ties to even
  std::int32_t Bitrate = 0;        // kbit/s, rounded the same way; 0 when the duration is 0
  std::uint32_t SampleRate = 0;    // Hz, as heard
};

// Reads the file through the stream. The top level is walked from the start to
// the end of the file by the boxes' sizes (never reading `mdat`'s payload); the
// first `moov` is read whole (at most kMaxMovieSize bytes) and every top-level
// `moof` is read for the track's fragments. Reads go through the stream's kept
// head and a 64 KB window, so a movie in the file's first 64 KB costs no more
// than the head, and one after the audio one or two requests more.
//
// The length is the duration of `mvex/mehd` where it gives one; else, when the
// track's sample table holds no sample and the fragments hold some (a file cut
// into fragments whose media header already gives the whole duration), the
// fragments' durations alone; else the media header's duration plus the
// fragments' (the first part of the audio in the movie itself, the rest in
// fragments). A UTF-8 item text that is not well-formed is read in `code_page`.
//
// An error of the file's content raises EMp4Error with the reason; an error of
// the card (a failing read) is the stream's own.
TMp4TrackInfo ReadMp4TrackInfo(platform::TFileStream& file, platform::TCodePage code_page);

constexpr std::int64_t kMaxMovieSize = 64 * 1024 * 1024;

}  // namespace mp4
