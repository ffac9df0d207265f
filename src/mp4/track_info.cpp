#include "mp4/track_info.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "mp4/boxes.h"
#include "mp4/byte_cursor.h"
#include "mp4/mp4_error.h"
#include "mp4/sample_rate.h"
#include "platform/endian.h"
#include "platform/stream.h"

namespace mp4 {

namespace {

__extension__ typedef unsigned __int128 TWide;

constexpr std::int64_t kWindowSize = 64 * 1024;
// A fragment box is read whole like the movie; real ones are a few KB.
constexpr std::int64_t kMaxFragmentSize = 64 * 1024 * 1024;

using TByteBuffer = std::vector<std::uint8_t, platform::TNoFillAllocator<std::uint8_t>>;

// Bytes of the file at any offset, from the stream's kept head or a 64 KB
// window read where the bytes begin, so that neighbouring boxes share a request.
class TFileWindow {
 public:
  explicit TFileWindow(platform::TFileStream& file) : file_(file), file_size_(file.Size()) {}

  std::int64_t FileSize() const { return file_size_; }

  // The bytes [offset, offset + count) with count at most kWindowSize; fewer
  // where the file ends sooner. Valid until the next call.
  std::span<const std::uint8_t> Bytes(std::int64_t offset, std::int64_t count) {
    count = std::min({count, kWindowSize, std::max<std::int64_t>(file_size_ - offset, 0)});
    if (count <= 0) return {};
    const auto held = Held(offset, count);
    if (static_cast<std::int64_t>(held.size()) == count) return held;
    const std::int64_t length = std::min(kWindowSize, file_size_ - offset);
    window_.resize(static_cast<std::size_t>(length));
    window_start_ = offset;
    file_.SetPosition(offset);
    file_.ReadBuffer(window_.data(), length);
    return {window_.data(), static_cast<std::size_t>(count)};
  }

  // The bytes [offset, offset + count), which lie inside the file, in a buffer
  // of their own: what the head or the window holds of their start is copied,
  // the rest read in one request.
  TByteBuffer Copy(std::int64_t offset, std::int64_t count) {
    TByteBuffer bytes(static_cast<std::size_t>(count));
    const auto start = Held(offset, count);
    std::copy(start.begin(), start.end(), bytes.begin());
    const auto done = static_cast<std::int64_t>(start.size());
    if (done < count) {
      file_.SetPosition(offset + done);
      file_.ReadBuffer(bytes.data() + done, count - done);
    }
    return bytes;
  }

 private:
  platform::TFileStream& file_;
  std::int64_t file_size_;
  // Up to `count` bytes from `offset` that the window or the stream's kept
  // head (or tail) already hold; nothing is read but the kept range itself.
  std::span<const std::uint8_t> Held(std::int64_t offset, std::int64_t count) {
    const std::int64_t window_end = window_start_ + static_cast<std::int64_t>(window_.size());
    if (offset >= window_start_ && offset < window_end)
      return {window_.data() + (offset - window_start_), static_cast<std::size_t>(std::min(count, window_end - offset))};
    file_.SetPosition(offset);
    return file_.BytesInMemory(count);
  }

  TByteBuffer window_;
  std::int64_t window_start_ = 0;
};

struct TTopLevelBox {
  std::uint32_t type = 0;
  std::int64_t body_offset = 0;
  std::int64_t body_size = 0;
  std::int64_t end = 0;
};

// The header of the top-level box at `offset`; nothing when it runs past the
// end of the file. A size smaller than the header raises, and so does the
// movie's size above kMaxMovieSize while `first_movie` (no movie came before).
std::optional<TTopLevelBox> ReadTopLevelHeader(TFileWindow& window, std::int64_t offset, bool first_movie) {
  const auto left = static_cast<std::uint64_t>(window.FileSize() - offset);
  const auto header = ReadBoxHeader(window.Bytes(offset, 16), left);
  if (!header) return std::nullopt;
  if (first_movie && header->type == FourCC("moov") && header->size > static_cast<std::uint64_t>(kMaxMovieSize))
    throw EMp4Error("movie box too large");
  if (header->size > left) return std::nullopt;
  TTopLevelBox box;
  box.type = header->type;
  const auto header_size = static_cast<std::int64_t>(header->header_size);
  box.body_offset = offset + header_size;
  box.body_size = static_cast<std::int64_t>(header->size) - header_size;
  box.end = offset + static_cast<std::int64_t>(header->size);
  return box;
}

// The rounded quotient, ties to even.
TWide RoundedQuotient(TWide numerator, TWide denominator) {
  TWide quotient = numerator / denominator;
  const TWide twice_remainder = (numerator % denominator) * 2;
  if (twice_remainder > denominator || (twice_remainder == denominator && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

std::int32_t ClampToInt32(TWide value) {
  constexpr auto kMax = static_cast<TWide>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(value, kMax));
}

// A full box's fields after the version and flags, read by the version: 32
// bits in version 0, 64 in version 1.
std::uint64_t ReadVersionedField(TByteCursor& cursor, std::uint8_t version) {
  return version == 1 ? cursor.U64() : cursor.U32();
}

// mdhd and mvhd begin alike:
// OFFSET  SIZE (v0/v1)  CONTENT
// 0       1             version
// 1       3             flags
// 4       4/8           creation time
// 8/12    4/8           modification time
// 12/20   4             timescale
// 16/24   4/8           duration (all ones: unknown)
struct TTimeHeader {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;  // 0 where the box says "unknown"
};

TTimeHeader ReadTimeHeader(const TBox& box) {
  TByteCursor cursor(box.body, box.type);
  const std::uint8_t version = ReadFullBoxHeader(cursor).version;
  ReadVersionedField(cursor, version);
  ReadVersionedField(cursor, version);
  TTimeHeader header;
  header.timescale = cursor.U32();
  header.duration = ReadVersionedField(cursor, version);
  const std::uint64_t unknown = version == 1 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu;
  if (header.duration == unknown) header.duration = 0;
  return header;
}

// The audio track: the first `trak` whose `mdia/hdlr` names the handler "soun".
// OFFSET  SIZE  CONTENT (hdlr)
// 0       4     version, flags
// 4       4     pre_defined
// 8       4     handler type
struct TAudioTrack {
  TBox trak;
  TBox mdia;
};

std::optional<TAudioTrack> FindAudioTrack(const TBox& moov) {
  TChildWalk traks(moov);
  while (const auto trak = traks.NextOfType(FourCC("trak"))) {
    const auto mdia = FindChild(*trak, FourCC("mdia"));
    if (!mdia) continue;
    const auto hdlr = FindChild(*mdia, FourCC("hdlr"));
    if (!hdlr || hdlr->body.size() < 12) continue;
    if (platform::GetBigEndian32(hdlr->body.data() + 8) == FourCC("soun")) return TAudioTrack{*trak, *mdia};
  }
  return std::nullopt;
}

// tkhd's track_ID: offset 12 in version 0, 20 in version 1 (after the creation
// and modification times).
std::uint32_t ReadTrackId(const TBox& trak) {
  const auto tkhd = FindChild(trak, FourCC("tkhd"));
  if (!tkhd) throw EMp4Error("the audio track has no track header");
  TByteCursor cursor(tkhd->body, tkhd->type);
  const std::uint8_t version = ReadFullBoxHeader(cursor).version;
  ReadVersionedField(cursor, version);
  ReadVersionedField(cursor, version);
  return cursor.U32();
}

struct TSampleDefaults {
  std::uint32_t duration = 0;
  std::uint32_t size = 0;
};

// The track's defaults from `moov/mvex/trex`:
// OFFSET  SIZE  CONTENT
// 0       4     version, flags
// 4       4     track_ID
// 8       4     default sample description index
// 12      4     default sample duration
// 16      4     default sample size
// 20      4     default sample flags
TSampleDefaults ReadTrackExtends(const std::optional<TBox>& mvex, std::uint32_t track_id) {
  TSampleDefaults defaults;
  if (!mvex) return defaults;
  TChildWalk children(*mvex);
  while (const auto trex = children.NextOfType(FourCC("trex"))) {
    TByteCursor cursor(trex->body, trex->type);
    ReadFullBoxHeader(cursor);
    if (cursor.U32() != track_id) continue;
    cursor.Skip(4);
    defaults.duration = cursor.U32();
    defaults.size = cursor.U32();
    cursor.Skip(4);
    break;
  }
  return defaults;
}

// Sums of the track's samples: their durations (in media timescale units) and
// their bytes. A sample size larger than the file marks the sizes as corrupt.
struct TSampleSums {
  TWide durations = 0;
  TWide bytes = 0;
  bool sizes_corrupt = false;
  bool in_fragments = false;  // a run of the track's fragments holds a sample
};

void AddSampleSize(TSampleSums& sums, std::uint64_t size, std::uint64_t count, std::int64_t file_size) {
  if (count == 0) return;
  if (size > static_cast<std::uint64_t>(file_size)) sums.sizes_corrupt = true;
  sums.bytes += static_cast<TWide>(size) * count;
}

// stsz:
// OFFSET  SIZE  CONTENT
// 0       4     version, flags
// 4       4     sample size common to all samples, 0 when each has its own
// 8       4     sample count
// 12      4×n   the sizes, when the common size is 0
// stz2:
// 0       4     version, flags
// 4       3     reserved
// 7       1     field size: 4, 8 or 16 bits
// 8       4     sample count
// 12            the sizes, packed (4 bits: two a byte, the first in the high half)
// Returns the sample count of the table; 0 without one.
std::uint32_t AddSampleTable(TSampleSums& sums, const TBox& stbl, std::int64_t file_size) {
  std::optional<TBox> table = FindChild(stbl, FourCC("stsz"));
  if (!table) table = FindChild(stbl, FourCC("stz2"));
  if (!table) return 0;
  TByteCursor cursor(table->body, table->type);
  ReadFullBoxHeader(cursor);
  const std::string too_many = "box '" + BoxTypeText(table->type) + "' holds fewer sizes than its count";
  if (table->type == FourCC("stsz")) {
    const std::uint32_t common_size = cursor.U32();
    const std::uint32_t count = cursor.U32();
    if (common_size != 0) {
      AddSampleSize(sums, common_size, count, file_size);
      return count;
    }
    if (std::uint64_t{count} * 4 > cursor.Remaining()) throw EMp4Error(too_many);
    for (std::uint32_t i = 0; i < count; ++i) AddSampleSize(sums, cursor.U32(), 1, file_size);
    return count;
  }
  cursor.Skip(3);
  const std::uint8_t field_size = cursor.U8();
  const std::uint32_t count = cursor.U32();
  if (field_size != 4 && field_size != 8 && field_size != 16)
    throw EMp4Error("box 'stz2' has a field size of " + std::to_string(field_size) + " bits");
  const std::uint64_t table_bytes = (std::uint64_t{count} * field_size + 7) / 8;
  if (table_bytes > cursor.Remaining()) throw EMp4Error(too_many);
  const auto packed = cursor.Take(static_cast<std::size_t>(table_bytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (field_size == 16)
      size = platform::GetBigEndian16(packed.data() + std::size_t{i} * 2);
    else if (field_size == 8)
      size = packed[i];
    else
      size = i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 0x0Fu;
    AddSampleSize(sums, size, 1, file_size);
  }
  return count;
}

// tfhd:
// OFFSET  SIZE  CONTENT
// 0       4     version, flags
// 4       4     track_ID
// then, in this order, each only when its flag is set:
//         8     base data offset (0x01)
//         4     sample description index (0x02)
//         4     default sample duration (0x08)
//         4     default sample size (0x10)
//         4     default sample flags (0x20)
// trun:
// 0       4     version, flags
// 4       4     sample count
// then data offset (0x01, 4 bytes) and first sample flags (0x04, 4 bytes) when
// set; then per sample, 4 bytes each when set: duration (0x100), size (0x200),
// flags (0x400), composition time offset (0x800).
struct TFragmentTrack {
  std::uint32_t track_id = 0;
  TSampleDefaults defaults;  // from trex
  std::int64_t file_size = 0;
};

void AddTrackRun(TSampleSums& sums, const TBox& trun, const TSampleDefaults& defaults, std::int64_t file_size) {
  TByteCursor cursor(trun.body, trun.type);
  const std::uint32_t flags = ReadFullBoxHeader(cursor).flags;
  const std::uint32_t count = cursor.U32();
  if (flags & 0x01u) cursor.Skip(4);
  if (flags & 0x04u) cursor.Skip(4);
  const bool own_durations = (flags & 0x100u) != 0;
  const bool own_sizes = (flags & 0x200u) != 0;
  const std::size_t record_size = 4 * static_cast<std::size_t>(own_durations + own_sizes + ((flags & 0x400u) != 0) +
                                                               ((flags & 0x800u) != 0));
  if (std::uint64_t{count} * record_size > cursor.Remaining())
    throw EMp4Error("box 'trun' holds fewer samples than its count");
  if (count != 0) sums.in_fragments = true;
  if (!own_durations) sums.durations += static_cast<TWide>(defaults.duration) * count;
  if (!own_sizes) AddSampleSize(sums, defaults.size, count, file_size);
  if (record_size == 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (own_durations) sums.durations += cursor.U32();
    if (own_sizes) AddSampleSize(sums, cursor.U32(), 1, file_size);
    if (flags & 0x400u) cursor.Skip(4);
    if (flags & 0x800u) cursor.Skip(4);
  }
}

// Every `traf` of the fragment that belongs to the track, with every `trun` in it.
void AddFragment(TSampleSums& sums, const TBox& moof, const TFragmentTrack& track) {
  TChildWalk trafs(moof);
  while (const auto traf = trafs.NextOfType(FourCC("traf"))) {
    const auto tfhd = FindChild(*traf, FourCC("tfhd"));
    if (!tfhd) continue;
    TByteCursor cursor(tfhd->body, tfhd->type);
    const std::uint32_t flags = ReadFullBoxHeader(cursor).flags;
    if (cursor.U32() != track.track_id) continue;
    TSampleDefaults defaults = track.defaults;
    if (flags & 0x01u) cursor.Skip(8);
    if (flags & 0x02u) cursor.Skip(4);
    if (flags & 0x08u) defaults.duration = cursor.U32();
    if (flags & 0x10u) defaults.size = cursor.U32();
    TChildWalk runs(*traf);
    while (const auto trun = runs.NextOfType(FourCC("trun"))) AddTrackRun(sums, *trun, defaults, track.file_size);
  }
}

// The movie box, read whole, and its audio track.
class TMovie {
 public:
  TMovie(TFileWindow& window, const TTopLevelBox& box) : bytes_(window.Copy(box.body_offset, box.body_size)) {
    moov_.type = FourCC("moov");
    moov_.body = {bytes_.data(), bytes_.size()};
    const auto track = FindAudioTrack(moov_);
    if (!track) throw EMp4Error("no audio track");
    track_ = *track;
    const auto mdhd = FindChild(track_.mdia, FourCC("mdhd"));
    if (!mdhd) throw EMp4Error("the audio track has no media header");
    media_ = ReadTimeHeader(*mdhd);
    if (media_.timescale == 0) throw EMp4Error("the audio track's timescale is 0");
    mvex_ = FindChild(moov_, FourCC("mvex"));
  }
  TMovie(const TMovie&) = delete;
  TMovie& operator=(const TMovie&) = delete;

  const TBox& Moov() const { return moov_; }
  const TAudioTrack& Track() const { return track_; }
  const TTimeHeader& Media() const { return media_; }
  const std::optional<TBox>& Mvex() const { return mvex_; }

  // The track's identity and defaults for its fragments, read at the first fragment.
  const TFragmentTrack& FragmentTrack(std::int64_t file_size) {
    if (!fragment_track_) {
      TFragmentTrack track;
      track.track_id = ReadTrackId(track_.trak);
      track.defaults = ReadTrackExtends(mvex_, track.track_id);
      track.file_size = file_size;
      fragment_track_ = track;
    }
    return *fragment_track_;
  }

 private:
  TByteBuffer bytes_;
  TBox moov_;
  TAudioTrack track_;
  TTimeHeader media_;
  std::optional<TBox> mvex_;
  std::optional<TFragmentTrack> fragment_track_;
};

void AddTopLevelFragment(TSampleSums& sums, TFileWindow& window, const TTopLevelBox& box, TMovie& movie) {
  if (box.body_size > kMaxFragmentSize) throw EMp4Error("fragment box too large");
  const TFragmentTrack& track = movie.FragmentTrack(window.FileSize());
  TBox moof;
  moof.type = box.type;
  if (box.body_size <= kWindowSize) {
    moof.body = window.Bytes(box.body_offset, box.body_size);
    AddFragment(sums, moof, track);
    return;
  }
  const TByteBuffer bytes = window.Copy(box.body_offset, box.body_size);
  moof.body = {bytes.data(), bytes.size()};
  AddFragment(sums, moof, track);
}

// The duration as a count of timescale units: from `mvex/mehd` when it gives
// one; else, when the movie's sample table holds no sample but the fragments
// do, the fragments' alone (the media header may already count them: a
// streaming download's does); else the media header's plus the fragments'.
// OFFSET  SIZE (v0/v1)  CONTENT (mehd)
// 0       4             version, flags
// 4       4/8           fragment duration, in the movie's timescale
struct TDuration {
  TWide units = 0;
  std::uint64_t timescale = 1;
};

TDuration DurationOf(TMovie& movie, const TSampleSums& sums, std::uint32_t movie_samples) {
  if (movie.Mvex()) {
    if (const auto mehd = FindChild(*movie.Mvex(), FourCC("mehd"))) {
      TByteCursor cursor(mehd->body, mehd->type);
      const std::uint8_t version = ReadFullBoxHeader(cursor).version;
      const std::uint64_t fragment_duration = ReadVersionedField(cursor, version);
      if (fragment_duration != 0) {
        const auto mvhd = FindChild(movie.Moov(), FourCC("mvhd"));
        if (!mvhd) throw EMp4Error("no movie header");
        const std::uint32_t timescale = ReadTimeHeader(*mvhd).timescale;
        if (timescale == 0) throw EMp4Error("the movie's timescale is 0");
        return {fragment_duration, timescale};
      }
    }
  }
  if (movie_samples == 0 && sums.in_fragments) return {sums.durations, movie.Media().timescale};
  return {movie.Media().duration + sums.durations, movie.Media().timescale};
}

}  // namespace

TMp4TrackInfo ReadMp4TrackInfo(platform::TFileStream& file, platform::TCodePage code_page) {
  TFileWindow window(file);
  const std::int64_t file_size = window.FileSize();
  std::optional<TMovie> movie;
  std::int64_t movie_offset = 0;
  std::optional<std::int64_t> first_early_fragment;
  TSampleSums sums;

  // The top level, to the end of the file or to a box that runs past it.
  std::int64_t offset = 0;
  while (offset < file_size) {
    const auto box = ReadTopLevelHeader(window, offset, !movie);
    if (!box) break;
    if (box->type == FourCC("moov") && !movie) {
      movie.emplace(window, *box);
      movie_offset = offset;
    } else if (box->type == FourCC("moof")) {
      if (movie)
        AddTopLevelFragment(sums, window, *box, *movie);
      else if (!first_early_fragment)
        first_early_fragment = offset;
    }
    offset = box->end;
  }
  if (!movie) throw EMp4Error("no movie box");
  // Fragments before the movie (out of order, but they count): walked again.
  for (offset = first_early_fragment.value_or(movie_offset); offset < movie_offset;) {
    const auto box = ReadTopLevelHeader(window, offset, false);
    if (!box) break;
    if (box->type == FourCC("moof")) AddTopLevelFragment(sums, window, *box, *movie);
    offset = box->end;
  }

  TMp4TrackInfo info;
  std::uint32_t sample_rate = movie->Media().timescale;
  std::uint32_t movie_samples = 0;
  const auto minf = FindChild(movie->Track().mdia, FourCC("minf"));
  const auto stbl = minf ? FindChild(*minf, FourCC("stbl")) : std::nullopt;
  if (stbl) {
    movie_samples = AddSampleTable(sums, *stbl, file_size);
    if (const auto stsd = FindChild(*stbl, FourCC("stsd"))) sample_rate = SampleRateOfDescription(*stsd, sample_rate);
  }
  info.SampleRate = sample_rate;

  const TDuration duration = DurationOf(*movie, sums, movie_samples);
  if (duration.units != 0) {
    info.LengthSeconds = ClampToInt32(RoundedQuotient(duration.units, duration.timescale));
    if (!sums.sizes_corrupt) {
      // Bounds far beyond any real file keep the products inside 128 bits.
      const TWide bytes = std::min(sums.bytes, TWide{1} << 84);
      const TWide units = std::min(duration.units, TWide{1} << 100);
      info.Bitrate = ClampToInt32(RoundedQuotient(bytes * 8 * duration.timescale, units * 1000));
    }
  }
  info.Texts = ReadItemTexts(movie->Moov(), code_page);
  return info;
}

}  // namespace mp4
