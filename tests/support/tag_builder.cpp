/*
 * Builds tag bytes for tests: ID3v2 frames and tags with their headers, extended headers,
 * unsynchronisation and text encodings, and APE tags with their items. Small writers (Append,
 * Concat, big-endian and syncsafe numbers) are combined by the larger builders. Each builder
 * computes its size field from the bytes it wraps unless a declared size is given, so a test can
 * write a wrong size on purpose. A value that a field cannot hold raises std::invalid_argument.
 */
#include "support/tag_builder.h"

#include <stdexcept>

namespace support {

void Append(Bytes& bytes, const Bytes& tail) { bytes.insert(bytes.end(), tail.begin(), tail.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes result;
  for (const Bytes& part : parts) Append(result, part);
  return result;
}

Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes BigEndian16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes BigEndian24(std::uint32_t value) {
  // Three bytes hold at most 0xFFFFFF.
  if (value > 0xFFFFFF) throw std::invalid_argument("BigEndian24: value too large");
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

Bytes BigEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Each byte keeps 7 bits with its top bit clear, so the four bytes hold 28 bits. For example, 300
// (0x12C) gives 00 00 02 2C.
Bytes Syncsafe32(std::uint32_t value) {
  if (value >= (1u << 28)) throw std::invalid_argument("Syncsafe32: value too large");
  return {static_cast<std::uint8_t>((value >> 21) & 0x7F), static_cast<std::uint8_t>((value >> 14) & 0x7F),
          static_cast<std::uint8_t>((value >> 7) & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

// A zero byte is inserted after each 0xFF that is followed by 0x00, by a byte of 0xE0 or above, or
// by nothing. For example, FF E0 becomes FF 00 E0, and a final FF becomes FF 00. The reserve only
// estimates the growth.
Bytes Unsynchronise(const Bytes& bytes) {
  Bytes result;
  result.reserve(bytes.size() + bytes.size() / 8 + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    result.push_back(bytes[i]);
    if (bytes[i] != 0xFF) continue;
    const bool last = i + 1 == bytes.size();
    if (last || bytes[i + 1] == 0x00 || bytes[i + 1] >= 0xE0) result.push_back(0x00);
  }
  return result;
}

namespace {

void PutUnit(Bytes& out, char16_t unit, ByteOrder order) {
  const auto high = static_cast<std::uint8_t>(unit >> 8);
  const auto low = static_cast<std::uint8_t>(unit & 0xFF);
  if (order == ByteOrder::BigEndian) {
    out.push_back(high);
    out.push_back(low);
  } else {
    out.push_back(low);
    out.push_back(high);
  }
}

// UTF-8 of UTF-16 text; surrogate pairs become one 4-byte sequence.
void PutUtf8(Bytes& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is written as a
    // 3-byte sequence of its own value.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // The code point's range picks 1 to 4 bytes; for example, U+00E9 gives C3 A9.
    if (code < 0x80) {
      out.push_back(static_cast<std::uint8_t>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (code >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<std::uint8_t>(0xE0 | (code >> 12)));
      out.push_back(static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<std::uint8_t>(0xF0 | (code >> 18)));
      out.push_back(static_cast<std::uint8_t>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    }
  }
}

}  // namespace

Bytes EncodeText(TextEncoding encoding, std::u16string_view text, ByteOrder order) {
  Bytes out;
  switch (encoding) {
    case TextEncoding::Latin1:
      for (char16_t unit : text) {
        // A unit above 0xFF has no single-byte form, so it raises instead of being cut short.
        if (unit > 0xFF) throw std::invalid_argument("EncodeText: not an ISO-8859-1 character");
        out.push_back(static_cast<std::uint8_t>(unit));
      }
      break;
    case TextEncoding::Utf16:
      // Utf16 starts with a byte order mark in the chosen order (FE FF big-endian, FF FE
      // little-endian). Utf16BE has no mark and is always big-endian, whatever `order` says.
      PutUnit(out, u'\xFEFF', order);
      for (char16_t unit : text) PutUnit(out, unit, order);
      break;
    case TextEncoding::Utf16BE:
      for (char16_t unit : text) PutUnit(out, unit, ByteOrder::BigEndian);
      break;
    case TextEncoding::Utf8:
      PutUtf8(out, text);
      break;
  }
  return out;
}

Bytes EncodeUtf16Units(std::u16string_view text, ByteOrder order) {
  Bytes out;
  for (char16_t unit : text) PutUnit(out, unit, order);
  return out;
}

Bytes Terminator(TextEncoding encoding) {
  // The two UTF-16 encodings end text with two zero bytes; the others end it with one.
  return encoding == TextEncoding::Utf16 || encoding == TextEncoding::Utf16BE ? Bytes{0, 0} : Bytes{0};
}

Bytes EncodeTerminated(TextEncoding encoding, std::u16string_view text, ByteOrder order) {
  return Concat({EncodeText(encoding, text, order), Terminator(encoding)});
}

Bytes TextBody(TextEncoding encoding, std::u16string_view text, ByteOrder order) {
  // The enumerator's value becomes the encoding byte at the start of the body.
  return TextBody(static_cast<std::uint8_t>(encoding), EncodeText(encoding, text, order));
}

Bytes TextBody(std::uint8_t encoding_byte, const Bytes& encoded) {
  // Reserved first: g++ 12 at -O2 wrongly warns about inserting into a 1-byte vector.
  Bytes out;
  out.reserve(1 + encoded.size());
  out.push_back(encoding_byte);
  Append(out, encoded);
  return out;
}

Bytes BuildFrame(int major_version, const FrameSpec& frame) {
  // Unsynchronisation applies to the body only, and the computed size counts the body after it.
  const Bytes body = frame.unsynchronise ? Unsynchronise(frame.body) : frame.body;
  Bytes out = Raw(frame.id);
  // A version 2 frame has a 3-byte size and no flag bytes. Its computed size counts only the body,
  // not the extra bytes written before it.
  if (major_version == 2) {
    Append(out, BigEndian24(frame.declared_size.value_or(static_cast<std::uint32_t>(body.size()))));
    Append(out, frame.extra);
    Append(out, body);
    return out;
  }
  if (major_version != 3 && major_version != 4) throw std::invalid_argument("BuildFrame: version 2, 3 or 4");
  const std::size_t counted = body.size() + frame.extra.size();
  const std::uint32_t size = frame.declared_size.value_or(static_cast<std::uint32_t>(counted));
  // By default a version 4 size is syncsafe and a version 3 size is plain big-endian, unless
  // syncsafe_size says otherwise. Here the computed size counts the extra bytes as well as the
  // body.
  const bool syncsafe = frame.syncsafe_size.value_or(major_version == 4);
  Append(out, syncsafe ? Syncsafe32(size) : BigEndian32(size));
  out.push_back(frame.status_flags);
  out.push_back(frame.format_flags);
  Append(out, frame.extra);
  Append(out, body);
  return out;
}

Bytes TextFrame(int major_version, std::string id, TextEncoding encoding, std::u16string_view text) {
  FrameSpec spec;
  spec.id = std::move(id);
  spec.body = TextBody(encoding, text);
  return BuildFrame(major_version, spec);
}

Bytes ExtendedHeaderV23(std::uint32_t padding_size, std::optional<std::uint32_t> crc) {
  // The size field excludes its own four bytes: 6 for flags and padding size, plus 4 when a CRC
  // follows, which flag 0x80 marks.
  Bytes out = BigEndian32(crc ? 10 : 6);
  out.push_back(crc ? 0x80 : 0x00);
  out.push_back(0x00);
  Append(out, BigEndian32(padding_size));
  if (crc) Append(out, BigEndian32(*crc));
  return out;
}

// Each flag that is set adds a length byte and then its data, in flag order: 0 bytes for update, 5
// for the CRC, 1 for restrictions.
Bytes ExtendedHeaderV24(bool update, std::optional<std::uint32_t> crc, std::optional<std::uint8_t> restrictions) {
  Bytes data;
  std::uint8_t flags = 0;
  if (update) {
    flags |= 0x40;
    data.push_back(0);
  }
  if (crc) {
    flags |= 0x20;
    data.push_back(5);
    // 35 bits in five 7-bit groups; the top group carries bits 28 to 31.
    data.push_back(static_cast<std::uint8_t>((*crc >> 28) & 0x0F));
    Append(data, Syncsafe32(*crc & 0x0FFFFFFF));
  }
  if (restrictions) {
    flags |= 0x10;
    data.push_back(1);
    data.push_back(*restrictions);
  }
  // The syncsafe size counts the whole header, including its own 4 bytes, the flag count and the
  // flag byte. For example, with only restrictions the size is 6 + 2 = 8.
  Bytes out = Syncsafe32(static_cast<std::uint32_t>(6 + data.size()));
  out.push_back(1);
  out.push_back(flags);
  Append(out, data);
  return out;
}

Bytes TagHeader(std::uint8_t major_version, std::uint8_t flags, std::uint32_t size, std::uint8_t revision) {
  Bytes out = Raw("ID3");
  out.push_back(major_version);
  out.push_back(revision);
  out.push_back(flags);
  Append(out, Syncsafe32(size));
  return out;
}

Bytes BuildTag(const TagSpec& tag) {
  Bytes body = Concat({tag.extended_header, tag.frames, Filled(tag.padding, 0)});
  std::uint8_t flags = tag.flags;
  // Flag 0x40 is added whenever an extended header is given, and 0x80 when the body is
  // unsynchronised; other bits of tag.flags stay as given. Unsynchronisation covers the extended
  // header, frames and padding together, and the size is taken after it.
  if (!tag.extended_header.empty()) flags |= 0x40;
  if (tag.unsynchronise) {
    body = Unsynchronise(body);
    flags |= 0x80;
  }
  const std::uint32_t size = tag.declared_size.value_or(static_cast<std::uint32_t>(body.size()));
  return Concat({TagHeader(tag.major_version, flags, size, tag.revision), body});
}

namespace {

void AppendLittleEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes ApeHeaderOrFooter(std::uint32_t size, std::uint32_t item_count, std::uint32_t version, bool with_header,
                        bool is_header) {
  Bytes out = Raw("APETAGEX");
  AppendLittleEndian32(out, version);
  AppendLittleEndian32(out, size);
  AppendLittleEndian32(out, item_count);
  // Bit 31 says the tag has a header, and bit 29 says this block is the header. The footer
  // therefore sets only bit 31, and only when a header exists.
  AppendLittleEndian32(out, (with_header ? 0x80000000u : 0u) | (is_header ? 0x20000000u : 0u));
  Append(out, Filled(8, 0));
  return out;
}

}  // namespace

Bytes ApeTag(const Bytes& items, bool with_header, std::optional<std::uint32_t> declared_size,
             std::uint32_t item_count, std::uint32_t version) {
  // The size counts the items and the 32-byte footer but not the header; for example, 10 bytes of
  // items give 42.
  const std::uint32_t size = declared_size.value_or(static_cast<std::uint32_t>(items.size() + 32));
  Bytes out;
  if (with_header) out = ApeHeaderOrFooter(size, item_count, version, true, true);
  Append(out, items);
  Append(out, ApeHeaderOrFooter(size, item_count, version, with_header, false));
  return out;
}

Bytes ApeItem(std::string_view key, const Bytes& value, std::uint32_t flags) {
  Bytes out;
  // Each item holds its value length and flags in little-endian order, then the key ended by a
  // zero byte, then the value with no terminator.
  AppendLittleEndian32(out, static_cast<std::uint32_t>(value.size()));
  AppendLittleEndian32(out, flags);
  Append(out, Raw(key));
  out.push_back(0);
  Append(out, value);
  return out;
}

}  // namespace support
