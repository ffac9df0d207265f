#include "mp4/sample_rate.h"

#include <string>

#include "mp4/mp4_error.h"
#include "platform/endian.h"

namespace mp4 {

namespace {

constexpr std::uint8_t kEsDescriptorTag = 3;
constexpr std::uint8_t kDecoderConfigDescriptorTag = 4;
constexpr std::uint8_t kDecoderSpecificInfoTag = 5;
constexpr std::uint32_t kAudioObjectTypeAacLc = 2;
constexpr std::uint32_t kAudioObjectTypeSbr = 5;
constexpr std::uint32_t kAudioObjectTypePs = 29;
constexpr std::uint32_t kSyncExtensionType = 0x2B7;
constexpr std::uint32_t kAmrNarrowBandRate = 8000;
constexpr std::uint32_t kAmrWideBandRate = 16000;

// Reads bits from the most significant down; nothing once they run out.
class TBitReader {
 public:
  explicit TBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Remaining() const { return bytes_.size() * 8 - position_; }
  std::optional<std::uint32_t> Bits(std::size_t count) {
    if (count > Remaining()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i, ++position_)
      value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// samplingFrequencyIndex (4 bits), with 15 meaning that the rate follows in 24 bits.
std::optional<std::uint32_t> ReadSamplingFrequency(TBitReader& bits) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  const auto index = bits.Bits(4);
  if (!index) return std::nullopt;
  if (*index == 15) return bits.Bits(24);
  if (*index >= std::size(kRates))
    throw EMp4Error("sampling frequency index " + std::to_string(*index) + " is reserved");
  return kRates[*index];
}

// A descriptor's length: 1 to 4 bytes of 7 bits each, the top bit meaning that
// another byte follows.
std::optional<std::size_t> ReadDescriptorLength(std::span<const std::uint8_t> bytes, std::size_t& position) {
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) {
    if (position >= bytes.size()) return std::nullopt;
    const std::uint8_t byte = bytes[position++];
    length = (length << 7) | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) return length;
  }
  return length;
}

// The body of the first descriptor with the tag among `bytes`, the others
// skipped by their lengths; nothing when none is there whole.
std::optional<std::span<const std::uint8_t>> FindDescriptor(std::span<const std::uint8_t> bytes, std::uint8_t tag) {
  std::size_t position = 0;
  while (position < bytes.size()) {
    const std::uint8_t this_tag = bytes[position++];
    const auto length = ReadDescriptorLength(bytes, position);
    if (!length || *length > bytes.size() - position) return std::nullopt;
    if (this_tag == tag) return bytes.subspan(position, *length);
    position += *length;
  }
  return std::nullopt;
}

// The first entry of `stsd` holds its child boxes after the fields of its
// sound description, whose 16-bit version is at entry offset 8:
// OFFSET  SIZE  CONTENT
// 0       6     reserved
// 6       2     data reference index
// 8       2     version: 0 (ISO, QuickTime), 1 or 2 (QuickTime)
// 10      18    revision, vendor, channels, sample size, compression, packet size, rate
// 28            version 0: the child boxes
// 28      16    version 1: samples per packet, bytes per packet, per frame, per sample
// 44            version 1: the child boxes
// 28      36    version 2: its larger set of fields
// 64            version 2: the child boxes
std::optional<std::size_t> ChildrenOffsetOfSoundDescription(const TBox& entry) {
  TByteCursor cursor(entry.body, entry.type);
  cursor.Skip(8);
  switch (cursor.U16()) {
    case 0: return 28;
    case 1: return 44;
    case 2: return 64;
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> SampleRateOfEsds(const TBox& esds) {
  TByteCursor cursor(esds.body, esds.type);
  ReadFullBoxHeader(cursor);
  const auto config = AudioSpecificConfigOfDescriptors(cursor.Rest());
  if (!config) return std::nullopt;
  return SampleRateOfAudioSpecificConfig(*config);
}

std::optional<std::uint32_t> SampleRateOfMp4a(const TBox& entry) {
  const auto children_offset = ChildrenOffsetOfSoundDescription(entry);
  if (!children_offset || *children_offset > entry.body.size()) return std::nullopt;
  if (const auto esds = TChildWalk(entry, *children_offset).NextOfType(FourCC("esds")))
    return SampleRateOfEsds(*esds);
  // QuickTime files keep it inside a `wave` box.
  if (const auto wave = TChildWalk(entry, *children_offset).NextOfType(FourCC("wave")))
    if (const auto esds = FindChild(*wave, FourCC("esds"))) return SampleRateOfEsds(*esds);
  return std::nullopt;
}

// The `alac` child of an `alac` entry, a full box holding the ALACSpecificConfig:
// OFFSET  SIZE  CONTENT (from the config's start, after the version and flags)
// 0       4     frame length
// 4       1     compatible version
// 5       1     bit depth
// 6       3     pb, mb, kb
// 9       1     channels
// 10      2     max run
// 12      4     max frame bytes
// 16      4     average bit rate
// 20      4     sample rate
std::optional<std::uint32_t> SampleRateOfAlac(const TBox& entry) {
  const auto children_offset = ChildrenOffsetOfSoundDescription(entry);
  if (!children_offset || *children_offset > entry.body.size()) return std::nullopt;
  const auto config = TChildWalk(entry, *children_offset).NextOfType(FourCC("alac"));
  if (!config) return std::nullopt;
  TByteCursor cursor(config->body, config->type);
  ReadFullBoxHeader(cursor);
  cursor.Skip(20);
  return cursor.U32();
}

}  // namespace

std::optional<std::span<const std::uint8_t>> AudioSpecificConfigOfDescriptors(std::span<const std::uint8_t> descriptors) {
  const auto es = FindDescriptor(descriptors, kEsDescriptorTag);
  if (!es) return std::nullopt;
  // ES_Descriptor: ES_ID (2), flags (1), then what the flags announce.
  std::size_t position = 3;
  if (es->size() < position) return std::nullopt;
  const std::uint8_t flags = (*es)[2];
  if (flags & 0x80u) position += 2;  // dependsOn_ES_ID
  if (flags & 0x40u) {               // URL: its length, then its bytes
    if (position >= es->size()) return std::nullopt;
    position += 1 + std::size_t{(*es)[position]};
  }
  if (flags & 0x20u) position += 2;  // OCR_ES_ID
  if (position > es->size()) return std::nullopt;
  const auto decoder_config = FindDescriptor(es->subspan(position), kDecoderConfigDescriptorTag);
  // DecoderConfigDescriptor: object type, stream type, buffer size, two bit rates (13 bytes).
  if (!decoder_config || decoder_config->size() < 13) return std::nullopt;
  return FindDescriptor(decoder_config->subspan(13), kDecoderSpecificInfoTag);
}

std::optional<std::uint32_t> SampleRateOfAudioSpecificConfig(std::span<const std::uint8_t> config) {
  TBitReader bits(config);
  auto object_type = bits.Bits(5);
  if (!object_type) return std::nullopt;
  if (*object_type == 31) {
    const auto extended = bits.Bits(6);
    if (!extended) return std::nullopt;
    object_type = 32 + *extended;
  }
  const auto core_rate = ReadSamplingFrequency(bits);
  const auto channels = bits.Bits(4);
  if (!core_rate || !channels) return std::nullopt;

  // Explicit SBR or PS: the rate heard is the extension's.
  if (*object_type == kAudioObjectTypeSbr || *object_type == kAudioObjectTypePs) return ReadSamplingFrequency(bits);

  // AAC LC with SBR signalled after the GASpecificConfig (the 0x2B7 sync extension).
  if (*object_type == kAudioObjectTypeAacLc && *channels != 0) {
    const auto frame_length = bits.Bits(1);
    const auto depends_on_core_coder = bits.Bits(1);
    if (!frame_length || !depends_on_core_coder) return std::nullopt;
    if (*depends_on_core_coder && !bits.Bits(14)) return std::nullopt;  // coreCoderDelay
    if (!bits.Bits(1)) return std::nullopt;                              // extensionFlag
    if (bits.Remaining() >= 16 && bits.Bits(11) == kSyncExtensionType) {
      if (bits.Bits(5) == kAudioObjectTypeSbr) {
        const auto sbr_present = bits.Bits(1);
        if (!sbr_present) return std::nullopt;
        if (*sbr_present) return ReadSamplingFrequency(bits);
      }
    }
  }
  return core_rate;
}

std::uint32_t SampleRateOfDescription(const TBox& stsd, std::uint32_t media_timescale) {
  // stsd: version and flags (4), entry count (4), then the entries as boxes.
  TByteCursor cursor(stsd.body, stsd.type);
  ReadFullBoxHeader(cursor);
  cursor.U32();
  const auto entry = TChildWalk(stsd, cursor.Position()).Next();
  if (!entry) return media_timescale;
  // AMR counts its time in frames of 20 ms, in the time scale and in the
  // entry's rate field alike; its rate is fixed by the kind.
  if (entry->type == FourCC("samr")) return kAmrNarrowBandRate;
  if (entry->type == FourCC("sawb")) return kAmrWideBandRate;
  std::optional<std::uint32_t> rate;
  // A protected AAC entry (`enca`) holds the same children as the plain one.
  if (entry->type == FourCC("mp4a") || entry->type == FourCC("enca"))
    rate = SampleRateOfMp4a(*entry);
  else if (entry->type == FourCC("alac"))
    rate = SampleRateOfAlac(*entry);
  return rate.value_or(media_timescale);
}

}  // namespace mp4
