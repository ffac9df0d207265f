#pragma once
// The sample rate of an audio track, from the first entry of its sample
// description box (`stsd`): what the listener hears, in Hz.
#include <cstdint>
#include <optional>
#include <span>

#include "mp4/boxes.h"

namespace mp4 {

// The rate of the first entry of `stsd`, or `media_timescale` where the entry
// gives none: an entry other than `mp4a`, `enca` (protected AAC, read as
// `mp4a`), `alac`, `samr` (AMR, 8000 Hz) and `sawb` (AMR wide band, 16000 Hz),
// an `mp4a` without a usable `esds`, or an AudioSpecificConfig too short for its
// fields. A broken box, or a sampling frequency index of 13 or 14, raises
// EMp4Error.
std::uint32_t SampleRateOfDescription(const TBox& stsd, std::uint32_t media_timescale);

// The rate an AudioSpecificConfig gives (with SBR or PS, the extension's rate);
// nothing when it is too short for its fields. Index 13 or 14 raises EMp4Error.
std::optional<std::uint32_t> SampleRateOfAudioSpecificConfig(std::span<const std::uint8_t> config);

// The AudioSpecificConfig that the descriptors of an `esds` body (after its
// version and flags) hold; nothing when they hold none or are cut short.
std::optional<std::span<const std::uint8_t>> AudioSpecificConfigOfDescriptors(std::span<const std::uint8_t> descriptors);

}  // namespace mp4
