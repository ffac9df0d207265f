// CPU spent on the bytes of binary frames and on pictures:
// - reading a tag whose frames are mostly binary data (a 100 KB picture, or
//   64 private frames of 16 KB), from memory through the controller;
// - activating the tag facade on a file whose tag holds a 100 KB bitmap cover,
//   with and without asking for the cover.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "id3/controller.h"
#include "id3/frames.h"
#include "id3/tag_facade.h"
#include "id3/tag_stream.h"
#include "platform/stream.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using support::Bytes;

void PutLe(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 24-bit bitmap of width × height pixels:
//   OFFSET  SIZE  CONTENT
//   0       2     "BM"
//   2       4     file size
//   10      4     offset of the pixels, 54
//   14      4     info header size, 40
//   18      4     width
//   22      4     height
//   26      2     planes, 1
//   28      2     bits per pixel, 24
//   54      ...   rows of pixels, each padded to 4 bytes
Bytes Bitmap(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  Bytes bytes(54 + std::size_t{row} * height, 0x5A);
  std::fill(bytes.begin(), bytes.begin() + 54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutLe(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
  PutLe(bytes, 10, 54, 4);
  PutLe(bytes, 14, 40, 4);
  PutLe(bytes, 18, width, 4);
  PutLe(bytes, 22, height, 4);
  PutLe(bytes, 26, 1, 2);
  PutLe(bytes, 28, 24, 2);
  return bytes;
}

// An APIC body: encoding 0, MIME type, picture type 3 (front cover), description, data.
Bytes PictureBody(const std::string& mime, const Bytes& data) {
  return support::Concat({Bytes{0}, support::Raw(mime), Bytes{0, 3}, support::Raw("Cover"), Bytes{0}, data});
}

Bytes Frame(const std::string& id, const Bytes& body) {
  support::FrameSpec frame;
  frame.id = id;
  frame.body = body;
  return support::BuildFrame(3, frame);
}

Bytes TitleFrame() { return support::TextFrame(3, "TIT2", support::TextEncoding::Latin1, u"Song"); }

Bytes Tag(const Bytes& frames) {
  support::TagSpec tag;
  tag.major_version = 3;
  tag.frames = frames;
  tag.padding = 256;
  return support::BuildTag(tag);
}

constexpr std::uint32_t kCoverSide = 184;  // 184 × 184 × 3 bytes: about 100 KB

// Reads the tag from memory through the controller, as a file's tag is read.
void ReadTag(benchmark::State& state, const Bytes& tag) {
  platform::TMemoryStream source;
  source.Write(tag.data(), static_cast<std::int64_t>(tag.size()));
  id3::TID3Controller controller;
  for (auto _ : state) {
    source.SetPosition(0);
    controller.ReadTagFrom(source);
    benchmark::DoNotOptimize(controller.Frames().Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tag.size()));
}

void BM_ReadTagWithJpegCover(benchmark::State& state) {
  Bytes jpeg(100000, 0x5A);
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  ReadTag(state, Tag(support::Concat({TitleFrame(), Frame("APIC", PictureBody("image/jpeg", jpeg))})));
}
BENCHMARK(BM_ReadTagWithJpegCover)->Unit(benchmark::kMicrosecond);

void BM_ReadTagOfPrivateFrames(benchmark::State& state) {
  Bytes frames = TitleFrame();
  for (int i = 0; i < 64; ++i) support::Append(frames, Frame("PRIV", Bytes(16384, static_cast<std::uint8_t>(i))));
  ReadTag(state, Tag(frames));
}
BENCHMARK(BM_ReadTagOfPrivateFrames)->Unit(benchmark::kMicrosecond);

// A file with a tag holding a title and a 100 KB bitmap cover, then audio.
struct CoverFile {
  support::TempFolder folder;
  std::string path = folder / "cover.mp3";
  CoverFile() {
    Bytes file = Tag(support::Concat(
        {TitleFrame(), Frame("APIC", PictureBody("image/bmp", Bitmap(kCoverSide, kCoverSide)))}));
    support::Append(file, support::BuildFrames(support::MpegHeaderFields{}, 20));
    support::WriteFile(path, file);
  }
};

const std::string& CoverPath() {
  static CoverFile file;
  return file.path;
}

// What the program does for each file: activate, read the title, deactivate.
void BM_ActivateFileWithBitmapCover(benchmark::State& state) {
  id3::TID3v2 tag;
  tag.SetFileName(CoverPath());
  for (auto _ : state) {
    tag.Activate();
    benchmark::DoNotOptimize(tag.Texts().Title());
    tag.Deactivate();
  }
}
BENCHMARK(BM_ActivateFileWithBitmapCover)->Unit(benchmark::kMicrosecond);

// The same, asking for the cover as well.
void BM_ActivateFileAndAskForTheCover(benchmark::State& state) {
  id3::TID3v2 tag;
  tag.SetFileName(CoverPath());
  for (auto _ : state) {
    tag.Activate();
    const id3::TPicture& cover = tag.Images().Pictures().Picture(id3::TID3PictureType::ptCoverFront);
    if (cover.Width() != static_cast<std::int32_t>(kCoverSide)) state.SkipWithError("cover not decoded");
    benchmark::DoNotOptimize(cover.Data().data());
    tag.Deactivate();
  }
}
BENCHMARK(BM_ActivateFileAndAskForTheCover)->Unit(benchmark::kMicrosecond);

}  // namespace
