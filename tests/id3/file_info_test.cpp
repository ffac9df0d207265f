#include "id3/file_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using id3::TID3FileInfo;
using Flag = id3::TID3FileInfoHeaderFlag;
using support::MpegHeaderFields;
using support::VbrHeaderFields;

constexpr std::int64_t kBlock = TID3FileInfo::kBlockSize;
// The end of a file read for its trailer: the 128-byte trailer and the 32-byte
// footer of an APEv2 tag that may stand before it, in one read.
constexpr std::int64_t kTailRead = 128 + 32;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Zeros(std::size_t count) { return Bytes(count, 0); }

// A memory stream that counts the bytes its reads deliver, and the bytes it
// hands out to be read in place (the search looks at them without moving them).
class CountingStream : public platform::TMemoryStream {
 public:
  explicit CountingStream(const Bytes& bytes) {
    if (!bytes.empty()) WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetPosition(0);
  }
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t got = TMemoryStream::Read(buffer, count);
    BytesRead += got;
    ++Reads;
    return got;
  }
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override {
    const std::span<const std::uint8_t> held = TMemoryStream::BytesInMemory(count);
    BytesRead += static_cast<std::int64_t>(held.size());
    ++Reads;
    return held;
  }
  std::int64_t BytesRead = 0;
  int Reads = 0;
};

TID3FileInfo Analyse(const Bytes& bytes, std::int64_t startOffset = 0,
                     id3::TSyncAcceptance acceptance = id3::TSyncAcceptance::AnyCandidate) {
  CountingStream stream(bytes);
  TID3FileInfo info;
  info.AnalyseStream(stream, startOffset, acceptance);
  return info;
}

// The decoding steps on their own, on the captured bytes of `frame`.
TID3FileInfo DecodeCaptured(const Bytes& frame) {
  TID3FileInfo info;
  info.ResetInfo();
  TID3FileInfo::TCapture capture{};
  std::copy_n(frame.begin(), std::min(frame.size(), capture.size()), capture.begin());
  info.DecodeFrameHeader(capture);
  info.ReadVbrHeader(capture);
  return info;
}

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo.
MpegHeaderFields Mpeg1Layer3At128() { return MpegHeaderFields{}; }

// MPEG-2 Layer III at 22050 Hz.
MpegHeaderFields Mpeg2Layer3(std::uint8_t bitrateIndex) {
  MpegHeaderFields fields;
  fields.VersionCode = 2;
  fields.BitrateIndex = bitrateIndex;
  return fields;
}

void ExpectEmptyExceptPosition(const TID3FileInfo& info) {
  EXPECT_EQ(info.AudioByteCount(), 0);
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_TRUE(info.HeaderFlags().Empty());
  EXPECT_EQ(info.ChannelModeCode(), 0);
  EXPECT_EQ(info.EmphasisCode(), 0);
  EXPECT_EQ(info.FileSize(), 0);
  EXPECT_EQ(info.FrameCount(), 0);
  EXPECT_EQ(info.AverageFrameSize(), 0);
  EXPECT_FALSE(info.HasTrailerTag());
  EXPECT_FALSE(info.HasVbrHeader());
  EXPECT_EQ(info.LayerCode(), 0);
  EXPECT_EQ(info.LengthSeconds(), 0);
  EXPECT_EQ(info.ModeExtensionCode(), 0);
  EXPECT_EQ(info.PaddingBytes(), 0);
  EXPECT_EQ(info.SampleRate(), 0);
  EXPECT_EQ(info.VersionCode(), 0);
}

// ---------------------------------------------------------------------------
// Whole analyses with known figures

TEST(FileInfoFigures, ConstantBitRateFileBehindATagWithTrailer) {
  const std::int64_t fileSize = 4000417;
  Bytes file = Zeros(417) + support::BuildFrames(Mpeg1Layer3At128(), 2);
  file.resize(fileSize - 128, 0);
  file = file + support::BuildId3v1Trailer({});
  ASSERT_EQ(static_cast<std::int64_t>(file.size()), fileSize);

  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 417);

  EXPECT_EQ(info.HeaderPosition(), 417);
  EXPECT_EQ(info.FileSize(), fileSize);
  EXPECT_TRUE(info.HasTrailerTag());
  EXPECT_FALSE(info.HasVbrHeader());
  EXPECT_EQ(info.AudioByteCount(), 3999872);
  EXPECT_EQ(info.LengthSeconds(), 250);  // 249.992
  EXPECT_EQ(info.Bitrate(), 128);
  EXPECT_EQ(info.SampleRate(), 44100);
  EXPECT_EQ(info.FrameCount(), 0);
  // One block for the search (the next frame's header confirms the first in
  // it) and the file's end for the trailer check, nothing more.
  EXPECT_EQ(stream.BytesRead, kBlock + kTailRead);
}

struct VbrFigures {
  const char* name;
  MpegHeaderFields header;
  VbrHeaderFields vbr;
  std::int32_t averageFrameSize;
  std::int32_t bitrate;
  std::int32_t lengthSeconds;
};

class FileInfoVbrFigures : public testing::TestWithParam<VbrFigures> {};

TEST_P(FileInfoVbrFigures, FiguresComeFromTheFrameAndByteCounts) {
  const VbrFigures& c = GetParam();
  // A trailer at the end must not be looked at: the byte count is known.
  const Bytes file = support::BuildFirstFrame(c.header, c.vbr) + Zeros(1000) + support::BuildId3v1Trailer({});
  const TID3FileInfo info = Analyse(file);

  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), static_cast<std::int32_t>(c.vbr.FrameCount));
  EXPECT_EQ(info.AudioByteCount(), static_cast<std::int64_t>(c.vbr.ByteCount));
  EXPECT_EQ(info.AverageFrameSize(), c.averageFrameSize);
  EXPECT_EQ(info.Bitrate(), c.bitrate);
  EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
  EXPECT_FALSE(info.HasTrailerTag());
  EXPECT_EQ(info.FileSize(), static_cast<std::int64_t>(file.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FileInfoVbrFigures,
    testing::Values(
        // 500 bytes a frame at 44100 Hz: 153.125 kbit/s, 261.22 s.
        VbrFigures{"XingMpeg1Layer3", Mpeg1Layer3At128(), {"Xing", 3, 10000, 5000000}, 500, 153, 261},
        // 208.98 bytes a frame at 22050 Hz, doubled for MPEG-2: 64.0001 kbit/s, 26.12 s.
        VbrFigures{"InfoMpeg2Layer3", Mpeg2Layer3(8), {"Info", 3, 1000, 208980}, 209, 64, 26},
        // Average frame sizes that fall on .5 go to the even neighbour.
        VbrFigures{"FrameSizeTieDown", Mpeg1Layer3At128(), {"Xing", 3, 1000, 500500}, 500, 153, 26},
        VbrFigures{"FrameSizeTieUp", Mpeg1Layer3At128(), {"Xing", 3, 1000, 501500}, 502, 154, 26}),
    [](const testing::TestParamInfo<VbrFigures>& info) { return std::string(info.param.name); });

struct TieCase {
  std::size_t streamSize;
  std::int32_t lengthSeconds;
};

class FileInfoLengthRounding : public testing::TestWithParam<TieCase> {};

TEST_P(FileInfoLengthRounding, LengthRoundsToNearestWithTiesToEven) {
  // MPEG-2 Layer III at 8 kbit/s: 1000 bytes a second; the stream starts with
  // the header and has no trailer, so all of it is audio.
  const TieCase& c = GetParam();
  Bytes file = support::BuildFirstFrame(Mpeg2Layer3(1));
  file.resize(c.streamSize, 0);
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.Bitrate(), 8);
  EXPECT_EQ(info.AudioByteCount(), static_cast<std::int64_t>(c.streamSize));
  EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
}

INSTANTIATE_TEST_SUITE_P(Ties, FileInfoLengthRounding,
                         testing::Values(TieCase{2500, 2}, TieCase{3500, 4}, TieCase{2499, 2}, TieCase{2501, 3},
                                         TieCase{1499, 1}, TieCase{1500, 2}),
                         [](const testing::TestParamInfo<TieCase>& info) {
                           return "StreamSize" + std::to_string(info.param.streamSize);
                         });

TEST(FileInfoRounding, HalfEvenForEveryRoundingModeAndSaturatedToInt32) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0.5, 0},          {1.5, 2},
      {2.5, 2},          {2.5000001, 3},
      {-0.5, 0},         {-1.5, -2},
      {-2.5, -2},        {249.992, 250},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {2147483647.4, std::numeric_limits<std::int32_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::min()},
      {std::nan(""), 0},
  };
  const int previousMode = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (const Case& c : cases) {
      volatile double value = c.value;
      EXPECT_EQ(id3::RoundHalfEvenToInt32(value), c.expected) << c.value << " in rounding mode " << mode;
    }
  }
  std::fesetround(previousMode);
}

// ---------------------------------------------------------------------------
// VBR header placement and flags

struct VbrOffsetCase {
  std::uint8_t versionCode;
  std::uint8_t channelMode;
  std::size_t offset;
};

class FileInfoVbrOffset : public testing::TestWithParam<VbrOffsetCase> {};

TEST_P(FileInfoVbrOffset, VbrHeaderIsFoundOnlyAtItsOffset) {
  const VbrOffsetCase& c = GetParam();
  MpegHeaderFields header;
  header.VersionCode = c.versionCode;
  header.ChannelMode = c.channelMode;
  header.BitrateIndex = 5;
  EXPECT_EQ(TID3FileInfo::VbrHeaderOffset(c.versionCode, c.channelMode), c.offset);
  EXPECT_EQ(support::VbrHeaderOffsetFor(c.versionCode, c.channelMode), c.offset);

  for (std::size_t at : {std::size_t{13}, std::size_t{21}, std::size_t{36}}) {
    Bytes frame = support::BuildFirstFrame(header, std::nullopt, 400);
    std::memcpy(frame.data() + at, "Info\0\0\0\x01\0\0\x01\x2c", 12);  // flags 1, 300 frames
    const TID3FileInfo info = Analyse(frame);
    EXPECT_EQ(info.HasVbrHeader(), at == c.offset) << "header placed at " << at;
    EXPECT_EQ(info.FrameCount(), at == c.offset ? 300 : 0) << "header placed at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersionAndChannelMode, FileInfoVbrOffset,
                         testing::Values(VbrOffsetCase{3, 0, 36}, VbrOffsetCase{3, 1, 36}, VbrOffsetCase{3, 2, 36},
                                         VbrOffsetCase{3, 3, 21}, VbrOffsetCase{2, 0, 21}, VbrOffsetCase{2, 1, 21},
                                         VbrOffsetCase{2, 2, 21}, VbrOffsetCase{2, 3, 13}, VbrOffsetCase{0, 0, 21},
                                         VbrOffsetCase{0, 1, 21}, VbrOffsetCase{0, 2, 21},
                                         VbrOffsetCase{0, 3, 13}),
                         [](const testing::TestParamInfo<VbrOffsetCase>& info) {
                           return "Version" + std::to_string(info.param.versionCode) + "Mode" +
                                  std::to_string(info.param.channelMode);
                         });

struct VbrFlagsCase {
  const char* name;
  VbrHeaderFields vbr;
  std::int32_t frameCount;
  std::int64_t audioByteCount;
  std::int32_t bitrate;
  std::int32_t lengthSeconds;
  bool hasTrailerTag;
};

class FileInfoVbrFlags : public testing::TestWithParam<VbrFlagsCase> {};

TEST_P(FileInfoVbrFlags, FlagsSayWhichCountsFollow) {
  // MPEG-1 Layer III 128 kbit/s; the stream is 16128 bytes with a trailer, so
  // the audio behind the header is 16000 bytes (1 s) when no byte count is given.
  const VbrFlagsCase& c = GetParam();
  Bytes file = support::BuildFirstFrame(Mpeg1Layer3At128(), c.vbr);
  file.resize(16000, 0);
  file = file + support::BuildId3v1Trailer({});
  const TID3FileInfo info = Analyse(file);
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), c.frameCount);
  EXPECT_EQ(info.AudioByteCount(), c.audioByteCount);
  EXPECT_EQ(info.Bitrate(), c.bitrate);
  EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
  EXPECT_EQ(info.HasTrailerTag(), c.hasTrailerTag);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FileInfoVbrFlags,
    testing::Values(
        // Byte count only: it sits right after the flags; the header's bit rate gives the length.
        VbrFlagsCase{"ByteCountWithoutFrameCount", {"Xing", 2, 0, 1600000}, 0, 1600000, 128, 100, false},
        // Frame count only: the audio byte count comes from the file size, less the
        // trailer; 400 bytes a frame give 122.5 kbit/s, rounded to the even 122.
        VbrFlagsCase{"FrameCountWithoutByteCount", {"Xing", 1, 40, 0}, 40, 16000, 122, 1, true},
        VbrFlagsCase{"NoCounts", {"Info", 0, 0, 0}, 0, 16000, 128, 1, true},
        // A byte count of 0 is as good as none.
        VbrFlagsCase{"ZeroByteCount", {"Xing", 3, 40, 0}, 40, 16000, 122, 1, true},
        // A frame count with its top bit set is negative and ignored.
        VbrFlagsCase{"NegativeFrameCount", {"Xing", 3, 0x80000000u, 32000}, INT32_MIN, 32000, 128, 2, false},
        // Only the two low flag bits matter.
        VbrFlagsCase{"OtherFlagBitsIgnored", {"Xing", 0xFFFFFFFCu | 2u, 0, 48000}, 0, 48000, 128, 3, false},
        // A byte count of 2 GB or more would be negative as a signed number: it
        // counts as none, and the audio is measured from the file.
        VbrFlagsCase{"ByteCountOfTwoGigabytesIsNone", {"Xing", 3, 40, 0x80000000u}, 40, 16000, 122, 1, true},
        VbrFlagsCase{"LargestByteCountIsNone", {"Xing", 2, 0, 0xFFFFFFFFu}, 0, 16000, 128, 1, true},
        // Just under 2 GB is taken: 2147483647 bytes at 128 kbit/s last 134217.7 s.
        VbrFlagsCase{"ByteCountJustUnderTwoGigabytes", {"Xing", 2, 0, 0x7FFFFFFFu}, 0, 0x7FFFFFFF, 128, 134218, false}),
    [](const testing::TestParamInfo<VbrFlagsCase>& info) { return std::string(info.param.name); });

TEST(FileInfoVbr, OtherTagTextIsNoVbrHeader) {
  VbrHeaderFields vbr{"XING", 3, 10, 5000};
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(Mpeg1Layer3At128(), vbr) + Zeros(3000));
  EXPECT_FALSE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 0);
  EXPECT_EQ(info.Bitrate(), 128);
}

// ---------------------------------------------------------------------------
// Header decoding

TEST(FileInfoHeader, DecodesEverySingleBitFieldAndCode) {
  MpegHeaderFields header;
  header.VersionCode = 2;
  header.LayerCode = 2;
  header.BitrateIndex = 14;
  header.SampleRateIndex = 1;
  header.Padding = true;
  header.ChannelMode = 1;
  header.ModeExtension = 2;
  header.CrcProtected = true;
  header.PrivateBit = true;
  header.CopyrightBit = true;
  header.OriginalBit = true;
  header.Emphasis = 3;
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(header) + Zeros(100));
  EXPECT_EQ(info.VersionCode(), 2);
  EXPECT_EQ(info.LayerCode(), 2);
  EXPECT_EQ(info.Bitrate(), 160);
  EXPECT_EQ(info.SampleRate(), 24000);
  EXPECT_EQ(info.PaddingBytes(), 1);
  EXPECT_EQ(info.ChannelModeCode(), 1);
  EXPECT_EQ(info.ModeExtensionCode(), 2);
  EXPECT_EQ(info.EmphasisCode(), 3);
  EXPECT_EQ(info.HeaderFlags(), (id3::TID3FileInfoHeaderFlags{Flag::CrcProtected, Flag::PrivateBit,
                                                               Flag::CopyrightBit, Flag::OriginalBit}));

  // The opposite bits: no CRC (bit set), nothing private, copyright or original.
  const TID3FileInfo plain = Analyse(support::BuildFirstFrame(Mpeg1Layer3At128()));
  EXPECT_TRUE(plain.HeaderFlags().Empty());
  EXPECT_EQ(plain.PaddingBytes(), 0);
}

TEST(FileInfoHeader, PaddingSlotIsFourBytesForLayerOneAndOneOtherwise) {
  for (std::uint8_t layer : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
    MpegHeaderFields header;
    header.LayerCode = layer;
    header.Padding = true;
    EXPECT_EQ(Analyse(support::BuildFirstFrame(header)).PaddingBytes(), layer == 3 ? 4 : 1) << int{layer};
  }
}

TEST(FileInfoHeader, BitRateTablesOfBothStandards) {
  // kbit/s for the indexes 1..14, by version and layer.
  struct Row {
    std::uint8_t version;
    std::uint8_t layer;
    std::int32_t kbps[14];
  };
  const Row mpeg1LayerI{3, 3, {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}};
  const Row mpeg1LayerII{3, 2, {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}};
  const Row mpeg1LayerIII{3, 1, {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  const std::int32_t lowLayerI[14] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
  const std::int32_t lowLayersIIAndIII[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  std::vector<Row> rows = {mpeg1LayerI, mpeg1LayerII, mpeg1LayerIII};
  for (std::uint8_t version : {std::uint8_t{2}, std::uint8_t{0}}) {
    Row layerI{version, 3, {}};
    std::copy(std::begin(lowLayerI), std::end(lowLayerI), layerI.kbps);
    rows.push_back(layerI);
    for (std::uint8_t layer : {std::uint8_t{2}, std::uint8_t{1}}) {
      Row other{version, layer, {}};
      std::copy(std::begin(lowLayersIIAndIII), std::end(lowLayersIIAndIII), other.kbps);
      rows.push_back(other);
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("version " + std::to_string(row.version) + " layer " + std::to_string(row.layer));
    EXPECT_EQ(TID3FileInfo::BitrateFor(row.version, row.layer, 0), -2);
    EXPECT_EQ(TID3FileInfo::BitrateFor(row.version, row.layer, 15), -1);
    for (std::uint8_t index = 1; index <= 14; ++index) {
      EXPECT_EQ(TID3FileInfo::BitrateFor(row.version, row.layer, index), row.kbps[index - 1]) << int{index};
    }
    // And through a decoded header.
    MpegHeaderFields header;
    header.VersionCode = row.version;
    header.LayerCode = row.layer;
    header.BitrateIndex = 13;
    EXPECT_EQ(Analyse(support::BuildFirstFrame(header)).Bitrate(), row.kbps[12]);
  }
}

TEST(FileInfoHeader, SampleRateTable) {
  const std::int32_t expected[4][4] = {
      {11025, 12000, 8000, -1}, {0, 0, 0, 0}, {22050, 24000, 16000, -1}, {44100, 48000, 32000, -1}};
  for (std::uint8_t version = 0; version < 4; ++version) {
    for (std::uint8_t index = 0; index < 4; ++index) {
      EXPECT_EQ(TID3FileInfo::SampleRateFor(version, index), expected[version][index])
          << "version " << int{version} << " index " << int{index};
    }
  }
}

TEST(FileInfoHeader, UnconfirmedFreeFormatGivesNoBitRateOrLength) {
  MpegHeaderFields header = Mpeg1Layer3At128();
  header.BitrateIndex = 0;
  header.ChannelMode = 3;
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(header) + Zeros(20000));
  EXPECT_EQ(TID3FileInfo::BitrateFor(3, 1, 0), -2);  // the table's mark for free format is never stored
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_EQ(info.SampleRate(), 44100);
  EXPECT_EQ(info.ChannelModeCode(), 3);  // decoding went on
  EXPECT_EQ(info.LengthSeconds(), 0);
  EXPECT_GT(info.AudioByteCount(), 0);
}

TEST(FileInfoHeader, ForbiddenBitRateStopsDecodingAfterTheSampleRate) {
  MpegHeaderFields header = Mpeg1Layer3At128();
  header.BitrateIndex = 15;
  header.SampleRateIndex = 2;
  header.Padding = true;
  header.ChannelMode = 3;
  header.OriginalBit = true;
  header.Emphasis = 1;
  header.PrivateBit = true;
  const Bytes frame = support::BuildFirstFrame(header);
  // No frame header: the analysis finds nothing.
  EXPECT_EQ(Analyse(frame + Zeros(20000)).HeaderPosition(), -1);

  const TID3FileInfo info = DecodeCaptured(frame);
  EXPECT_EQ(info.Bitrate(), -1);
  EXPECT_EQ(info.SampleRate(), 32000);
  EXPECT_EQ(info.HeaderFlags(), (id3::TID3FileInfoHeaderFlags{Flag::PrivateBit}));
  EXPECT_EQ(info.ChannelModeCode(), 0);
  EXPECT_EQ(info.EmphasisCode(), 0);
  EXPECT_EQ(info.PaddingBytes(), 0);
}

TEST(FileInfoHeader, ReservedSampleRateIndexDecodesAsMinusOne) {
  MpegHeaderFields header = Mpeg1Layer3At128();
  header.SampleRateIndex = 3;
  Bytes file = support::BuildFirstFrame(header);
  file.resize(32000, 0);
  EXPECT_EQ(Analyse(file).HeaderPosition(), -1);

  const TID3FileInfo info = DecodeCaptured(file);
  EXPECT_EQ(info.SampleRate(), -1);
  EXPECT_EQ(info.Bitrate(), 128);
}

struct ReservedCase {
  const char* name;
  std::uint8_t versionCode;
  std::uint8_t layerCode;
  std::uint8_t sampleRateIndex;
  std::size_t vbrOffset;  // where the VBR header is looked for
  std::int32_t sampleRate;
};

class FileInfoReservedCodes : public testing::TestWithParam<ReservedCase> {};

// Such a header is no frame header: the search passes it by and, with nothing
// after it, finds no frame. Decoded on its own, without a usable sample rate a
// frame count cannot give a bit rate or length: both are reported as 0, while
// the counts and the average frame size stay.
TEST_P(FileInfoReservedCodes, VbrFrameCountWithoutSampleRateGivesNoBitRateOrLength) {
  const ReservedCase& c = GetParam();
  MpegHeaderFields header;
  header.VersionCode = c.versionCode;
  header.LayerCode = c.layerCode;
  header.SampleRateIndex = c.sampleRateIndex;
  header.CrcProtected = true;
  Bytes frame = support::BuildFirstFrame(header, std::nullopt, 400);
  // 1000 frames of 500 bytes; with a sample rate of -1 the length would come
  // out negative.
  std::memcpy(frame.data() + c.vbrOffset, "Xing\0\0\0\x03\0\0\x03\xe8\0\x07\xa1\x20", 16);
  const TID3FileInfo analysed = Analyse(frame);
  EXPECT_EQ(analysed.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(analysed);

  TID3FileInfo info = DecodeCaptured(frame);
  info.ComputeFigures();
  EXPECT_EQ(info.VersionCode(), c.versionCode);
  EXPECT_EQ(info.LayerCode(), c.layerCode);
  EXPECT_TRUE(info.HeaderFlags().Contains(Flag::CrcProtected));
  EXPECT_EQ(info.SampleRate(), c.sampleRate);
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 1000);
  EXPECT_EQ(info.AudioByteCount(), 500000);
  EXPECT_EQ(info.AverageFrameSize(), 500);
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_EQ(info.LengthSeconds(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, FileInfoReservedCodes,
                         testing::Values(ReservedCase{"ReservedLayer", 3, 0, 0, 36, 0},
                                         ReservedCase{"ReservedVersion", 1, 1, 0, 21, 0},
                                         ReservedCase{"ReservedVersionAndLayer", 1, 0, 0, 21, 0},
                                         ReservedCase{"ReservedLayerMpeg25", 0, 0, 0, 21, 0},
                                         ReservedCase{"ReservedSampleRate", 3, 3, 3, 36, -1}),
                         [](const testing::TestParamInfo<ReservedCase>& info) { return std::string(info.param.name); });

TEST(FileInfoHeader, ReservedLayerIsNoFrameButDecodesWhatIsKnown) {
  // A byte 0xFF followed by 0xE0 in data that is not MPEG audio at all.
  const Bytes file = Bytes{'n', 'o', 't', 0xFF, 0xE0} + Zeros(300);
  const TID3FileInfo analysed = Analyse(file);
  EXPECT_EQ(analysed.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(analysed);

  const TID3FileInfo info = DecodeCaptured(Bytes(file.begin() + 3, file.end()));
  EXPECT_EQ(info.LayerCode(), 0);
  EXPECT_EQ(info.VersionCode(), 0);
  EXPECT_TRUE(info.HeaderFlags().Contains(Flag::CrcProtected));
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_EQ(info.SampleRate(), 0);
}

// A stream of `size` bytes, all zero but for `head` at its start; nothing is stored.
class SyntheticStream : public platform::TStream {
 public:
  SyntheticStream(Bytes head, std::int64_t size) : head_(std::move(head)), size_(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t at = position_ + i;
      out[i] = at < static_cast<std::int64_t>(head_.size()) ? head_[static_cast<std::size_t>(at)] : 0;
    }
    position_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override {
    if (origin == platform::TSeekOrigin::soBeginning) position_ = offset;
    if (origin == platform::TSeekOrigin::soCurrent) position_ += offset;
    if (origin == platform::TSeekOrigin::soEnd) position_ = size_ + offset;
    return position_;
  }
  std::int64_t Size() override { return size_; }

 private:
  Bytes head_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

struct HugeCase {
  const char* name;
  MpegHeaderFields header;
  std::optional<VbrHeaderFields> vbr;
  std::int64_t size;
  std::int32_t averageFrameSize;
  std::int32_t bitrate;
  std::int32_t lengthSeconds;
};

MpegHeaderFields Mpeg1Layer1At48000() {
  MpegHeaderFields fields;
  fields.LayerCode = 3;
  fields.SampleRateIndex = 1;
  return fields;
}

class FileInfoHugeStreams : public testing::TestWithParam<HugeCase> {};

// Sizes past 32 bits keep their 64-bit byte count; figures too large for 32
// bits saturate instead of overflowing.
TEST_P(FileInfoHugeStreams, FiguresOfStreamsPastFourGigabytes) {
  const HugeCase& c = GetParam();
  // The first frame and the header of the next one, which confirms it.
  SyntheticStream stream(support::BuildFirstFrame(c.header, c.vbr, support::MpegFrameSize(c.header)) +
                             support::BuildMpegHeader(c.header),
                         c.size);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.FileSize(), c.size);
  EXPECT_EQ(info.AudioByteCount(), c.size);
  EXPECT_EQ(info.AverageFrameSize(), c.averageFrameSize);
  EXPECT_EQ(info.Bitrate(), c.bitrate);
  EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
}

constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileInfoHugeStreams,
    testing::Values(
        // 5e9 bytes at 128 kbit/s: 312500 s.
        HugeCase{"ConstantBitRate", Mpeg1Layer3At128(), std::nullopt, 5'000'000'000, 0, 128, 312500},
        // 3e12 bytes at 8 kbit/s would last 3e9 s.
        HugeCase{"LengthSaturates", Mpeg2Layer3(1), std::nullopt, 3'000'000'000'000, 0, 8, kMaxInt32},
        // One frame of 5e9 bytes: Layer I at 48000 Hz makes the bit rate 5e9 kbit/s.
        HugeCase{"FrameSizeAndBitRateSaturate", Mpeg1Layer1At48000(), VbrHeaderFields{"Xing", 1, 1, 0},
                 5'000'000'000, kMaxInt32, kMaxInt32, 0}),
    [](const testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The sync search

struct SyncCase {
  const char* name;
  std::int64_t startOffset;
  std::int64_t headerPosition;  // where the 0xFF byte is put
};

class FileInfoSyncSearch : public testing::TestWithParam<SyncCase> {};

TEST_P(FileInfoSyncSearch, FindsTheSyncAndCapturesAllFiftyTwoBytes) {
  const SyncCase& c = GetParam();
  // The byte count sits in the last four of the first 52 captured bytes (36 +
  // 12); the next frame's header follows the 417 bytes of the first.
  const Bytes frame = support::BuildFirstFrame(Mpeg1Layer3At128(), VbrHeaderFields{"Xing", 3, 1234, 0x01020304});
  Bytes file = Zeros(static_cast<std::size_t>(c.headerPosition)) + frame + support::BuildMpegHeader(Mpeg1Layer3At128()) +
               Zeros(kBlock);
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, c.startOffset);
  EXPECT_EQ(info.HeaderPosition(), c.headerPosition);
  EXPECT_EQ(info.SampleRate(), 44100);
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 1234);
  EXPECT_EQ(info.AudioByteCount(), 0x01020304);
  // Blocks up to the one holding the next header, each byte read once.
  const std::int64_t blocks = (c.headerPosition + 417 + 4 - c.startOffset + kBlock - 1) / kBlock;
  EXPECT_LE(stream.BytesRead, blocks * kBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FileInfoSyncSearch,
    testing::Values(SyncCase{"AtStart", 0, 0}, SyncCase{"AtStartOffset", 417, 417},
                    // All 52 bytes in the block: taken from it.
                    SyncCase{"LastHeaderThatFitsTheBlock", 0, kBlock - 52},
                    // The header fits, the rest of the 52 bytes does not.
                    SyncCase{"CaptureCrossesTheBlockEnd", 0, kBlock - 51},
                    SyncCase{"SyncBytesAtTheBlockEnd", 0, kBlock - 2},
                    // 0xFF is the last byte of one block, the next byte the first of the next.
                    SyncCase{"SyncSplitAcrossBlocks", 0, kBlock - 1},
                    SyncCase{"SyncSplitAcrossBlocksAfterStartOffset", 100, 100 + kBlock - 1},
                    SyncCase{"SyncSplitAcrossThirdBlock", 7, 7 + 2 * kBlock - 1},
                    SyncCase{"FirstByteOfSecondBlock", 0, kBlock}),
    [](const testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

TEST(FileInfoSyncSearch, SyncNeedsTheThreeHighBitsRightAfterAnFF) {
  Bytes file = Zeros(6000);
  file[10] = 0xFF;
  file[11] = 0xDF;  // one high bit missing
  file[20] = 0xFF;
  file[21] = 0x00;
  file[22] = 0xE0;  // not right after the 0xFF
  file[kBlock - 2] = 0xFF;
  file[kBlock - 1] = 0x00;
  file[kBlock] = 0xF0;  // the flag of the previous block must be false here
  file[kBlock + 10] = 0xFE;
  file[kBlock + 11] = 0xFB;  // not 0xFF before it
  file[4000] = 0xFF;
  file[4001] = 0xFF;  // an 0xFF is itself a byte with the high bits set
  file[4002] = 0x90;  // Layer I, 288 kbit/s, 44100 Hz
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.HeaderPosition(), 4000);
  EXPECT_EQ(info.VersionCode(), 3);
  EXPECT_EQ(info.LayerCode(), 3);
}

TEST(FileInfoSyncSearch, SyncBeforeTheStartOffsetIsNotSeen) {
  // 0xFF just before the start offset, a high-bit byte right at it.
  Bytes file = support::BuildFirstFrame(Mpeg1Layer3At128()) + Zeros(500);
  file[200] = 0xFF;
  file[201] = 0xFB;
  EXPECT_EQ(Analyse(file, 201).HeaderPosition(), -1);
  EXPECT_EQ(Analyse(file, 200).HeaderPosition(), 200);
  EXPECT_EQ(Analyse(file, 1).HeaderPosition(), 200);
}

TEST(FileInfoSyncSearch, NegativeStartOffsetSearchesFromTheBeginning) {
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(Mpeg1Layer3At128()), -5);
  EXPECT_EQ(info.HeaderPosition(), 0);
  EXPECT_EQ(info.Bitrate(), 128);
}

TEST(FileInfoSyncSearch, StreamWithoutSyncIsReadOnceAndLeavesEverythingEmpty) {
  // Not a multiple of the block size, so the last block is short.
  CountingStream stream(Zeros(10 * kBlock + 123));
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(info);
  EXPECT_EQ(stream.BytesRead, 10 * kBlock + 123);
}

TEST(FileInfoSyncSearch, EmptyStreamAndStartOffsetPastTheEnd) {
  EXPECT_EQ(Analyse({}).HeaderPosition(), -1);
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(Mpeg1Layer3At128()), 1000);
  EXPECT_EQ(info.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(info);
}

struct TooCloseCase {
  std::size_t streamSize;
  std::int64_t headerPosition;  // expected
};

class FileInfoSyncNearTheEnd : public testing::TestWithParam<TooCloseCase> {};

TEST_P(FileInfoSyncNearTheEnd, SyncNeedsFiftyTwoBytes) {
  // The sync at 60, the stream ending 52 bytes or fewer after it.
  const TooCloseCase& c = GetParam();
  Bytes file = Zeros(60) + support::BuildFirstFrame(Mpeg1Layer3At128());
  file.resize(c.streamSize, 0);
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.HeaderPosition(), c.headerPosition);
  if (c.headerPosition < 0) {
    ExpectEmptyExceptPosition(info);
  } else {
    EXPECT_EQ(info.FileSize(), static_cast<std::int64_t>(c.streamSize));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileInfoSyncNearTheEnd,
                         testing::Values(TooCloseCase{112, 60}, TooCloseCase{111, -1}, TooCloseCase{62, -1}),
                         [](const testing::TestParamInfo<TooCloseCase>& info) {
                           return "StreamSize" + std::to_string(info.param.streamSize);
                         });

TEST(FileInfoSyncSearch, SyncNearTheEndOfALargeStreamAcrossBlocks) {
  // The search ends at the first sync even when its 52 bytes run out.
  Bytes file = Zeros(2 * kBlock + 30);
  file[2 * kBlock - 1] = 0xFF;
  file[2 * kBlock] = 0xFB;
  EXPECT_EQ(Analyse(file).HeaderPosition(), -1);
}

// The search gives up kMaxSearchDistance bytes after its start offset: a
// frame whose 0xFF lies there or later is not found, one a byte before is.
struct SearchBoundCase {
  const char* name;
  std::int64_t startOffset;
  std::int64_t distance;  // from the start offset to the frame's 0xFF
  bool found;
};

class FileInfoSearchBound : public testing::TestWithParam<SearchBoundCase> {};

TEST_P(FileInfoSearchBound, FramesBeyondTheBoundAreNotLookedFor) {
  const SearchBoundCase& c = GetParam();
  const std::int64_t position = c.startOffset + c.distance;
  Bytes file = Zeros(static_cast<std::size_t>(position)) + support::BuildFrames(Mpeg1Layer3At128(), 2);
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, c.startOffset);
  EXPECT_EQ(info.HeaderPosition(), c.found ? position : -1);
  EXPECT_EQ(info.Bitrate(), c.found ? 128 : 0);
  EXPECT_EQ(info.FileSize(), c.found ? static_cast<std::int64_t>(file.size()) : 0);
  // Bytes before the start offset are never read; after it, the bound and a few blocks.
  EXPECT_LE(stream.BytesRead, TID3FileInfo::kMaxSearchDistance + 3 * kBlock);
}

constexpr std::int64_t kBound = TID3FileInfo::kMaxSearchDistance;

INSTANTIATE_TEST_SUITE_P(
    Distances, FileInfoSearchBound,
    testing::Values(SearchBoundCase{"LastByteInside", 0, kBound - 1, true},
                    SearchBoundCase{"FirstByteOutside", 0, kBound, false},
                    // The bound counts from the start offset (the end of a tag), not from 0.
                    SearchBoundCase{"InsideBehindALargeTag", 3 * kBound, kBound - 1, true},
                    SearchBoundCase{"OutsideBehindALargeTag", 3 * kBound, kBound, false}),
    [](const testing::TestParamInfo<SearchBoundCase>& info) { return std::string(info.param.name); });

class CountingSyntheticStream : public SyntheticStream {
 public:
  using SyntheticStream::SyntheticStream;
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t got = SyntheticStream::Read(buffer, count);
    BytesRead += got;
    return got;
  }
  std::int64_t BytesRead = 0;
};

// A stream as large as a sparse 100 GB file is searched no farther than the bound.
TEST(FileInfoSearchBound, AHugeStreamWithoutFramesIsReadOnlyUpToTheBound) {
  CountingSyntheticStream stream({}, 100'000'000'000);
  TID3FileInfo info;
  info.AnalyseStream(stream, 10);
  EXPECT_EQ(info.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(info);
  EXPECT_GE(stream.BytesRead, TID3FileInfo::kMaxSearchDistance);
  EXPECT_LE(stream.BytesRead, TID3FileInfo::kMaxSearchDistance + 3 * kBlock);
}

// ---------------------------------------------------------------------------
// Which candidate is the first frame

// MPEG-1 Layer III, 64 kbit/s, 44100 Hz: frames of 208 bytes (208.98).
MpegHeaderFields Mpeg1Layer3At64() {
  MpegHeaderFields fields;
  fields.BitrateIndex = 5;
  return fields;
}

// A free-format frame: it passes for a frame header but has no frame length.
Bytes FreeFormatFrame() {
  MpegHeaderFields fields;
  fields.BitrateIndex = 0;
  return support::BuildFirstFrame(fields);
}

// Four bytes that look like a frame header with one field reserved.
Bytes HeaderWith(void (*change)(MpegHeaderFields&)) {
  MpegHeaderFields fields;
  change(fields);
  return support::BuildMpegHeader(fields);
}

// Bytes that are no MPEG audio: a small generator's output, with a few syncs
// that no frame follows.
Bytes Junk(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t at = 100; at + 4 < size; at += 700) {
    const Bytes sync = {0xFF, 0xF3, 0xD4, 0x00};  // MPEG-2 Layer III, 144 kbit/s, 24000 Hz
    std::copy(sync.begin(), sync.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

// A second ID3v2 tag whose UTF-16 title begins with the byte-order mark FF FE.
Bytes SecondTag() {
  support::TagSpec tag;
  tag.major_version = 3;
  tag.frames = support::TextFrame(3, "TIT2", support::TextEncoding::Utf16, u"Second tag");
  tag.padding = 20;
  return support::BuildTag(tag);
}

Bytes FirstTag() {
  support::TagSpec tag;
  tag.frames = support::TextFrame(3, "TIT2", support::TextEncoding::Latin1, u"First tag");
  return support::BuildTag(tag);
}

struct CandidateCase {
  const char* name;
  Bytes file;
  std::int64_t startOffset;
  std::int64_t headerPosition;
  std::int32_t bitrate;
  std::int32_t sampleRate;
};

class FileInfoCandidates : public testing::TestWithParam<CandidateCase> {};

TEST_P(FileInfoCandidates, TheFirstConfirmedFrameGivesTheFigures) {
  const CandidateCase& c = GetParam();
  const TID3FileInfo info = Analyse(c.file, c.startOffset);
  EXPECT_EQ(info.HeaderPosition(), c.headerPosition);
  EXPECT_EQ(info.Bitrate(), c.bitrate);
  EXPECT_EQ(info.SampleRate(), c.sampleRate);
  if (c.headerPosition >= 0) {
    EXPECT_EQ(info.FileSize(), static_cast<std::int64_t>(c.file.size()));
    const std::int64_t trailer = info.HasTrailerTag() ? 128 : 0;
    EXPECT_EQ(info.AudioByteCount(), static_cast<std::int64_t>(c.file.size()) - c.headerPosition - trailer);
  }
}

// 20 frames: longer than the longest frame, so a false sync before them has
// its next header inside the file (a candidate whose next header would lie
// past the end stands).
const Bytes kAudio64 = support::BuildFrames(Mpeg1Layer3At64(), 20);

INSTANTIATE_TEST_SUITE_P(
    Searches, FileInfoCandidates,
    testing::Values(
        // MPEG-2 Layer III at 24000 Hz and 144 kbit/s by its header, but no
        // frame follows it at 432 bytes.
        CandidateCase{"FalseSyncBeforeRealFrames", Zeros(5) + Bytes{0xFF, 0xF3, 0xD4, 0x00} + Zeros(291) + kAudio64,
                      0, 300, 64, 44100},
        CandidateCase{"JunkAcrossBlocksBeforeTheAudio", Junk(5000) + kAudio64, 0, 5000, 64, 44100},
        // The start offset is the end of the first tag; the second tag's
        // byte-order mark FF FE reads as a Layer I header.
        CandidateCase{"TwoTagsInARow", FirstTag() + SecondTag() + kAudio64,
                      static_cast<std::int64_t>(FirstTag().size()),
                      static_cast<std::int64_t>(FirstTag().size() + SecondTag().size()), 64, 44100},
        // The second frame's header is lost: the first frame stays unconfirmed
        // and the third, confirmed by the fourth, gives the figures.
        CandidateCase{"DamagedSecondFrame",
                      support::BuildFrames(Mpeg1Layer3At64(), 1) + Zeros(208) + support::BuildFrames(Mpeg1Layer3At64(), 2),
                      0, 416, 64, 44100},
        // An unconfirmed candidate stands when nothing better follows.
        CandidateCase{"UnconfirmedFrameFollowedByZeros", Zeros(10) + support::BuildFirstFrame(Mpeg1Layer3At64()) + Zeros(5000),
                      0, 10, 64, 44100},
        CandidateCase{"SingleFrame", support::BuildFrames(Mpeg1Layer3At64(), 1), 0, 0, 64, 44100},
        // Fewer than 4 bytes after the frame: too few for a next header.
        CandidateCase{"SingleFrameAndThreeBytes", support::BuildFrames(Mpeg1Layer3At64(), 1) + Bytes{0xFF, 0xFB, 0x50}, 0,
                      0, 64, 44100},
        CandidateCase{"SingleFrameWithTrailer", support::BuildFrames(Mpeg1Layer3At64(), 1) + support::BuildId3v1Trailer({}),
                      0, 0, 64, 44100},
        // A free-format frame that its header does not follow three times is
        // not confirmed: a later confirmed frame wins, and without one the
        // first free-format frame stands, with no bit rate.
        CandidateCase{"FreeFormatBeforeRealFrames", FreeFormatFrame() + Zeros(100) + kAudio64, 0, 152, 64, 44100},
        CandidateCase{"FreeFormatOnly", FreeFormatFrame() + FreeFormatFrame() + FreeFormatFrame() + Zeros(100), 0, 0, 0,
                      44100},
        // A candidate without its 52 bytes ends the search; the first
        // unconfirmed one stands.
        CandidateCase{"CandidateNearTheEndAfterAnUnconfirmedOne",
                      FreeFormatFrame() + Zeros(100) + support::BuildMpegHeader(Mpeg1Layer3At64()) + Zeros(47), 0, 0, 0,
                      44100},
        // Reserved or forbidden fields make no frame header, so the free-format
        // frame after them is the first candidate.
        CandidateCase{"ReservedVersion", HeaderWith([](MpegHeaderFields& f) { f.VersionCode = 1; }) + FreeFormatFrame(), 0,
                      4, 0, 44100},
        CandidateCase{"ReservedLayer", HeaderWith([](MpegHeaderFields& f) { f.LayerCode = 0; }) + FreeFormatFrame(), 0, 4,
                      0, 44100},
        CandidateCase{"ForbiddenBitRate", HeaderWith([](MpegHeaderFields& f) { f.BitrateIndex = 15; }) + FreeFormatFrame(),
                      0, 4, 0, 44100},
        CandidateCase{"ReservedSampleRate",
                      HeaderWith([](MpegHeaderFields& f) { f.SampleRateIndex = 3; }) + FreeFormatFrame(), 0, 4, 0,
                      44100},
        // FF FF FB: the first candidate (Layer I, bit-rate index 15) is
        // rejected and the search goes on at its second byte, the real 0xFF.
        CandidateCase{"RejectedCandidateWhoseSecondByteStartsTheFrame", Bytes{0xFF} + kAudio64, 0, 1, 64, 44100},
        CandidateCase{"OnlyReservedHeaders",
                      HeaderWith([](MpegHeaderFields& f) { f.LayerCode = 0; }) + Zeros(100) +
                          HeaderWith([](MpegHeaderFields& f) { f.BitrateIndex = 15; }) + Zeros(100),
                      0, -1, 0, 0}),
    [](const testing::TestParamInfo<CandidateCase>& info) { return std::string(info.param.name); });

// Behind bytes that may look like frames (a tag cut by the file's end), only a
// frame whose next header is there counts: no unconfirmed candidate stands,
// not even one whose next header would lie past the end of the stream.
struct AcceptanceCase {
  const char* name;
  Bytes file;
  std::int64_t anyCandidate;   // HeaderPosition when any candidate may stand
  std::int64_t confirmedOnly;  // HeaderPosition when only a confirmed one counts
};

class FileInfoConfirmedOnly : public testing::TestWithParam<AcceptanceCase> {};

TEST_P(FileInfoConfirmedOnly, OnlyAFrameFollowedByItsNextHeaderCounts) {
  const AcceptanceCase& c = GetParam();
  const TID3FileInfo any = Analyse(c.file);
  EXPECT_EQ(any.HeaderPosition(), c.anyCandidate);
  // The default is AnyCandidate.
  EXPECT_EQ(Analyse(c.file, 0, id3::TSyncAcceptance::AnyCandidate).HeaderPosition(), c.anyCandidate);

  const TID3FileInfo confirmed = Analyse(c.file, 0, id3::TSyncAcceptance::ConfirmedOnly);
  EXPECT_EQ(confirmed.HeaderPosition(), c.confirmedOnly);
  if (c.confirmedOnly < 0) {
    ExpectEmptyExceptPosition(confirmed);
  } else {
    EXPECT_EQ(confirmed.Bitrate(), 64);
    EXPECT_EQ(confirmed.SampleRate(), 44100);
    EXPECT_EQ(confirmed.FileSize(), static_cast<std::int64_t>(c.file.size()));
  }

  // FindFrameSync itself: the same position, and the captured bytes are the frame's.
  CountingStream stream(c.file);
  TID3FileInfo::TCapture capture{};
  std::size_t captured = 99;
  const std::int64_t found =
      TID3FileInfo::FindFrameSync(stream, 0, capture, captured, id3::TSyncAcceptance::ConfirmedOnly);
  EXPECT_EQ(found, c.confirmedOnly);
  if (found < 0) {
    EXPECT_EQ(captured, 0u);
  } else {
    ASSERT_GE(captured, TID3FileInfo::kMinimumCapture);
    EXPECT_TRUE(std::equal(capture.begin(), capture.begin() + static_cast<std::ptrdiff_t>(captured),
                           c.file.begin() + found));
  }
}

// A UTF-16 text whose byte-order mark FF FE reads as a Layer I header, as in
// the text of a tag that the file's end cuts.
Bytes Utf16TextBytes() {
  return Bytes{'T', 'I', 'T', '2', 0, 0, 0, 9, 0, 0, 1, 0xFF, 0xFE, 'a', 0, 'b', 0, 0, 0} + Zeros(60);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FileInfoConfirmedOnly,
    testing::Values(
        AcceptanceCase{"ConfirmedFramesAfterJunk", Junk(5000) + kAudio64, 5000, 5000},
        AcceptanceCase{"FalseSyncInTextBeforeRealFrames", Utf16TextBytes() + kAudio64, 79, 79},
        AcceptanceCase{"FalseSyncInTextAndNothingElse", Utf16TextBytes() + Zeros(3000), 11, -1},
        AcceptanceCase{"UnconfirmedFrameFollowedByZeros", Zeros(10) + support::BuildFirstFrame(Mpeg1Layer3At64()) +
                                                              Zeros(5000),
                       10, -1},
        // Its next header would lie past the end of the stream.
        AcceptanceCase{"SingleFrame", support::BuildFrames(Mpeg1Layer3At64(), 1), 0, -1},
        AcceptanceCase{"SingleFrameAndThreeBytes",
                       support::BuildFrames(Mpeg1Layer3At64(), 1) + Bytes{0xFF, 0xFB, 0x50}, 0, -1},
        AcceptanceCase{"SingleFrameWithTrailer",
                       support::BuildFrames(Mpeg1Layer3At64(), 1) + support::BuildId3v1Trailer({}), 0, -1},
        // The last frame of a stream has no next header: the one before it is taken.
        AcceptanceCase{"TwoFramesAtTheEnd", Zeros(7) + support::BuildFrames(Mpeg1Layer3At64(), 2), 7, 7},
        AcceptanceCase{"DamagedSecondFrame",
                       support::BuildFrames(Mpeg1Layer3At64(), 1) + Zeros(208) +
                           support::BuildFrames(Mpeg1Layer3At64(), 2),
                       416, 416}),
    [](const testing::TestParamInfo<AcceptanceCase>& info) { return std::string(info.param.name); });

// A counting stream that holds only its first `held` bytes in memory, as a
// file stream holds its head: the search looks at whole blocks of them in
// place and reads the rest.
class HeadHoldingStream : public CountingStream {
 public:
  HeadHoldingStream(const Bytes& bytes, std::int64_t held) : CountingStream(bytes), held_(held) {}
  std::span<const std::uint8_t> BytesInMemory(std::int64_t count) override {
    if (Pos() >= held_) return {};
    return CountingStream::BytesInMemory(std::min(count, held_ - Pos()));
  }

 private:
  std::int64_t held_;
};

TEST(FileInfoCandidates, FiguresAndBytesReadDoNotDependOnWhatTheStreamHoldsInMemory) {
  // First frames at and across the block boundaries, a false 0xFF before them,
  // and junk with no frame at all.
  std::vector<Bytes> files;
  for (const std::int64_t offset : {std::int64_t{0}, kBlock - 2, kBlock - 30, 2 * kBlock - 1, 3 * kBlock + 7}) {
    Bytes file = Zeros(static_cast<std::size_t>(offset)) + support::BuildFrames(Mpeg1Layer3At64(), 30);
    if (offset > 10) file[static_cast<std::size_t>(offset / 2)] = 0xFF;
    files.push_back(file);
  }
  files.push_back(Zeros(static_cast<std::size_t>(4 * kBlock + 123)));
  for (std::size_t f = 0; f < files.size(); ++f) {
    CountingStream whole(files[f]);
    TID3FileInfo expected;
    expected.AnalyseStream(whole, 0);
    for (const std::int64_t held : {std::int64_t{0}, std::int64_t{100}, kBlock, kBlock + 5, 2 * kBlock + 40,
                                    std::int64_t{1} << 30}) {
      SCOPED_TRACE("file " + std::to_string(f) + ", held " + std::to_string(held));
      HeadHoldingStream stream(files[f], held);
      TID3FileInfo info;
      info.AnalyseStream(stream, 0);
      EXPECT_EQ(info.HeaderPosition(), expected.HeaderPosition());
      EXPECT_EQ(info.Bitrate(), expected.Bitrate());
      EXPECT_EQ(info.SampleRate(), expected.SampleRate());
      EXPECT_EQ(info.FrameCount(), expected.FrameCount());
      EXPECT_EQ(info.LengthSeconds(), expected.LengthSeconds());
      // Each byte is delivered once, in place or read.
      EXPECT_EQ(stream.BytesRead, whole.BytesRead);
    }
  }
}

TEST(FileInfoCandidates, AStreamOfFramesIsSearchedOneBlockFarAndNoFurther) {
  // Ten seconds of frames: the first frame is confirmed inside the first block.
  Bytes file = Zeros(1000) + support::BuildFrames(Mpeg1Layer3At64(), 1000);
  CountingStream searched(file);
  TID3FileInfo::TCapture capture{};
  std::size_t captured = 0;
  EXPECT_EQ(TID3FileInfo::FindFrameSync(searched, 0, capture, captured), 1000);
  EXPECT_EQ(searched.Reads, 1);
  EXPECT_EQ(searched.BytesRead, kBlock);

  // Without a VBR header the analysis goes on: the blocks up to 8 KB after the
  // first frame (which ends at 1208), a request at half and at three quarters
  // of the audio, and the trailer check.
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.HeaderPosition(), 1000);
  EXPECT_EQ(info.Bitrate(), 64);
  EXPECT_EQ(stream.Reads, 6);
  EXPECT_EQ(stream.BytesRead, 3 * kBlock + 2 * TID3FileInfo::kSpotRequestSize + kTailRead);
}

TEST(FileInfoCandidates, ANextHeaderBeyondTheBlockIsReadWithTheNextBlock) {
  // The first header 100 bytes before the block's end, its next one in the
  // second block: each byte is read once.
  const std::size_t at = static_cast<std::size_t>(kBlock) - 100;
  Bytes file = Zeros(at) + support::BuildFrames(Mpeg1Layer3At64(), 3) + Zeros(3 * kBlock);
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.HeaderPosition(), static_cast<std::int64_t>(at));
  EXPECT_EQ(stream.BytesRead, 2 * kBlock + kTailRead);
}

struct FrameLengthCase {
  const char* name;
  MpegHeaderFields fields;
  std::int64_t length;
};

MpegHeaderFields Fields(std::uint8_t version, std::uint8_t layer, std::uint8_t bitrateIndex, std::uint8_t sampleRateIndex,
                        bool padding = false) {
  MpegHeaderFields fields;
  fields.VersionCode = version;
  fields.LayerCode = layer;
  fields.BitrateIndex = bitrateIndex;
  fields.SampleRateIndex = sampleRateIndex;
  fields.Padding = padding;
  return fields;
}

class FileInfoFrameLength : public testing::TestWithParam<FrameLengthCase> {};

TEST_P(FileInfoFrameLength, TheNextHeaderIsLookedForAtTheFrameLength) {
  const FrameLengthCase& c = GetParam();
  const Bytes header = support::BuildMpegHeader(c.fields);
  EXPECT_EQ(TID3FileInfo::FrameLength(header.data()), c.length);

  // A free-format frame first, which stands unless a later one is confirmed;
  // then a header of these fields at 100 with another one `distance` bytes
  // on, which itself has no next header (the stream goes on).
  auto fileWithNextAt = [&](std::int64_t distance) {
    Bytes file = FreeFormatFrame() + Zeros(48) + header;
    file.resize(file.size() + static_cast<std::size_t>(distance) - 4, 0);
    return file + header + Zeros(static_cast<std::size_t>(c.length) + 60);
  };
  EXPECT_EQ(Analyse(fileWithNextAt(c.length)).HeaderPosition(), 100);
  EXPECT_EQ(Analyse(fileWithNextAt(c.length - 1)).HeaderPosition(), 0);
  EXPECT_EQ(Analyse(fileWithNextAt(c.length + 1)).HeaderPosition(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FileInfoFrameLength,
    testing::Values(
        FrameLengthCase{"Mpeg1Layer3At128And44100", Fields(3, 1, 9, 0), 417},
        FrameLengthCase{"Mpeg1Layer3Padded", Fields(3, 1, 9, 0, true), 418},
        FrameLengthCase{"Mpeg1Layer2At384And32000", Fields(3, 2, 14, 2), 1728},
        // Layer I counts 4-byte slots: 4 × (⌊12 × 288000 ÷ 44100⌋ + padding).
        FrameLengthCase{"Mpeg1Layer1At288And44100", Fields(3, 3, 9, 0), 312},
        FrameLengthCase{"Mpeg1Layer1Padded", Fields(3, 3, 14, 2, true), 676},
        FrameLengthCase{"Mpeg2Layer1At256And22050", Fields(2, 3, 14, 0), 556},
        // Layer III of MPEG-2 and MPEG-2.5 holds half the samples: 72 × ...
        FrameLengthCase{"Mpeg2Layer3At64And22050", Fields(2, 1, 8, 0), 208},
        FrameLengthCase{"Mpeg2Layer3Padded", Fields(2, 1, 8, 0, true), 209},
        FrameLengthCase{"Mpeg25Layer3At160And8000", Fields(0, 1, 14, 2), 1440},
        // ... but Layer II of MPEG-2 does not: 144 × ...
        FrameLengthCase{"Mpeg2Layer2At160And24000", Fields(2, 2, 14, 1), 960},
        FrameLengthCase{"Mpeg25Layer2LongestFrame", Fields(0, 2, 14, 2, true), 2881}),
    [](const testing::TestParamInfo<FrameLengthCase>& info) { return std::string(info.param.name); });

TEST(FileInfoFrameLength, HeadersWithoutALength) {
  const Bytes freeFormat = support::BuildMpegHeader(Fields(3, 1, 0, 0));
  const Bytes forbidden = support::BuildMpegHeader(Fields(3, 1, 15, 0));
  const Bytes reservedLayer = support::BuildMpegHeader(Fields(3, 0, 9, 0));
  EXPECT_EQ(TID3FileInfo::FrameLength(freeFormat.data()), 0);
  EXPECT_EQ(TID3FileInfo::FrameLength(forbidden.data()), 0);
  EXPECT_EQ(TID3FileInfo::FrameLength(reservedLayer.data()), 0);
}

TEST(FileInfoCandidates, TheNextHeaderMustKeepVersionLayerAndSampleRate) {
  struct Case {
    const char* name;
    void (*change)(MpegHeaderFields&);
    bool confirms;
  };
  const Case cases[] = {
      {"Same", [](MpegHeaderFields&) {}, true},
      // Fields that may change from frame to frame.
      {"OtherBitRateAndPadding",
       [](MpegHeaderFields& f) {
         f.BitrateIndex = 3;
         f.Padding = true;
       },
       true},
      {"OtherChannelModeAndFlags",
       [](MpegHeaderFields& f) {
         f.ChannelMode = 3;
         f.CrcProtected = true;
         f.PrivateBit = true;
       },
       true},
      {"OtherVersion", [](MpegHeaderFields& f) { f.VersionCode = 2; }, false},
      {"OtherLayer", [](MpegHeaderFields& f) { f.LayerCode = 2; }, false},
      {"OtherSampleRate", [](MpegHeaderFields& f) { f.SampleRateIndex = 1; }, false},
  };
  for (const Case& c : cases) {
    MpegHeaderFields next = Mpeg1Layer3At64();
    c.change(next);
    const Bytes file = FreeFormatFrame() + Zeros(48) + support::BuildFirstFrame(Mpeg1Layer3At64(), std::nullopt, 208) +
                       support::BuildMpegHeader(next) + Zeros(3000);
    EXPECT_EQ(Analyse(file).HeaderPosition(), c.confirms ? 100 : 0) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Free format: no header gives the frame length; the headers that follow do

MpegHeaderFields FreeFormat(std::uint8_t version, std::uint8_t layer, std::uint8_t sampleRateIndex,
                            bool padding = false) {
  return Fields(version, layer, 0, sampleRateIndex, padding);
}

// `count` pairs of frames, one of `length` bytes and one padded, a slot longer.
Bytes PaddedPairs(const MpegHeaderFields& fields, std::size_t length, std::size_t slot, std::size_t count) {
  MpegHeaderFields padded = fields;
  padded.Padding = true;
  Bytes frames;
  for (std::size_t i = 0; i < count; ++i) {
    frames = frames + support::BuildFramesOfLength(fields, length, 1) +
             support::BuildFramesOfLength(padded, length + slot, 1);
  }
  return frames;
}

struct FreeFormatCase {
  const char* name;
  Bytes file;
  std::int64_t headerPosition;
  std::int32_t bitrate;
  std::int32_t lengthSeconds;
};

class FileInfoFreeFormat : public testing::TestWithParam<FreeFormatCase> {};

TEST_P(FileInfoFreeFormat, TheFrameLengthGivesTheBitRate) {
  const FreeFormatCase& c = GetParam();
  for (const auto acceptance : {id3::TSyncAcceptance::AnyCandidate, id3::TSyncAcceptance::ConfirmedOnly}) {
    const TID3FileInfo info = Analyse(c.file, 0, acceptance);
    EXPECT_EQ(info.HeaderPosition(), c.headerPosition);
    EXPECT_EQ(info.Bitrate(), c.bitrate);
    EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FileInfoFreeFormat,
    testing::Values(
        // 1306-byte frames at 44100 Hz: 399.96 kbit/s. Judging the first frame
        // looks 3,922 bytes on, past the search's first block.
        FreeFormatCase{"Layer2At400", support::BuildFramesOfLength(FreeFormat(3, 2, 0), 1306, 300), 0, 400, 8},
        // The same behind junk, the third following header in the third block.
        FreeFormatCase{"Layer2BehindJunk", Junk(3000) + support::BuildFramesOfLength(FreeFormat(3, 2, 0), 1306, 300),
                       3000, 400, 8},
        FreeFormatCase{"Mpeg1Layer3At48000", support::BuildFramesOfLength(FreeFormat(3, 1, 1), 960, 200), 0, 320, 5},
        // MPEG-2 Layer III frames hold 576 samples: d × rate ÷ 72000.
        FreeFormatCase{"Mpeg2Layer3At24000", support::BuildFramesOfLength(FreeFormat(2, 1, 1), 480, 200), 0, 160, 5},
        // 24.5 kbit/s: ties go to the even neighbour.
        FreeFormatCase{"TieRoundsToEven", support::BuildFramesOfLength(FreeFormat(3, 2, 0), 80, 1000), 0, 24, 27},
        // Padded frames are a slot longer; the shorter gap is the frame length.
        FreeFormatCase{"Layer3WithPaddedFrames", PaddedPairs(FreeFormat(3, 1, 0), 417, 1, 100), 0, 128, 5},
        FreeFormatCase{"Layer3PaddedFirst", support::BuildFramesOfLength(FreeFormat(3, 1, 0, true), 418, 1) +
                                                PaddedPairs(FreeFormat(3, 1, 0), 417, 1, 100),
                       0, 128, 5},
        // Layer I counts 4-byte slots: d ÷ 4 × rate ÷ 12000.
        FreeFormatCase{"Layer1WithPaddedFrames", PaddedPairs(FreeFormat(3, 3, 0), 160, 4, 100), 0, 147, 2},
        // The longest frame allowed: 2881 bytes at 32000 Hz, 640.2 kbit/s.
        FreeFormatCase{"LongestFrame", support::BuildFramesOfLength(FreeFormat(3, 1, 2), 2881, 100), 0, 640, 4}),
    [](const testing::TestParamInfo<FreeFormatCase>& info) { return std::string(info.param.name); });

// Bytes that pass for a free-format header are not the first frame unless the
// same header follows three times at the frame's length.
struct FreeFormatJunkCase {
  const char* name;
  Bytes before;  // what precedes one second of 64 kbit/s frames
};

class FileInfoFreeFormatJunk : public testing::TestWithParam<FreeFormatJunkCase> {};

TEST_P(FileInfoFreeFormatJunk, DoesNotCountBeforeRealFrames) {
  const FreeFormatJunkCase& c = GetParam();
  const Bytes audio = support::BuildFrames(Mpeg1Layer3At64(), 212);
  const TID3FileInfo info = Analyse(c.before + audio);
  EXPECT_EQ(info.HeaderPosition(), static_cast<std::int64_t>(c.before.size()));
  EXPECT_EQ(info.Bitrate(), 64);

  // Alone, the first of them stands as an unconfirmed frame, with no bit rate
  // (never the table's -2), and the confirmed-only search finds nothing.
  const TID3FileInfo alone = Analyse(c.before + Zeros(3000));
  EXPECT_EQ(alone.HeaderPosition(), 0);
  EXPECT_EQ(alone.Bitrate(), 0);
  EXPECT_EQ(alone.LengthSeconds(), 0);
  EXPECT_EQ(Analyse(c.before + Zeros(3000), 0, id3::TSyncAcceptance::ConfirmedOnly).HeaderPosition(), -1);
}

MpegHeaderFields FreeFormatLayer2() { return FreeFormat(3, 2, 0); }

Bytes FreeFormatFramesOfLengths(std::initializer_list<std::size_t> lengths) {
  Bytes frames;
  for (const std::size_t length : lengths) frames = frames + support::BuildFramesOfLength(FreeFormatLayer2(), length, 1);
  return frames;
}

INSTANTIATE_TEST_SUITE_P(
    Junk, FileInfoFreeFormatJunk,
    testing::Values(
        FreeFormatJunkCase{"OneHeader", FreeFormatFramesOfLengths({600})},
        // One or two following headers are not enough.
        FreeFormatJunkCase{"FollowedOnce", FreeFormatFramesOfLengths({300, 300})},
        FreeFormatJunkCase{"FollowedTwice", FreeFormatFramesOfLengths({300, 300, 300})},
        // Gaps must be d, or d + one slot (1 byte for Layer II) after a padded frame.
        FreeFormatJunkCase{"GapsTwoBytesApart", FreeFormatFramesOfLengths({300, 302, 300, 300})},
        FreeFormatJunkCase{"LongerGapAfterAFrameNotPadded", FreeFormatFramesOfLengths({300, 301, 300, 300})},
        FreeFormatJunkCase{"ShorterGapAfterAPaddedFrame",
                           support::BuildFramesOfLength(FreeFormat(3, 2, 0, true), 301, 2) +
                               support::BuildFramesOfLength(FreeFormat(3, 2, 0, true), 300, 2)},
        // Frames longer than the longest a table rate gives.
        FreeFormatJunkCase{"FramesPastTheBound", FreeFormatFramesOfLengths({2882, 2882, 2882, 2882})},
        // A following header of another sample rate is another stream.
        FreeFormatJunkCase{"OtherSampleRate", FreeFormatFramesOfLengths({300, 300}) +
                                                  support::BuildFramesOfLength(FreeFormat(3, 2, 1), 300, 1) +
                                                  FreeFormatFramesOfLengths({300})}),
    [](const testing::TestParamInfo<FreeFormatJunkCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A stream without a VBR header whose bit rate changes

MpegHeaderFields Mpeg1Layer3(std::uint8_t bitrateIndex) { return Fields(3, 1, bitrateIndex, 0); }

// 200 frames at 32 kbit/s (104 bytes), as of a silent start, then 800 at 128
// kbit/s (417 bytes): 1000 frames, 26.12 s, 354,400 bytes. The first 8 KB
// after the first frame hold one rate only.
Bytes SilentStart() { return support::BuildFrames(Mpeg1Layer3(1), 200) + support::BuildFrames(Mpeg1Layer3(9), 800); }

// SilentStart with the header of frame 600 (at 187,600) lost.
Bytes SilentStartWithLostHeader() {
  Bytes file = SilentStart();
  std::fill_n(file.begin() + 187600, 4, 0);
  return file;
}

// SilentStart without the last 200 bytes of its last frame.
Bytes SilentStartCutShort() {
  Bytes file = SilentStart();
  file.resize(file.size() - 200);
  return file;
}

// Five frames at 128 kbit/s and five at 64, a hundred times.
Bytes Alternating() {
  Bytes frames;
  for (int i = 0; i < 100; ++i) {
    frames = frames + support::BuildFrames(Mpeg1Layer3(9), 5) + support::BuildFrames(Mpeg1Layer3(5), 5);
  }
  return frames;
}

// 128 kbit/s at 44100 Hz as encoders write it: one frame in about 50 padded.
Bytes ConstantRateWithPadding() {
  MpegHeaderFields padded = Mpeg1Layer3(9);
  padded.Padding = true;
  Bytes frames;
  for (int i = 0; i < 20; ++i) frames = frames + support::BuildFrames(Mpeg1Layer3(9), 49) + support::BuildFrames(padded, 1);
  return frames;
}

struct VariableRateCase {
  const char* name;
  Bytes file;
  std::int64_t startOffset;
  std::int32_t lengthSeconds;
  std::int32_t bitrate;
  std::int32_t frameCount;  // 0: not counted, today's figures stand
};

class FileInfoVariableRate : public testing::TestWithParam<VariableRateCase> {};

TEST_P(FileInfoVariableRate, FramesCountedToTheEndGiveLengthAndBitRate) {
  const VariableRateCase& c = GetParam();
  const TID3FileInfo info = Analyse(c.file, c.startOffset);
  EXPECT_FALSE(info.HasVbrHeader());
  EXPECT_EQ(info.LengthSeconds(), c.lengthSeconds);
  EXPECT_EQ(info.Bitrate(), c.bitrate);
  EXPECT_EQ(info.FrameCount(), c.frameCount);
  EXPECT_EQ(info.FileSize(), static_cast<std::int64_t>(c.file.size()));
}

const Bytes kId3v1 = support::BuildId3v1Trailer({});

INSTANTIATE_TEST_SUITE_P(
    Streams, FileInfoVariableRate,
    testing::Values(
        // Found by the look at half the audio: 26 s and 108.5 kbit/s, where the
        // first frame's rate would give 89 s.
        VariableRateCase{"RateChangesAfterASilentStart", SilentStart(), 0, 26, 109, 1000},
        // 700 frames at 64 kbit/s, then 300 at 128: only the look at three
        // quarters sees the change.
        VariableRateCase{"RateChangesAtThreeQuarters",
                         support::BuildFrames(Mpeg1Layer3(5), 700) + support::BuildFrames(Mpeg1Layer3(9), 300), 0, 26,
                         83, 1000},
        VariableRateCase{"RateChangesFromFrameToFrame", Alternating(), 0, 26, 96, 1000},
        // Behind a tag, with an APEv2 tag and a trailer after the audio.
        VariableRateCase{"BehindATagAndBeforeTheTags",
                         Zeros(300) + SilentStart() + support::ApeTag(Bytes(500, 'a'), true) + kId3v1, 300, 26, 109,
                         1000},
        // A few stray bytes after the last frame, or a last frame cut short.
        VariableRateCase{"StrayBytesAfterTheLastFrame", SilentStart() + Zeros(100) + kId3v1, 0, 26, 109, 1000},
        VariableRateCase{"CutLastFrame", SilentStartCutShort(), 0, 26, 109, 999},
        // The whole stream inside the look after the first frame: 0.52 s.
        VariableRateCase{"ShortStream",
                         support::BuildFrames(Mpeg1Layer3(9), 10) + support::BuildFrames(Mpeg1Layer3(5), 10), 0, 1,
                         96, 20},
        // 576 samples a frame: 100 frames at 8 kbit/s and 900 at 64, at
        // 22050 Hz: 26 s and 58 kbit/s, where the first frame's rate gives 190 s.
        VariableRateCase{"Mpeg2Layer3",
                         support::BuildFrames(Fields(2, 1, 1, 0), 100) + support::BuildFrames(Fields(2, 1, 8, 0), 900),
                         0, 26, 58, 1000},
        // MPEG-2 Layer II frames hold 1152 samples: 48 s at 24000 Hz.
        VariableRateCase{"Mpeg2Layer2",
                         support::BuildFrames(Fields(2, 2, 1, 1), 100) + support::BuildFrames(Fields(2, 2, 8, 1), 900),
                         0, 48, 58, 1000},
        // Layer I frames hold 384 samples: 8.7 s.
        VariableRateCase{"Mpeg1Layer1",
                         support::BuildFrames(Fields(3, 3, 1, 0), 200) + support::BuildFrames(Fields(3, 3, 4, 0), 800),
                         0, 9, 106, 1000},
        // A constant rate keeps the figures of the first frame, padding or not.
        VariableRateCase{"ConstantRate", support::BuildFrames(Mpeg1Layer3(9), 1000) + kId3v1, 0, 26, 128, 0},
        VariableRateCase{"ConstantRateWithPadding", ConstantRateWithPadding(), 0, 26, 128, 0},
        // A frame without its header before the last: the first frame's rate
        // stands (354,400 bytes at 32 kbit/s: 88.6 s).
        VariableRateCase{"WalkMissesAHeader", SilentStartWithLostHeader(), 0, 89, 32, 0}),
    [](const testing::TestParamInfo<VariableRateCase>& info) { return std::string(info.param.name); });

TEST(FileInfoVariableRateReads, AVariableStreamIsReadWholeInLargeRequests) {
  const Bytes file = SilentStart() + kId3v1;
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  ASSERT_EQ(info.FrameCount(), 1000);
  const std::int64_t audio = 354400;
  // Every byte of the file; the walk starts where the look after the first
  // frame stopped, in the block that the look read last, and its last block
  // holds the trailer.
  EXPECT_GE(stream.BytesRead, static_cast<std::int64_t>(file.size()));
  EXPECT_LE(stream.BytesRead,
            static_cast<std::int64_t>(file.size()) + kBlock + TID3FileInfo::kSpotRequestSize + kTailRead);
  // The look's blocks, the request at half, the trailer check, and the walk's blocks.
  const std::int64_t lookBlocks = (104 + TID3FileInfo::kLookAfterFirstFrame + 4 + kBlock - 1) / kBlock;
  const std::int64_t walkBlocks = audio / TID3FileInfo::kWalkBlockSize + 2;
  EXPECT_LE(stream.Reads, lookBlocks + 2 + walkBlocks);
}

TEST(FileInfoVariableRateReads, AConstantStreamIsNotWalked) {
  const Bytes file = support::BuildFrames(Mpeg1Layer3(9), 1000) + kId3v1;
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  // The look after the first frame (417 to 8,609), a request at half and at
  // three quarters, and the trailer check.
  EXPECT_EQ(stream.BytesRead, 3 * kBlock + 2 * TID3FileInfo::kSpotRequestSize + kTailRead);
}

TEST(FileInfoVariableRateReads, AStreamThatLooksVariableOnlyAtItsStartStopsAtTheMiss) {
  // A 5 GB stream whose rate changes in its first frames, then zeros: the walk
  // stops where a header is missing, and neither the bytes read nor the memory
  // used follow the size the stream declares.
  CountingSyntheticStream stream(support::BuildFrames(Mpeg1Layer3(9), 5) + support::BuildFrames(Mpeg1Layer3(5), 5),
                                 5'000'000'000);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.FrameCount(), 0);
  EXPECT_EQ(info.Bitrate(), 128);
  EXPECT_EQ(info.LengthSeconds(), 312500);
  EXPECT_LE(stream.BytesRead, 2 * kBlock + kTailRead);
}

// ---------------------------------------------------------------------------
// The VBRI header

TEST(FileInfoVbri, CountsGiveTheFiguresAsAXingHeaderWould) {
  // 10000 frames of 500 bytes at 44100 Hz: 153.125 kbit/s, 261.22 s; the
  // byte count is known, so the trailer is not looked at.
  support::VbriHeaderFields vbri;
  vbri.FrameCount = 10000;
  vbri.ByteCount = 5000000;
  const Bytes file = support::WithVbriHeader(support::BuildFrames(Mpeg1Layer3At128(), 1), vbri) +
                     support::BuildFrames(Mpeg1Layer3At128(), 2) + support::BuildId3v1Trailer({});
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.HeaderPosition(), 0);
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 10000);
  EXPECT_EQ(info.AudioByteCount(), 5000000);
  EXPECT_EQ(info.AverageFrameSize(), 500);
  EXPECT_EQ(info.Bitrate(), 153);
  EXPECT_EQ(info.LengthSeconds(), 261);
  EXPECT_FALSE(info.HasTrailerTag());
}

TEST(FileInfoVbri, AtOffsetThirtySixInEveryVersionAndChannelMode) {
  // MPEG-2 Layer III at 22050 Hz, single channel: its Xing header would lie
  // at 13, the VBRI header still lies at 36. 1000 frames of 208.98 bytes: 64 kbit/s, 26 s.
  MpegHeaderFields fields = Mpeg2Layer3(8);
  fields.ChannelMode = 3;
  support::VbriHeaderFields vbri;
  vbri.FrameCount = 1000;
  vbri.ByteCount = 208980;
  const TID3FileInfo info =
      Analyse(support::WithVbriHeader(support::BuildFrames(fields, 1), vbri) + support::BuildFrames(fields, 1));
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.Bitrate(), 64);
  EXPECT_EQ(info.LengthSeconds(), 26);
}

TEST(FileInfoVbri, AXingHeaderComesFirst) {
  // Single-channel MPEG-2: the Xing header at 13 ends before the VBRI header at 36.
  MpegHeaderFields fields = Mpeg2Layer3(8);
  fields.ChannelMode = 3;
  support::VbriHeaderFields vbri;
  vbri.FrameCount = 7;
  vbri.ByteCount = 999999;
  const Bytes frame = support::WithVbriHeader(support::BuildFirstFrame(fields, VbrHeaderFields{"Xing", 3, 1000, 208980}, 208), vbri);
  const TID3FileInfo info = Analyse(frame + support::BuildFrames(fields, 1));
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 1000);
  EXPECT_EQ(info.AudioByteCount(), 208980);
  EXPECT_EQ(info.Bitrate(), 64);
}

TEST(FileInfoVbri, AByteCountOfTwoGigabytesOrMoreIsNone) {
  // As with a byte count of 0, the audio is measured from the file (less its
  // trailer) and the length is never negative.
  const auto analyse = [](std::uint32_t byteCount) {
    support::VbriHeaderFields vbri;
    vbri.FrameCount = 10;
    vbri.ByteCount = byteCount;
    return Analyse(support::WithVbriHeader(support::BuildFrames(Mpeg1Layer3At128(), 1), vbri) +
                   support::BuildFrames(Mpeg1Layer3At128(), 9) + support::BuildId3v1Trailer({}));
  };
  const TID3FileInfo none = analyse(0);
  ASSERT_EQ(none.AudioByteCount(), 10 * 417);
  for (const std::uint32_t byteCount : {0x80000000u, 0xFFFFFFFFu}) {
    const TID3FileInfo info = analyse(byteCount);
    EXPECT_TRUE(info.HasVbrHeader()) << byteCount;
    EXPECT_EQ(info.AudioByteCount(), none.AudioByteCount()) << byteCount;
    EXPECT_EQ(info.Bitrate(), none.Bitrate()) << byteCount;
    EXPECT_EQ(info.LengthSeconds(), none.LengthSeconds()) << byteCount;
    EXPECT_TRUE(info.HasTrailerTag()) << byteCount;
  }
  EXPECT_EQ(none.LengthSeconds(), 0);  // 4170 bytes at 128 kbit/s: 0.26 s
}

TEST(FileInfoVbri, NeedsFiftyFourBytesFromTheHeader) {
  support::VbriHeaderFields vbri;
  vbri.FrameCount = 10000;
  vbri.ByteCount = 5000000;
  const Bytes frame = support::WithVbriHeader(support::BuildFrames(Mpeg1Layer3At128(), 1), vbri);
  for (std::size_t size : {std::size_t{52}, std::size_t{53}, std::size_t{54}}) {
    const TID3FileInfo info = Analyse(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(info.HeaderPosition(), 0) << size;
    const bool whole = size == 54;
    EXPECT_EQ(info.HasVbrHeader(), whole) << size;
    EXPECT_EQ(info.FrameCount(), whole ? 10000 : 0) << size;
    EXPECT_EQ(info.AudioByteCount(), whole ? 5000000 : static_cast<std::int64_t>(size)) << size;
    EXPECT_EQ(info.Bitrate(), whole ? 153 : 128) << size;
  }
}

// ---------------------------------------------------------------------------
// The trailer check

TEST(FileInfoTrailer, OnlyTheThreeLettersTagAtEndMinus128Count) {
  struct Case {
    const char* name;
    std::string lastBytes;  // placed 128 bytes before the end
    bool expected;
  };
  const Case cases[] = {{"Tag", "TAG", true}, {"LowerCase", "tag", false}, {"OtherLetters", "TAX", false}};
  for (const Case& c : cases) {
    Bytes file = support::BuildFirstFrame(Mpeg1Layer3At128());
    file.resize(16128, 0);
    std::copy(c.lastBytes.begin(), c.lastBytes.end(), file.end() - 128);
    const TID3FileInfo info = Analyse(file);
    EXPECT_EQ(info.HasTrailerTag(), c.expected) << c.name;
    EXPECT_EQ(info.AudioByteCount(), c.expected ? 16000 : 16128) << c.name;
    EXPECT_EQ(info.LengthSeconds(), 1) << c.name;
  }
}

TEST(FileInfoTrailer, StreamShorterThan128BytesHasNone) {
  Bytes file = Bytes{'T', 'A', 'G'} + support::BuildFirstFrame(Mpeg1Layer3At128(), std::nullopt, 100);
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.HeaderPosition(), 3);
  EXPECT_FALSE(info.HasTrailerTag());
  EXPECT_EQ(info.AudioByteCount(), 100);
}

// An APEv2 tag at the end, before or after the trailer, is no audio either.
struct ApeCase {
  const char* name;
  Bytes end;                 // what follows one second of audio (16000 bytes)
  bool trailer;              // HasTrailerTag
  std::int64_t audio_bytes;  // AudioByteCount
};

void PrintTo(const ApeCase& c, std::ostream* out) { *out << c.name; }

class FileInfoApeTag : public testing::TestWithParam<ApeCase> {};

TEST_P(FileInfoApeTag, IsLeftOutOfTheAudio) {
  Bytes file = support::BuildFirstFrame(Mpeg1Layer3At128());
  file.resize(16000, 0);
  file = file + GetParam().end;
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.HasTrailerTag(), GetParam().trailer);
  EXPECT_EQ(info.AudioByteCount(), GetParam().audio_bytes);
  EXPECT_EQ(info.LengthSeconds(), std::lround(static_cast<double>(GetParam().audio_bytes) * 8 / 128000));
}

const Bytes kApeItems(100000, 'a');
const Bytes kTrailer = support::BuildId3v1Trailer({});

INSTANTIATE_TEST_SUITE_P(
    Ends, FileInfoApeTag,
    testing::Values(ApeCase{"AtTheEnd", support::ApeTag(kApeItems, false), false, 16000},
                    ApeCase{"WithHeaderAtTheEnd", support::ApeTag(kApeItems, true), false, 16000},
                    ApeCase{"BeforeTheTrailer", support::ApeTag(kApeItems, false) + kTrailer, true, 16000},
                    ApeCase{"WithHeaderBeforeTheTrailer", support::ApeTag(kApeItems, true) + kTrailer, true, 16000},
                    // The trailer just before a tag at the end goes with it.
                    ApeCase{"AfterTheTrailer", kTrailer + support::ApeTag(kApeItems, true), true, 16000},
                    // A tag that would reach back into the first frame is none.
                    ApeCase{"LargerThanTheAudio", Zeros(100) + support::ApeTag({}, false, 0x7FFFFFF0), false, 16132},
                    ApeCase{"SmallerThanItsFooter", support::ApeTag({}, false, 31), false, 16032},
                    ApeCase{"FooterWithoutItsName", Zeros(100000) + Bytes{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'Y'} +
                                                        Zeros(24),
                            false, 116032}),
    [](const testing::TestParamInfo<ApeCase>& info) { return std::string(info.param.name); });

TEST(FileInfoApeTagReads, TheFooterBeforeTheTrailerComesWithTheTrailerCheck) {
  // Two frames: the first is confirmed inside the first block.
  Bytes file = support::BuildFrames(Mpeg1Layer3At128(), 2);
  file.resize(16000, 0);
  file = file + support::ApeTag(kApeItems, true) + kTrailer;
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, 0);
  EXPECT_EQ(info.AudioByteCount(), 16000);
  EXPECT_EQ(stream.BytesRead, kBlock + kTailRead);
}

// ---------------------------------------------------------------------------
// State and errors

TEST(FileInfoState, NewIsAllZeroAndResetEmptiesAnAnalysis) {
  TID3FileInfo info;
  EXPECT_EQ(info.HeaderPosition(), 0);
  ExpectEmptyExceptPosition(info);

  Bytes file = Zeros(20) + support::BuildFirstFrame(Mpeg1Layer3At128(), VbrHeaderFields{"Xing", 3, 10, 5000});
  CountingStream stream(file);
  info.AnalyseStream(stream, 0);
  ASSERT_EQ(info.HeaderPosition(), 20);
  ASSERT_TRUE(info.HasVbrHeader());
  info.ResetInfo();
  EXPECT_EQ(info.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(info);
}

TEST(FileInfoState, ASecondAnalysisStartsFromEmptyFields) {
  TID3FileInfo info;
  CountingStream vbr(support::BuildFirstFrame(Mpeg1Layer3At128(), VbrHeaderFields{"Xing", 3, 10, 5000}));
  info.AnalyseStream(vbr, 0);
  ASSERT_TRUE(info.HasVbrHeader());
  CountingStream none(Zeros(100));
  info.AnalyseStream(none, 0);
  EXPECT_EQ(info.HeaderPosition(), -1);
  ExpectEmptyExceptPosition(info);
}

class FailingStream : public platform::TMemoryStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { platform::RaiseStreamReadError(); }
};

TEST(FileInfoState, StreamErrorsReachTheCaller) {
  FailingStream stream;
  TID3FileInfo info;
  try {
    info.AnalyseStream(stream, 0);
    FAIL() << "no error";
  } catch (const platform::EStreamError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
}

TEST(FileInfoFile, AnalysesAFileStreamWithFewReads) {
  support::TempFolder folder;
  const std::string path = folder / "song.mp3";
  Bytes file = Zeros(5000) + support::BuildFrames(Mpeg1Layer3At128(), 2);
  file.resize(5000 + 160000 - 128, 0);
  file = file + support::BuildId3v1Trailer({});
  support::WriteFile(path, file);

  platform::TFileStream stream(path);
  TID3FileInfo info;
  info.AnalyseStream(stream, 10);
  EXPECT_EQ(info.HeaderPosition(), 5000);
  EXPECT_EQ(info.FileSize(), 165000);
  EXPECT_TRUE(info.HasTrailerTag());
  EXPECT_EQ(info.AudioByteCount(), 159872);
  EXPECT_EQ(info.LengthSeconds(), 10);
  // Two blocks, then the trailer: nothing near the whole file.
  EXPECT_LE(stream.ReadCalls(), 3);
}

}  // namespace
