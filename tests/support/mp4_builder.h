#pragma once
// Builders of MP4 audio files (.m4a) for tests, byte by byte: boxes, the audio
// track's boxes, the item list, fragments, and whole files.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace support {

Bytes Be16(std::uint16_t value);
Bytes Be24(std::uint32_t value);
Bytes Be32(std::uint32_t value);
Bytes Be64(std::uint64_t value);

// A box with a 32-bit size.
Bytes Mp4Box(const std::string& type, const Bytes& body);
// A box whose 32-bit size is 1, with the 64-bit size after the type.
Bytes Mp4Box64(const std::string& type, const Bytes& body);
// A box whose size is 0: it runs to the end of its parent (or of the file).
Bytes Mp4BoxToEnd(const std::string& type, const Bytes& body);
// A full box: version and flags, then the body.
Bytes Mp4FullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& body);

Bytes Ftyp();
// mdhd and mvhd: times, timescale, duration; version 1 with 64-bit times and duration.
Bytes Mdhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration);
Bytes Mvhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration);
Bytes Tkhd(std::uint8_t version, std::uint32_t track_id);
Bytes Hdlr(const std::string& handler);

// Bits written from the most significant down, each value in its count of bits;
// the last byte is filled with zero bits.
Bytes PackBits(std::initializer_list<std::pair<std::uint32_t, int>> fields);
// An AudioSpecificConfig of object type, frequency index and channels (5, 4 and 4 bits).
Bytes AacConfig(std::uint32_t object_type, std::uint32_t frequency_index, std::uint32_t channels);

struct EsdsOptions {
  std::uint8_t es_flags = 0;            // 0x80, 0x40 (with a 3-byte URL), 0x20
  bool long_lengths = false;            // every descriptor length in 4 bytes, as some writers store it
  bool descriptor_before_es = false;    // an unrelated descriptor before the ES_Descriptor
};
Bytes Esds(const Bytes& audio_specific_config, const EsdsOptions& options = {});
// A sound sample entry (version 0, 1 or 2) of the type with its child boxes;
// `rate_field` is the entry's own 16.16 rate, which the reader must not use.
Bytes SoundEntry(const std::string& type, const Bytes& children, std::uint16_t version = 0,
                 std::uint16_t rate_field = 44100);
Bytes Mp4aEntry(const Bytes& audio_specific_config, std::uint16_t version = 0);
Bytes AlacEntry(std::uint32_t sample_rate, std::uint16_t version = 0);
// A protected AAC entry: the `children` (an esds, or a wave holding one), then
// the protection box naming the original format "mp4a".
Bytes EncaEntry(const Bytes& children, std::uint16_t version = 0);
// An AMR entry ("samr" or "sawb") with its config box; its rate field says 50,
// the frames a second, as phones write it.
Bytes AmrEntry(const std::string& type);
Bytes Stsd(const Bytes& first_entry);
Bytes Stsz(std::uint32_t common_size, std::uint32_t count, const std::vector<std::uint32_t>& sizes = {});
// Sizes of 4, 8 or 16 bits.
Bytes Stz2(std::uint8_t field_size, const std::vector<std::uint32_t>& sizes);

struct M4aTrackLayout {
  std::string handler = "soun";
  std::uint32_t track_id = 1;
  std::uint8_t tkhd_version = 0;
  std::uint8_t mdhd_version = 0;
  std::uint32_t timescale = 44100;
  std::uint64_t duration = 441000;                 // 10 s
  Bytes sample_entry = Mp4aEntry(AacConfig(2, 4, 2));  // AAC LC, 44100 Hz, stereo
  Bytes sample_table = Stsz(400, 100);             // 40000 bytes: 32 kbit/s over 10 s
  bool with_mdhd = true;
};
Bytes Trak(const M4aTrackLayout& layout);

// Item list texts as UTF-8 data atoms; an empty text is left out.
Bytes DataAtom(std::uint32_t type, const Bytes& value);
Bytes IlstItem(const std::string& type, std::initializer_list<Bytes> data_atoms);
// moov/udta/meta (with its handler), holding the ilst of the items.
Bytes UdtaWithItems(const std::vector<Bytes>& items, bool full_meta = true);
Bytes TextItems(const std::string& artist, const std::string& title, const std::string& album);

// Fragments.
Bytes Mehd(std::uint8_t version, std::uint64_t fragment_duration);
Bytes Trex(std::uint32_t track_id, std::uint32_t default_duration, std::uint32_t default_size);
Bytes Tfhd(std::uint32_t track_id, std::optional<std::uint32_t> default_duration = {},
           std::optional<std::uint32_t> default_size = {}, bool base_data_offset = false);
// A track run with the flags (0x01 data offset, 0x04 first sample flags, 0x100
// duration, 0x200 size, 0x400 flags, 0x800 composition offset) and the
// per-sample fields in order, flat.
Bytes Trun(std::uint32_t flags, std::uint32_t count, const std::vector<std::uint32_t>& per_sample = {});
Bytes Moof(std::initializer_list<Bytes> trafs);
Bytes Traf(std::initializer_list<Bytes> children);

struct M4aLayout {
  std::vector<Bytes> tracks = {Trak(M4aTrackLayout{})};
  Bytes mvhd = Mvhd(0, 1000, 10000);
  Bytes udta;                        // none when empty
  Bytes mvex;                        // none when empty
  Bytes moov_extra;                  // more children of moov, after the others
  bool movie_at_end = false;         // moov after mdat
  std::size_t audio_bytes = 1000;    // mdat's payload
  std::vector<Bytes> after;          // top-level boxes after the rest (moof, free ...)
};
Bytes Moov(const M4aLayout& layout);
Bytes BuildM4a(const M4aLayout& layout);

}  // namespace support
