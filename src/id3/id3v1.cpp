#include "id3/id3v1.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace id3 {

namespace {

constexpr std::int64_t kTrailerSize = 128;
using TTrailer = std::array<std::uint8_t, kTrailerSize>;

// The ID3v1 genres, by number.
constexpr const char* kGenreNames[] = {
    "Blues",         "Classic Rock",     "Country",          "Dance",           "Disco",
    "Funk",          "Grunge",           "Hip-Hop",          "Jazz",            "Metal",
    "New Age",       "Oldies",           "Other",            "Pop",             "R&B",
    "Rap",           "Reggae",           "Rock",             "Techno",          "Industrial",
    "Alternative",   "Ska",              "Death Metal",      "Pranks",          "Soundtrack",
    "Euro-Techno",   "Ambient",          "Trip-Hop",         "Vocal",           "Jazz+Funk",
    "Fusion",        "Trance",           "Classical",        "Instrumental",    "Acid",
    "House",         "Game",             "Sound Clip",       "Gospel",          "Noise",
    "AlternRock",    "Bass",             "Soul",             "Punk",            "Space",
    "Meditative",    "Instrumental Pop", "Instrumental Rock", "Ethnic",         "Gothic",
    "Darkwave",      "Techno-Industrial", "Electronic",      "Pop-Folk",        "Eurodance",
    "Dream",         "Southern Rock",    "Comedy",           "Cult",            "Gangsta",
    "Top 40",        "Christian Rap",    "Pop/Funk",         "Jungle",          "Native American",
    "Cabaret",       "New Wave",         "Psychadelic",      "Rave",            "Showtunes",
    "Trailer",       "Lo-Fi",            "Tribal",           "Acid Punk",       "Acid Jazz",
    "Polka",         "Retro",            "Musical",          "Rock & Roll",     "Hard Rock",
};
static_assert(std::size(kGenreNames) == 80);

bool EqualIgnoringAsciiCase(const std::string& a, const char* b) {
  const std::size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsWithTag(const std::uint8_t* bytes) { return std::memcmp(bytes, "TAG", 3) == 0; }

// Reads the last 128 bytes of the file into `trailer`. True when the file has
// them and they begin with "TAG". A read that fails is an error of the card,
// not a file without a trailer: it is raised.
bool ReadTrailer(platform::TStream& stream, TTrailer& trailer) {
  const std::int64_t size = stream.Size();
  if (size < kTrailerSize) return false;
  stream.SetPosition(size - kTrailerSize);
  return stream.Read(trailer.data(), kTrailerSize) == kTrailerSize && StartsWithTag(trailer.data());
}

// Whether the three bytes 128 bytes before the end of the file are "TAG".
bool HasTrailer(platform::TStream& stream) {
  const std::int64_t size = stream.Size();
  if (size < kTrailerSize) return false;
  std::uint8_t tag[3];
  stream.SetPosition(size - kTrailerSize);
  return stream.Read(tag, 3) == 3 && StartsWithTag(tag);
}

// Runs `read` on the shared stream when there is one, else on the file opened
// by name (closed again on every way out). A file that cannot be opened by
// name gives false; a read that fails is raised.
template <typename Read>
bool WithFile(const std::shared_ptr<platform::TFileStream>& shared, const std::string& path, Read read) {
  if (shared) return read(*shared);
  std::optional<platform::TFileStream> stream;
  try {
    stream.emplace(path);
  } catch (const platform::EFOpenError&) {
    return false;
  }
  return read(*stream);
}

// A text slot: its bytes up to the first zero byte, or all of them, without
// the spaces (0x20) that writers pad a slot with; a slot of spaces is empty.
std::string SlotText(const TTrailer& trailer, std::size_t offset, std::size_t size) {
  const auto begin = trailer.begin() + static_cast<std::ptrdiff_t>(offset);
  auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
  while (end != begin && *(end - 1) == ' ') --end;
  return std::string(begin, end);
}

}  // namespace

TID3v1::TID3v1(platform::TComponent* owner) : platform::TComponent(owner) {}

TID3v1::~TID3v1() = default;

void TID3v1::SetFileName(const std::string& fileName) {
  if (fileName == FFileName) return;
  const bool wasActive = FActive;
  SetActive(false);
  FTagAnswerStale = true;
  FFileName = fileName;
  FFileStream.reset();
  if (wasActive) SetActive(true);
}

void TID3v1::SetFileStream(std::shared_ptr<platform::TFileStream> file) {
  if (file->Path() == FFileName) {
    FFileStream = std::move(file);
    return;
  }
  const bool wasActive = FActive;
  SetActive(false);
  FTagAnswerStale = true;
  FFileName = file->Path();
  FFileStream = std::move(file);
  if (wasActive) SetActive(true);
}

void TID3v1::SetActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  if (active) {
    ReadTag();
  } else {
    ClearTag();
  }
}

bool TID3v1::HasTag() {
  if (FTagAnswerStale) {
    FTagAnswerStale = false;
    FTagFound = WithFile(FFileStream, FFileName, [](platform::TStream& stream) { return HasTrailer(stream); });
  }
  return FTagFound;
}

// The trailer, the last 128 bytes of the file:
//   OFFSET  SIZE  CONTENT
//   0       3     "TAG"
//   3       30    song name
//   33      30    artist
//   63      30    album
//   93      4     year
//   97      30    comment; in ID3v1.1 only 28 bytes, with:
//   125     1       0
//   126     1       album track
//   127     1     genre
// A text is the bytes of its slot up to the first zero byte less its trailing
// spaces, with no character set conversion.
void TID3v1::ReadTag() {
  CheckActive();
  TTrailer trailer{};
  FTagFound = WithFile(FFileStream, FFileName,
                       [&trailer](platform::TStream& stream) { return ReadTrailer(stream, trailer); });
  FTagAnswerStale = false;
  if (!FTagFound) {
    ClearTag();
    return;
  }
  FSongName = SlotText(trailer, 3, 30);
  FArtist = SlotText(trailer, 33, 30);
  FAlbum = SlotText(trailer, 63, 30);
  FYear = SlotText(trailer, 93, 4);
  FComment = SlotText(trailer, 97, 30);
  FGenre = trailer[127];
  FAlbumTrack = trailer[125] == 0 ? trailer[126] : 0;
}

void TID3v1::ClearTag() {
  FSongName.clear();
  FArtist.clear();
  FAlbum.clear();
  FYear.clear();
  FComment.clear();
  FGenre = kNoGenre;
}

void TID3v1::CheckActive() const {
  if (!FActive) throw platform::Exception("Not active");
}

std::string TID3v1::GenreAsString() const {
  return FGenre < std::size(kGenreNames) ? kGenreNames[FGenre] : "";
}

void TID3v1::SetGenreAsString(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kGenreNames); ++i) {
    if (EqualIgnoringAsciiCase(name, kGenreNames[i])) {
      FGenre = static_cast<std::uint8_t>(i);
      return;
    }
  }
  FGenre = kNoGenre;
}

}  // namespace id3
