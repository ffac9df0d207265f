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
#include "support/temp_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using id3::TID3FileInfo;
using Flag = id3::TID3FileInfoHeaderFlag;
using support::MpegHeaderFields;
using support::VbrHeaderFields;

constexpr std::int64_t kBlock = TID3FileInfo::kBlockSize;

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

TID3FileInfo Analyse(const Bytes& bytes, std::int64_t startOffset = 0) {
  CountingStream stream(bytes);
  TID3FileInfo info;
  info.AnalyseStream(stream, startOffset);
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
  Bytes file = Zeros(417) + support::BuildFirstFrame(Mpeg1Layer3At128());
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
  // One block for the search and three bytes for the trailer check, nothing more.
  EXPECT_EQ(stream.BytesRead, kBlock + 3);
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
                                         TieCase{1499, 1}, TieCase{1500, 2}));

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
                                         VbrOffsetCase{0, 3, 13}));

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
        VbrFlagsCase{"OtherFlagBitsIgnored", {"Xing", 0xFFFFFFFCu | 2u, 0, 48000}, 0, 48000, 128, 3, false}),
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

TEST(FileInfoHeader, FreeFormatBitRateIsMinusTwoAndGivesNoLength) {
  MpegHeaderFields header = Mpeg1Layer3At128();
  header.BitrateIndex = 0;
  header.ChannelMode = 3;
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(header) + Zeros(20000));
  EXPECT_EQ(info.Bitrate(), -2);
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
  const TID3FileInfo info = Analyse(support::BuildFirstFrame(header) + Zeros(20000));
  EXPECT_EQ(info.Bitrate(), -1);
  EXPECT_EQ(info.SampleRate(), 32000);
  EXPECT_EQ(info.HeaderFlags(), (id3::TID3FileInfoHeaderFlags{Flag::PrivateBit}));
  EXPECT_EQ(info.ChannelModeCode(), 0);
  EXPECT_EQ(info.EmphasisCode(), 0);
  EXPECT_EQ(info.PaddingBytes(), 0);
  EXPECT_EQ(info.LengthSeconds(), 0);
  EXPECT_EQ(info.FileSize(), 20052);
}

TEST(FileInfoHeader, ReservedSampleRateIndexIsMinusOneAndTheBitRateStillGivesTheLength) {
  MpegHeaderFields header = Mpeg1Layer3At128();
  header.SampleRateIndex = 3;
  Bytes file = support::BuildFirstFrame(header);
  file.resize(32000, 0);
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.SampleRate(), -1);
  EXPECT_EQ(info.Bitrate(), 128);
  EXPECT_EQ(info.LengthSeconds(), 2);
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

// Without a usable sample rate a frame count cannot give a bit rate or length:
// both are reported as 0, while the counts and the average frame size stay.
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
  const TID3FileInfo info = Analyse(frame);

  EXPECT_EQ(info.HeaderPosition(), 0);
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
  EXPECT_EQ(info.FileSize(), 400);
}

INSTANTIATE_TEST_SUITE_P(Codes, FileInfoReservedCodes,
                         testing::Values(ReservedCase{"ReservedLayer", 3, 0, 0, 36, 0},
                                         ReservedCase{"ReservedVersion", 1, 1, 0, 21, 0},
                                         ReservedCase{"ReservedVersionAndLayer", 1, 0, 0, 21, 0},
                                         ReservedCase{"ReservedLayerMpeg25", 0, 0, 0, 21, 0},
                                         ReservedCase{"ReservedSampleRate", 3, 3, 3, 36, -1}),
                         [](const testing::TestParamInfo<ReservedCase>& info) { return std::string(info.param.name); });

TEST(FileInfoHeader, ReservedLayerWithoutVbrHeaderReportsWhatIsKnown) {
  // A byte 0xFF followed by 0xE0 in data that is not MPEG audio at all.
  const Bytes file = Bytes{'n', 'o', 't', 0xFF, 0xE0} + Zeros(300);
  const TID3FileInfo info = Analyse(file);
  EXPECT_EQ(info.HeaderPosition(), 3);
  EXPECT_EQ(info.LayerCode(), 0);
  EXPECT_EQ(info.VersionCode(), 0);
  EXPECT_TRUE(info.HeaderFlags().Contains(Flag::CrcProtected));
  EXPECT_EQ(info.Bitrate(), 0);
  EXPECT_EQ(info.SampleRate(), 0);
  EXPECT_EQ(info.FileSize(), 305);
  EXPECT_EQ(info.AudioByteCount(), 302);
  EXPECT_EQ(info.LengthSeconds(), 0);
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
  SyntheticStream stream(support::BuildFirstFrame(c.header, c.vbr), c.size);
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
  // The byte count sits in the last four of the 52 captured bytes (36 + 12).
  const Bytes frame = support::BuildFirstFrame(Mpeg1Layer3At128(), VbrHeaderFields{"Xing", 3, 1234, 0x01020304});
  Bytes file = Zeros(static_cast<std::size_t>(c.headerPosition)) + frame + Zeros(kBlock);
  CountingStream stream(file);
  TID3FileInfo info;
  info.AnalyseStream(stream, c.startOffset);
  EXPECT_EQ(info.HeaderPosition(), c.headerPosition);
  EXPECT_EQ(info.SampleRate(), 44100);
  EXPECT_TRUE(info.HasVbrHeader());
  EXPECT_EQ(info.FrameCount(), 1234);
  EXPECT_EQ(info.AudioByteCount(), 0x01020304);
  // Blocks up to the one holding the sync, at most one re-read of 52 bytes.
  const std::int64_t blocks = (c.headerPosition + 2 - c.startOffset + kBlock - 1) / kBlock;
  EXPECT_LE(stream.BytesRead, blocks * kBlock + 52);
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
  file[4002] = 0xFB;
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
                         testing::Values(TooCloseCase{112, 60}, TooCloseCase{111, -1}, TooCloseCase{62, -1}));

TEST(FileInfoSyncSearch, SyncNearTheEndOfALargeStreamAcrossBlocks) {
  // The search ends at the first sync even when its 52 bytes run out.
  Bytes file = Zeros(2 * kBlock + 30);
  file[2 * kBlock - 1] = 0xFF;
  file[2 * kBlock] = 0xFB;
  EXPECT_EQ(Analyse(file).HeaderPosition(), -1);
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
  Bytes file = Zeros(5000) + support::BuildFirstFrame(Mpeg1Layer3At128());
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
