/*
 * Builds MP4 audio file bytes for tests from the inside out. The integer encoders and
 * Mp4Box/Mp4FullBox put a size and type header around a body. Each box function nests those
 * results, so a SoundEntry goes into Stsd, then stbl, then Trak. Moov gathers an M4aLayout's
 * parts, and BuildM4a places ftyp, moov and mdat in the chosen order. Every function returns a new
 * Bytes value and shares no state with the others, so they can be called in any order.
 */
#include "support/mp4_builder.h"

#include <stdexcept>

#include "support/tag_builder.h"

namespace support {

Bytes Be16(std::uint16_t value) { return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}; }

// Only the low 24 bits are kept, so flags of 0x01000007 come out as 00 00 07.
Bytes Be24(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes Be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The high 32 bits are written first, then the low 32 bits.
Bytes Be64(std::uint64_t value) {
  return Concat({Be32(static_cast<std::uint32_t>(value >> 32)), Be32(static_cast<std::uint32_t>(value))});
}

namespace {

// Throws unless the type is exactly four bytes; "\xA9too" passes because the escape makes a single
// byte.
Bytes TypeBytes(const std::string& type) {
  if (type.size() != 4) throw std::invalid_argument("a box type has four bytes: " + type);
  return Bytes(type.begin(), type.end());
}

Bytes Zeros(std::size_t count) { return Bytes(count, 0); }

}  // namespace

// The size counts the 8 header bytes (size and type), so an empty body gives a size of 8.
Bytes Mp4Box(const std::string& type, const Bytes& body) {
  return Concat({Be32(static_cast<std::uint32_t>(body.size() + 8)), TypeBytes(type), body});
}

// The header grows to 16 bytes (size 1, type and 64-bit size), and the 64-bit size counts all of
// them.
Bytes Mp4Box64(const std::string& type, const Bytes& body) {
  return Concat({Be32(1), TypeBytes(type), Be64(body.size() + 16), body});
}

Bytes Mp4BoxToEnd(const std::string& type, const Bytes& body) { return Concat({Be32(0), TypeBytes(type), body}); }

// The version byte and three flag bytes come before the body, so the box grows by 4 bytes over a
// plain box.
Bytes Mp4FullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& body) {
  return Mp4Box(type, Concat({Bytes{version}, Be24(flags), body}));
}

// Writes major brand "M4A ", minor version 0, then three 4-byte compatible brands.
Bytes Ftyp() { return Mp4Box("ftyp", Concat({BytesOf("M4A "), Be32(0), BytesOf("M4A isommp42")})); }

namespace {

// Version 1 writes creation time 1, modification time 2 and the duration as 64-bit values. Any
// other version is written as version 0 with 32-bit fields, and the duration is cut to its low 32
// bits.
Bytes TimeHeader(const std::string& type, std::uint8_t version, std::uint32_t timescale, std::uint64_t duration,
                 const Bytes& rest) {
  if (version == 1) return Mp4FullBox(type, 1, 0, Concat({Be64(1), Be64(2), Be32(timescale), Be64(duration), rest}));
  return Mp4FullBox(type, 0, 0, Concat({Be32(1), Be32(2), Be32(timescale), Be32(static_cast<std::uint32_t>(duration)), rest}));
}

}  // namespace

// Appends a packed 16-bit language code and a zero 16-bit field after the common time fields.
Bytes Mdhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration) {
  return TimeHeader("mdhd", version, timescale, duration, Concat({Be16(0x55C4), Be16(0)}));
}

// Rate 0x00010000 is 1.0 in 16.16 and volume 0x0100 is 1.0 in 8.8; only the times and the duration
// change width between versions.
Bytes Mvhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration) {
  // Rate, volume, reserved, matrix, pre_defined, next track ID.
  return TimeHeader("mvhd", version, timescale, duration, Concat({Be32(0x00010000), Be16(0x0100), Zeros(10), Zeros(36), Zeros(24), Be32(2)}));
}

// Flags 7 are written, and the duration is always 441000 whatever timescale the media uses;
// version 1 widens the times and the duration to 64 bits.
Bytes Tkhd(std::uint8_t version, std::uint32_t track_id) {
  const Bytes rest = Concat({Be32(0), Zeros(8), Zeros(4), Be16(0x0100), Be16(0), Zeros(36), Be32(0), Be32(0)});
  if (version == 1) return Mp4FullBox("tkhd", 1, 7, Concat({Be64(1), Be64(2), Be32(track_id), Be32(0), Be64(441000), rest}));
  return Mp4FullBox("tkhd", 0, 7, Concat({Be32(1), Be32(2), Be32(track_id), Be32(0), Be32(441000), rest}));
}

// Writes pre_defined 0, the checked 4-byte handler type, 12 zero bytes, then the name "Sound"
// ended by a NUL byte.
Bytes Hdlr(const std::string& handler) {
  return Mp4FullBox("hdlr", 0, 0, Concat({Be32(0), TypeBytes(handler), Zeros(12), BytesOf("Sound"), Bytes{0}}));
}

// `used` counts the bits already filled in the last byte. It starts at 8, so the first bit pushes
// a new zero byte. Only the low `count` bits of each value are taken. For AacConfig(2, 4, 2) the
// bits 00010 0100 0010 000 give 0x12 0x10.
Bytes PackBits(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
  Bytes bytes;
  int used = 8;
  for (const auto& [value, count] : fields) {
    for (int bit = count - 1; bit >= 0; --bit) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<std::uint8_t>(((value >> bit) & 1u) << (7 - used));
      ++used;
    }
  }
  return bytes;
}

// The three trailing zero bits bring the total to 16, so the result is always two whole bytes.
Bytes AacConfig(std::uint32_t object_type, std::uint32_t frequency_index, std::uint32_t channels) {
  return PackBits({{object_type, 5}, {frequency_index, 4}, {channels, 4}, {0, 3}});
}

namespace {

// Writes a tag byte, then the body size in 7-bit groups, where a set high bit means another group
// follows. With long_length the size always takes four bytes, so 2 becomes 80 80 80 02. Otherwise
// a size under 128 takes one byte, and 200 takes two bytes, 0x81 0x48.
Bytes Descriptor(std::uint8_t tag, const Bytes& body, bool long_length) {
  const auto size = static_cast<std::uint32_t>(body.size());
  Bytes length;
  if (long_length)
    length = {static_cast<std::uint8_t>(0x80 | ((size >> 21) & 0x7F)), static_cast<std::uint8_t>(0x80 | ((size >> 14) & 0x7F)),
              static_cast<std::uint8_t>(0x80 | ((size >> 7) & 0x7F)), static_cast<std::uint8_t>(size & 0x7F)};
  else if (size < 0x80)
    length = {static_cast<std::uint8_t>(size)};
  else
    length = {static_cast<std::uint8_t>(0x80 | (size >> 7)), static_cast<std::uint8_t>(size & 0x7F)};
  return Concat({Bytes{tag}, length, body});
}

}  // namespace

// Nests an ES_Descriptor (tag 3) holding ES_ID 1, the flags, the optional fields, a
// DecoderConfigDescriptor (tag 4) with the AudioSpecificConfig in tag 5, and an SLConfigDescriptor
// (tag 6).
Bytes Esds(const Bytes& audio_specific_config, const EsdsOptions& options) {
  const bool long_lengths = options.long_lengths;
  // DecoderConfigDescriptor: object type 0x40 (AAC), stream type 5, buffer size, max and average bit rate.
  const Bytes decoder_config = Descriptor(
      4, Concat({Bytes{0x40, 0x15}, Be24(0), Be32(128000), Be32(128000), Descriptor(5, audio_specific_config, long_lengths)}),
      long_lengths);
  // In the byte after 0x40, 0x15 is stream type 5 shifted left by two with the low reserved bit
  // set.
  Bytes es_fields = Concat({Be16(1), Bytes{options.es_flags}});
  // The optional ES fields follow in flag order: a 16-bit dependency ID for 0x80, a
  // length-prefixed URL for 0x40 and a 16-bit OCR ID for 0x20. A reader must skip them in this
  // same order.
  if (options.es_flags & 0x80) Append(es_fields, Be16(7));
  if (options.es_flags & 0x40) Append(es_fields, Concat({Bytes{3}, BytesOf("url")}));
  if (options.es_flags & 0x20) Append(es_fields, Be16(9));
  const Bytes es = Descriptor(3, Concat({es_fields, decoder_config, Descriptor(6, Bytes{2}, long_lengths)}), long_lengths);
  // The extra descriptor always uses a one-byte length, even when long_lengths is set.
  const Bytes before = options.descriptor_before_es ? Descriptor(0x0E, Bytes{1, 2, 3}, false) : Bytes();
  return Mp4FullBox("esds", 0, 0, Concat({before, es}));
}

// The rate goes in the upper half of the 16.16 field, so 44100 is written as 0xAC440000. Version 1
// adds 16 bytes and version 2 adds 36 zero bytes; other versions add none.
Bytes SoundEntry(const std::string& type, const Bytes& children, std::uint16_t version, std::uint16_t rate_field) {
  // Reserved, data reference index, version, revision, vendor, channels,
  // sample size, compression ID, packet size, rate (16.16).
  Bytes fields = Concat({Zeros(6), Be16(1), Be16(version), Be16(0), Zeros(4), Be16(2), Be16(16), Be16(0), Be16(0),
                         Be32(std::uint32_t{rate_field} << 16)});
  if (version == 1) Append(fields, Concat({Be32(1024), Be32(0), Be32(0), Be32(2)}));
  if (version == 2) Append(fields, Zeros(36));
  return Mp4Box(type, Concat({fields, children}));
}

Bytes Mp4aEntry(const Bytes& audio_specific_config, std::uint16_t version) {
  return SoundEntry("mp4a", Esds(audio_specific_config), version);
}

// The configuration is a full box also named "alac", placed inside the "alac" entry. The entry's
// 16-bit rate field gets only the low bits of the rate, so 96000 appears there as 30464 while the
// config keeps 96000.
Bytes AlacEntry(std::uint32_t sample_rate, std::uint16_t version) {
  // frameLength, compatibleVersion, bitDepth, pb, mb, kb, channels, maxRun,
  // maxFrameBytes, avgBitRate, sampleRate.
  const Bytes config = Concat({Be32(4096), Bytes{0, 16, 40, 10, 14, 2}, Be16(255), Be32(0), Be32(0), Be32(sample_rate)});
  return SoundEntry("alac", Mp4FullBox("alac", 0, 0, config), version, static_cast<std::uint16_t>(sample_rate));
}

// The sinf box comes after the children and holds frma "mp4a", schm with scheme "itun" version 0,
// and schi.
Bytes EncaEntry(const Bytes& children, std::uint16_t version) {
  // sinf: the original format, the scheme (type, version) and its information.
  const Bytes sinf = Mp4Box("sinf", Concat({Mp4Box("frma", BytesOf("mp4a")), Mp4FullBox("schm", 0, 0, Concat({BytesOf("itun"), Be32(0)})),
                                            Mp4Box("schi", Mp4Box("user", BytesOf("0001")))}));
  return SoundEntry("enca", Concat({children, sinf}), version);
}

Bytes AmrEntry(const std::string& type) {
  // damr: vendor, decoder version, mode set, mode change period, frames a sample.
  return SoundEntry(type, Mp4Box("damr", Concat({BytesOf("QCOM"), Bytes{0}, Be16(0x81FF), Bytes{0, 1}})), 0, 50);
}

// The entry count is always 1, so only one sample entry is written.
Bytes Stsd(const Bytes& first_entry) { return Mp4FullBox("stsd", 0, 0, Concat({Be32(1), first_entry})); }

// `count` is written as given and is not checked against the length of `sizes`.
Bytes Stsz(std::uint32_t common_size, std::uint32_t count, const std::vector<std::uint32_t>& sizes) {
  Bytes body = Concat({Be32(common_size), Be32(count)});
  for (std::uint32_t size : sizes) Append(body, Be32(size));
  return Mp4FullBox("stsz", 0, 0, body);
}

// Writes three reserved zero bytes and the field size, then the count taken from `sizes`. With
// 4-bit fields two sizes share a byte, the first in the high nibble, and an odd count leaves the
// last low nibble zero: {3, 5, 7} gives 0x35 0x70. Any field size other than 4 or 8 writes 16
// bits.
Bytes Stz2(std::uint8_t field_size, const std::vector<std::uint32_t>& sizes) {
  Bytes body = Concat({Be24(0), Bytes{field_size}, Be32(static_cast<std::uint32_t>(sizes.size()))});
  if (field_size == 4) {
    for (std::size_t i = 0; i < sizes.size(); i += 2)
      body.push_back(static_cast<std::uint8_t>((sizes[i] << 4) | (i + 1 < sizes.size() ? sizes[i + 1] & 0x0F : 0)));
  } else {
    for (std::uint32_t size : sizes) Append(body, field_size == 8 ? Bytes{static_cast<std::uint8_t>(size)} : Be16(static_cast<std::uint16_t>(size)));
  }
  return Mp4FullBox("stz2", 0, 0, body);
}

// stts and stco are written with zero entries, and the layout's own sample table goes between
// them. mdhd is left out when with_mdhd is false.
Bytes Trak(const M4aTrackLayout& layout) {
  const Bytes stbl = Mp4Box("stbl", Concat({Stsd(layout.sample_entry), Mp4FullBox("stts", 0, 0, Be32(0)), layout.sample_table,
                                            Mp4FullBox("stco", 0, 0, Be32(0))}));
  const Bytes minf = Mp4Box("minf", Concat({Mp4FullBox("smhd", 0, 0, Be32(0)), stbl}));
  const Bytes mdhd = layout.with_mdhd ? Mdhd(layout.mdhd_version, layout.timescale, layout.duration) : Bytes();
  const Bytes mdia = Mp4Box("mdia", Concat({mdhd, Hdlr(layout.handler), minf}));
  return Mp4Box("trak", Concat({Tkhd(layout.tkhd_version, layout.track_id), mdia}));
}

// The data type goes in the 24-bit flags field, followed by a zero 4-byte locale and then the
// value.
Bytes DataAtom(std::uint32_t type, const Bytes& value) { return Mp4FullBox("data", 0, type, Concat({Be32(0), value})); }

Bytes IlstItem(const std::string& type, std::initializer_list<Bytes> data_atoms) {
  Bytes body;
  for (const Bytes& atom : data_atoms) Append(body, atom);
  return Mp4Box(type, body);
}

// The handler type "mdir" is followed by "appl" and 9 zero bytes. With full_meta false, meta is a
// plain box without the version and flags bytes.
Bytes UdtaWithItems(const std::vector<Bytes>& items, bool full_meta) {
  Bytes ilst_body;
  for (const Bytes& item : items) Append(ilst_body, item);
  const Bytes children = Concat({Mp4FullBox("hdlr", 0, 0, Concat({Be32(0), BytesOf("mdirappl"), Zeros(9)})), Mp4Box("ilst", ilst_body)});
  const Bytes meta = full_meta ? Mp4FullBox("meta", 0, 0, children) : Mp4Box("meta", children);
  return Mp4Box("udta", meta);
}

// The encoder item always comes first; empty texts then add no item.
Bytes TextItems(const std::string& artist, const std::string& title, const std::string& album) {
  std::vector<Bytes> items;
  items.push_back(IlstItem("\xA9too", {DataAtom(1, BytesOf("encoder"))}));
  // "\xA9" is split from "ART" and "alb" because a hex escape would otherwise swallow the
  // following hex letters.
  for (const auto& [type, text] : {std::pair<std::string, std::string>{"\xA9" "ART", artist}, {"\xA9nam", title}, {"\xA9" "alb", album}})
    if (!text.empty()) items.push_back(IlstItem(type, {DataAtom(1, BytesOf(text))}));
  return UdtaWithItems(items);
}

// Version 1 writes a 64-bit duration; any other version writes its low 32 bits.
Bytes Mehd(std::uint8_t version, std::uint64_t fragment_duration) {
  return Mp4FullBox("mehd", version, 0, version == 1 ? Be64(fragment_duration) : Be32(static_cast<std::uint32_t>(fragment_duration)));
}

// Writes track ID, sample description index 1, default duration, default size and default sample
// flags 0.
Bytes Trex(std::uint32_t track_id, std::uint32_t default_duration, std::uint32_t default_size) {
  return Mp4FullBox("trex", 0, 0, Concat({Be32(track_id), Be32(1), Be32(default_duration), Be32(default_size), Be32(0)}));
}

Bytes Tfhd(std::uint32_t track_id, std::optional<std::uint32_t> default_duration, std::optional<std::uint32_t> default_size,
           bool base_data_offset) {
  // The sample description index (0x02) and default flags (0x20) are always
  // written, so the optional fields stand between others.
  std::uint32_t flags = 0x02 | 0x20;
  // The body follows the tfhd field order: base data offset 1234, description index 1, duration,
  // size, flags. With every option set, the flags are 0x3B and the body is 28 bytes.
  Bytes body = Be32(track_id);
  if (base_data_offset) {
    flags |= 0x01;
    Append(body, Be64(1234));
  }
  Append(body, Be32(1));
  if (default_duration) {
    flags |= 0x08;
    Append(body, Be32(*default_duration));
  }
  if (default_size) {
    flags |= 0x10;
    Append(body, Be32(*default_size));
  }
  Append(body, Be32(0x01010000));
  return Mp4FullBox("tfhd", 0, flags, body);
}

// Only flags 0x01 and 0x04 add fixed fields, data offset 100 and first-sample flags 0x02000000.
// The per-sample values are written as given and are not checked against the flags or the count.
Bytes Trun(std::uint32_t flags, std::uint32_t count, const std::vector<std::uint32_t>& per_sample) {
  Bytes body = Be32(count);
  if (flags & 0x01) Append(body, Be32(100));
  if (flags & 0x04) Append(body, Be32(0x02000000));
  for (std::uint32_t value : per_sample) Append(body, Be32(value));
  return Mp4FullBox("trun", 0, flags, body);
}

Bytes Moof(std::initializer_list<Bytes> trafs) {
  // mfhd with sequence number 1 always comes before the trafs.
  Bytes body = Mp4FullBox("mfhd", 0, 0, Be32(1));
  for (const Bytes& traf : trafs) Append(body, traf);
  return Mp4Box("moof", body);
}

Bytes Traf(std::initializer_list<Bytes> children) {
  Bytes body;
  for (const Bytes& child : children) Append(body, child);
  return Mp4Box("traf", body);
}

// Children go in a fixed order: mvhd, tracks, mvex, udta, extras. Empty parts add no bytes.
Bytes Moov(const M4aLayout& layout) {
  Bytes body = layout.mvhd;
  for (const Bytes& track : layout.tracks) Append(body, track);
  Append(body, layout.mvex);
  Append(body, layout.udta);
  Append(body, layout.moov_extra);
  return Mp4Box("moov", body);
}

Bytes BuildM4a(const M4aLayout& layout) {
  Bytes audio(layout.audio_bytes);
  // The payload is the pattern i * 7 + 1 modulo 256 (1, 8, 15 and so on), so misplaced reads show
  // up as wrong bytes.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const Bytes mdat = Mp4Box("mdat", audio);
  // movie_at_end moves moov after mdat; the boxes in `after` always follow both.
  Bytes file = layout.movie_at_end ? Concat({Ftyp(), mdat, Moov(layout)}) : Concat({Ftyp(), Moov(layout), mdat});
  for (const Bytes& box : layout.after) Append(file, box);
  return file;
}

}  // namespace support
