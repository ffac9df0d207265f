// Writes the seed corpus of the fuzz targets, made by the tests' fixture
// builders: make-fuzz-corpus CORPUS-DIR (one folder per target).
#include <string>
#include <vector>

#include "app/row_cache.h"
#include "app/rows.h"
#include "support/mp4_builder.h"
#include "support/mpeg_builder.h"
#include "support/tag_builder.h"
#include "support/temp_files.h"
#include "trackdb/database.h"
#include "trackdb/playlist_records.h"

namespace {

using support::Bytes;
using support::FrameSpec;
using support::TextEncoding;

// One frame id for each kind of frame that AllFrames writes, so the same set can be built for
// ID3v2.2 (three-letter ids) and for v2.3/v2.4 (four-letter ids).
struct Ids {
  const char *artist, *title, *album, *year, *genre, *language, *picture, *comment, *user, *counter, *popularity,
      *url, *people;
};
const Ids kIds22{"TP1", "TT2", "TAL", "TYE", "TCO", "TLA", "PIC", "COM", "TXX", "CNT", "POP", "WAR", "IPL"};
const Ids kIds23{"TPE1", "TIT2", "TALB", "TYER", "TCON", "TLAN", "APIC", "COMM", "TXXX", "PCNT", "POPM", "WOAR", "IPLS"};

Bytes Frame(int version, const char* id, Bytes body, std::uint8_t format_flags = 0) {
  FrameSpec frame;
  frame.id = id;
  frame.body = std::move(body);
  frame.format_flags = format_flags;
  return support::BuildFrame(version, frame);
}

// Frames of every kind the reader knows, in one encoding.
Bytes AllFrames(int version, TextEncoding encoding) {
  // Version 4 shares the v2.3 ids; it differs only in the extra frames added below.
  const Ids& ids = version == 2 ? kIds22 : kIds23;
  // The encoding's byte value, which starts the body of each text-bearing frame built by hand
  // below.
  const auto e = static_cast<std::uint8_t>(encoding);
  // The non-Latin-1 title adds a character beyond the Basic Multilingual Plane, a surrogate pair
  // in UTF-16 and four bytes in UTF-8. Genre and people frames carry two terminated strings each.
  // The comment frame has an empty terminated description before unterminated text. The counter is
  // the four big-endian bytes 0,0,1,0, that is 256. The popularity frame is a terminated e-mail, a
  // rating byte of 0xFF, then counter bytes. The URL frame has no encoding byte.
  Bytes frames = support::Concat({
      support::TextFrame(version, ids.artist, encoding, u"A/B"),
      support::TextFrame(version, ids.title, encoding,
                         encoding == TextEncoding::Latin1 ? u"Title \u00e9" : u"Title \u00e9\u4e2d\U0001F3B5"),
      support::TextFrame(version, ids.album, encoding, u"Album"),
      support::TextFrame(version, ids.year, encoding, u"2004"),
      support::TextFrame(version, ids.language, encoding, u"engdeu"),
      Frame(version, ids.genre, support::Concat({{e}, support::EncodeTerminated(encoding, u"Rock"),
                                                 support::EncodeTerminated(encoding, u"Pop")})),
      Frame(version, ids.picture,
            support::Concat({{e}, support::Raw(version == 2 ? std::string("BMP") : std::string("image/bmp") + '\0'),
                             {3}, support::EncodeTerminated(encoding, u"Cover"), support::Raw("BM\x1e\0\0\0")})),
      Frame(version, ids.comment, support::Concat({{e}, support::Raw("eng"), support::EncodeTerminated(encoding, u""),
                                                   support::EncodeText(encoding, u"Nice")})),
      Frame(version, ids.user, support::Concat({{e}, support::EncodeTerminated(encoding, u"MOOD"),
                                                support::EncodeText(encoding, u"calm")})),
      Frame(version, ids.counter, {0, 0, 1, 0}),
      Frame(version, ids.popularity, support::Concat({support::Raw(std::string("a@b") + '\0'), {0xFF, 0, 0, 0, 7}})),
      Frame(version, ids.url, support::Raw("http://x")),
      Frame(version, ids.people, support::Concat({{e}, support::EncodeTerminated(encoding, u"producer"),
                                                  support::EncodeTerminated(encoding, u"P")})),
  });
  // Version 4 alone gets a full timestamp, an involved-people pair, and a frame whose format flag
  // 0x02 marks its body as unsynchronised. Only the bytes after the encoding byte go through
  // Unsynchronise.
  if (version == 4) {
    support::Append(frames, support::TextFrame(4, "TDRC", encoding, u"2004-05-06T07:08:09"));
    support::Append(frames, Frame(4, "TIPL", support::Concat({{e}, support::EncodeTerminated(encoding, u"mixer"),
                                                              support::EncodeTerminated(encoding, u"M")})));
    support::Append(frames, Frame(4, "TIT3", support::Concat({{e}, support::Unsynchronise({0xFF, 0xE0, 0x41})}), 0x02));
  }
  // These four-letter ids exist only for v2.3 and v2.4. XYZW is not a defined frame id, so the
  // reader meets an unknown frame.
  if (version != 2) {
    support::Append(frames, Frame(version, "OWNE", support::Concat({{0}, support::Raw(std::string("EUR1") + '\0'),
                                                                    support::Raw("20040506Shop")})));
    support::Append(frames, Frame(version, "AENC", support::Concat({support::Raw(std::string("owner") + '\0'),
                                                                    {0, 1, 0, 2, 9, 9}})));
    support::Append(frames, Frame(version, "XYZW", {1, 2, 3}));
  }
  return frames;
}

// Version code 3 takes bitrate index 9 and any other code takes index 8. Without a VBR tag the
// result is two plain frames. With a tag it is only the first frame, whose header claims 1000
// frames and 208980 bytes; no frames follow it here.
Bytes Audio(std::uint8_t version_code, std::uint8_t channel_mode, const char* vbr_tag) {
  support::MpegHeaderFields fields;
  fields.VersionCode = version_code;
  fields.ChannelMode = channel_mode;
  fields.BitrateIndex = version_code == 3 ? 9 : 8;
  if (vbr_tag == nullptr) return support::BuildFrames(fields, 2);
  support::VbrHeaderFields vbr;
  vbr.Tag = vbr_tag;
  vbr.FrameCount = 1000;
  vbr.ByteCount = 208980;
  return support::BuildFirstFrame(fields, vbr);
}

// The counter is incremented before use, so each folder's names run seed-1, seed-2 and so on. Each
// target folder needs its own counter or names would collide.
void Write(const std::string& folder, int& number, const Bytes& bytes) {
  support::WriteFile(folder + "/seed-" + std::to_string(++number), bytes);
}

// Small .m4a files of each kind the reader knows: the movie before and after
// the audio, fragments, each way of giving the sample rate, both text types, a
// file that is not MP4 at all, then a streaming download, AMR and protected AAC.
std::vector<Bytes> M4aSeeds() {
  using namespace support;
  std::vector<Bytes> seeds;
  // The base layout of 16 audio bytes and three text items; most later seeds copy it and change
  // one part.
  M4aLayout plain;
  plain.audio_bytes = 16;
  plain.udta = TextItems("Artist", "Title", "Album");
  seeds.push_back(BuildM4a(plain));

  // An ALAC entry at 96000 Hz with a compact sample-size table (stz2, field size 4), and the movie
  // placed after the audio.
  M4aLayout alac = plain;
  M4aTrackLayout alac_track;
  alac_track.sample_entry = AlacEntry(96000, 1);
  alac_track.sample_table = Stz2(4, {1, 2, 3, 4, 5});
  alac.tracks = {Trak(alac_track)};
  alac.movie_at_end = true;
  seeds.push_back(BuildM4a(alac));

  // The movie's track has no samples and a duration of 0, so the figures must come from the
  // fragments. In ISO BMFF trun flags, 0x201|0x800 means a data offset plus per-sample size and
  // composition offset for its 2 samples. 0x104 means first-sample flags plus a per-sample
  // duration for its 1 sample.
  M4aLayout fragmented;
  fragmented.audio_bytes = 16;
  M4aTrackLayout empty_track;
  empty_track.duration = 0;
  empty_track.sample_table = Stsz(0, 0);
  fragmented.tracks = {Trak(empty_track)};
  fragmented.mvex = Mp4Box("mvex", Concat({Mehd(1, 0), Trex(1, 1024, 300)}));
  fragmented.after = {Moof({Traf({Tfhd(1, 1024, {}, true), Trun(0x201 | 0x800, 2, {400, 0, 500, 0}), Trun(0x104, 1, {2048})})}),
                      Mp4Box("mdat", Bytes(8, 1))};
  seeds.push_back(BuildM4a(fragmented));

  // The packed fields follow the AAC AudioSpecificConfig with explicit SBR. They are object type 5
  // (SBR), frequency index 6 (24000 Hz), 2 channels, extension frequency index 3 (48000 Hz), then
  // underlying type 2 (AAC LC).
  M4aLayout sbr = plain;
  M4aTrackLayout sbr_track;
  EsdsOptions esds;
  esds.long_lengths = true;
  esds.es_flags = 0xE0;
  sbr_track.sample_entry = SoundEntry("mp4a", Esds(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}}), esds));
  sbr_track.sample_table = Stz2(16, {300, 310});
  sbr.tracks = {Trak(sbr_track)};
  // Data type 1 is UTF-8 and type 2 is UTF-16. The bytes given are malformed in both: E0 80 is not
  // a valid UTF-8 start, and the UTF-16 text ends on a lone high surrogate 0xD800.
  sbr.udta = UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(0, BytesOf("x")), DataAtom(2, Bytes{0, 'A', 0xD8, 0})}),
                            IlstItem("\xA9nam", {DataAtom(1, Bytes{'T', 0xE0, 0x80, 'x'})})},
                           false);
  seeds.push_back(BuildM4a(sbr));

  // Version-1 mdhd and tkhd boxes use 64-bit times. The config is plain AAC LC at 24000 Hz in
  // stereo, then three GASpecificConfig bits. After that comes the 11-bit sync extension 0x2B7
  // announcing SBR (type 5, present flag 1) at extension index 3.
  M4aLayout sync_extension = plain;
  M4aTrackLayout sync_track;
  sync_track.mdhd_version = 1;
  sync_track.tkhd_version = 1;
  sync_track.sample_entry =
      Mp4aEntry(PackBits({{2, 5}, {6, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}), 2);
  sync_track.sample_table = Stz2(8, {100, 200, 255});
  sync_extension.tracks = {Trak(sync_track)};
  // Built by hand rather than with BuildM4a, so the ftyp box uses a 64-bit size and the mdat box
  // runs to the end of the file.
  Bytes sync_file = Concat({Mp4Box64("ftyp", BytesOf("M4A ")), Moov(sync_extension), Mp4BoxToEnd("mdat", Bytes(16, 2))});
  seeds.push_back(sync_file);

  M4aLayout wave = plain;
  M4aTrackLayout wave_track;
  wave_track.sample_entry =
      SoundEntry("mp4a", Mp4Box("wave", Concat({Mp4Box("frma", BytesOf("mp4a")), Esds(AacConfig(31, 15, 1))})), 1);
  // A video-handler track comes before the audio track, so the reader must pick the track by its
  // handler. The audio entry wraps frma and esds in a QuickTime wave box.
  wave.tracks = {Trak(M4aTrackLayout{.handler = "vide"}), Trak(wave_track)};
  seeds.push_back(BuildM4a(wave));

  // Four bytes that begin like an ID3 header, not an MP4 box.
  seeds.push_back(BytesOf("ID3\x03"));

  // A streaming download (the media header gives the whole duration, the
  // fragments the samples), AMR, and protected AAC with an 8-bit title.
  M4aLayout download = plain;
  // The media header gives 2048 ticks at 1000 per second while the stz2 table is empty. The trun
  // with flags 0 gives only a count of 2, so sizes and durations fall back to the trex defaults.
  M4aTrackLayout download_track;
  download_track.timescale = 1000;
  download_track.duration = 2048;
  download_track.sample_table = Stz2(8, {});
  download.tracks = {Trak(download_track)};
  download.mvex = Mp4Box("mvex", Trex(1, 1024, 300));
  download.after = {Moof({Traf({Tfhd(1), Trun(0, 2)})}), Mp4Box("mdat", Bytes(8, 1))};
  seeds.push_back(BuildM4a(download));

  // An AMR entry with a media duration of 500 at timescale 50, that is 10 seconds.
  M4aLayout amr = plain;
  M4aTrackLayout amr_track;
  amr_track.sample_entry = AmrEntry("samr");
  amr_track.timescale = 50;
  amr_track.duration = 500;
  amr.tracks = {Trak(amr_track)};
  seeds.push_back(BuildM4a(amr));

  M4aLayout store = plain;
  M4aTrackLayout store_track;
  // Protected AAC uses an enca entry around the usual esds. The title's 0xD8 byte has no UTF-8
  // continuation byte after it.
  store_track.sample_entry = EncaEntry(Esds(AacConfig(2, 3, 2)));
  store.tracks = {Trak(store_track)};
  store.udta = UdtaWithItems({IlstItem("\xA9nam", {DataAtom(1, Bytes{'M', 0xD8})})});
  seeds.push_back(BuildM4a(store));
  return seeds;
}

// A row as a reader gives it for a file of `size` bytes at `path`: an MP3's
// figures, or those of an ".m4a" file read with --read-m4a or not.
app::TKeptRow KeptRow(const std::string& path, std::int64_t size, const std::string& title, bool read_m4a) {
  app::TKeptRow kept;
  kept.RelativePath = path;
  // Both stamp fields are derived from the size, so rows of different sizes never share a stamp.
  kept.Stamp = {size, 1'600'000'000'000'000'000 + size};
  kept.Row.Artist = "Artist";
  kept.Row.Title = title;
  kept.Row.Album = size % 2 ? "" : "Album";
  kept.Row.Size = static_cast<std::int32_t>(size);
  const bool mp3 = app::RowKindOf(path) == app::TRowKind::rkMp3;
  // MP3 rows, and .m4a rows read with --read-m4a, get full figures. An .m4a row without it gets
  // the unread length and zero bit rate and sample rate.
  kept.Row.Length = mp3 || read_m4a ? 215 : app::kUnreadM4aLength;
  kept.Row.Bitrate = mp3 || read_m4a ? 128 : 0;
  kept.Row.SampleRate = mp3 || read_m4a ? 44100 : 0;
  return kept;
}

// Caches of kept rows as a run writes them: one row, many rows of every kind,
// long texts, and each set of options.
std::vector<Bytes> KeptRowsSeeds() {
  const Bytes database = {'d', 'b', 'h', 'm', 0, 0, 0, 0x68};
  const app::TRowSettings plain{};
  const app::TRowSettings read_m4a{.CodePage = platform::TCodePage::cpWindows1251, .ReadM4a = true};
  std::vector<Bytes> seeds;
  seeds.push_back(app::BuildRowCache(plain, 0, database, {KeptRow("/mobile/Band - Song.mp3", 3441234, "Song", false)}));

  // Twelve rows spread over folders F0 to F2. Every fourth one (i = 3, 7, 11) is an .m4a file, and
  // sizes run from 1000 to 1011.
  std::vector<app::TKeptRow> many;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "/iTunes/Music/F" + std::to_string(i % 3) + "/" + std::to_string(i);
    many.push_back(KeptRow(name + (i % 4 == 3 ? ".m4a" : ".mp3"), 1000 + i, "T" + std::to_string(i), false));
  }
  many[1].Warned = true;
  // An MP3 without audio, and one of a free-format stream that nothing
  // confirmed (no bit rate, so no length, but its size and sample rate).
  many[2].Row.Size = many[2].Row.Length = many[2].Row.Bitrate = many[2].Row.SampleRate = 0;
  many[4].Row.Bitrate = 0;
  many[4].Row.Length = 0;
  seeds.push_back(app::BuildRowCache(plain, 0, database, many));

  // Texts at the cap, cut before a character of two bytes.
  app::TKeptRow long_texts = KeptRow("/mobile/Long.m4a", 77777, std::string(4094, 't') + "\xC3\xA9", true);
  long_texts.Row.Artist = std::string(4096, 'a');
  long_texts.Row.Album = "\xD0\x90\t\x01\xF0\x9F\x8E\xB5";
  long_texts.Row.SampleRate = 65535;
  seeds.push_back(app::BuildRowCache(read_m4a, 0, database,
                                     {long_texts, KeptRow("/mobile/Short.mp3", 5000, "Short", true)}));
  // A cache with no rows at all, under the second set of options.
  seeds.push_back(app::BuildRowCache(read_m4a, 0, database, {}));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string root = argv[1];
  // One seed counter per target folder, passed by reference to Write.
  int mp3 = 0, body = 0, build = 0, reader = 0, m4a = 0, kept_rows = 0;
  for (const Bytes& seed : M4aSeeds()) Write(root + "/m4a_file", m4a, seed);
  for (const Bytes& seed : KeptRowsSeeds()) Write(root + "/kept_rows", kept_rows, seed);
  const TextEncoding encodings[] = {TextEncoding::Latin1, TextEncoding::Utf16, TextEncoding::Utf16BE,
                                    TextEncoding::Utf8};
  for (int version : {2, 3, 4}) {
    for (TextEncoding encoding : encodings) {
      // ID3v2.2 and v2.3 define only Latin-1 and UTF-16 with a byte-order mark. Big-endian UTF-16
      // and UTF-8 are tried with v2.4 alone, giving 8 combinations in total, each writing two
      // tag_body and two mp3_file seeds.
      if (version != 4 && (encoding == TextEncoding::Utf16BE || encoding == TextEncoding::Utf8)) continue;
      const Bytes frames = AllFrames(version, encoding);
      // The tag-body target: version, flags and forced encoding, then the body.
      Write(root + "/tag_body", body, support::Concat({{static_cast<std::uint8_t>(version - 2), 0, 1}, frames}));
      // The second body seed sets flag 0x80 with the frames unsynchronised as a whole, and leaves
      // the forced encoding at 0.
      Write(root + "/tag_body", body,
            support::Concat({{static_cast<std::uint8_t>(version - 2), 0x80, 0}, support::Unsynchronise(frames)}));
      support::TagSpec tag;
      tag.major_version = static_cast<std::uint8_t>(version);
      tag.frames = frames;
      tag.padding = 16;
      if (version == 3) tag.extended_header = support::ExtendedHeaderV23(16, 0x1234);
      if (version == 4) tag.extended_header = support::ExtendedHeaderV24(true, 0x1234, 0x5A);
      // An MPEG-1 joint-stereo Xing frame follows the tag. The unsynchronised copy below uses
      // MPEG-2 mono with an Info header, which moves the VBR header to a different offset within
      // the frame.
      Write(root + "/mp3_file", mp3, support::Concat({support::BuildTag(tag), Audio(3, 1, "Xing")}));
      tag.unsynchronise = true;
      Write(root + "/mp3_file", mp3, support::Concat({support::BuildTag(tag), Audio(2, 3, "Info")}));
    }
  }
  support::Id3v1Fields trailer;
  trailer.Artist = "Artist";
  trailer.SongName = "Song";
  trailer.AlbumTrack = 7;
  // Plain frames and an ID3v1 trailer with no ID3v2 tag; version code 0 below is MPEG-2.5.
  Write(root + "/mp3_file", mp3, support::Concat({Audio(3, 0, nullptr), support::BuildId3v1Trailer(trailer)}));
  Write(root + "/mp3_file", mp3, Audio(0, 3, "Xing"));
  // A header of major version 5, which ID3v2 does not define, with a 4-byte body of zeros.
  Write(root + "/mp3_file", mp3, support::Concat({support::TagHeader(5, 0, 4), {0, 0, 0, 0}, Audio(3, 0, nullptr)}));
  // An APEv2 tag at the end, the only one of the file; and one before a
  // trailer of spaces.
  const Bytes ape = support::ApeTag(
      support::Concat({support::ApeItem("Artist", support::Raw("Band")), support::ApeItem("Title", support::Raw("Song")),
                       support::ApeItem("Cover Art (Front)", Bytes(300, 0xFF), 2)}),
      true, std::nullopt, 3);
  Write(root + "/mp3_file", mp3, support::Concat({Audio(3, 0, nullptr), ape}));
  support::Id3v1Fields spaces;
  spaces.Padding = ' ';
  // The trailer's text fields are padded with spaces.
  Write(root + "/mp3_file", mp3, support::Concat({Audio(3, 0, nullptr), ape, support::BuildId3v1Trailer(spaces)}));
  // Tags longer than the file (plain: its whole frames are read;
  // unsynchronised: it cannot be read), and a frame in an encoding that does
  // not exist; the row comes from the frames, the trailer or the name.
  const Bytes title = support::TextFrame(3, "TIT2", TextEncoding::Latin1, u"Song");
  // 0x0FFFFFFF is the largest 28-bit synchsafe size, 268435455 bytes, far beyond these few hundred
  // bytes.
  for (std::uint8_t flags : {0x00, 0x80})
    Write(root + "/mp3_file", mp3,
          support::Concat({support::TagHeader(3, flags, 0x0FFFFFFF), title, Audio(3, 0, nullptr),
                           support::BuildId3v1Trailer(trailer)}));
  Bytes unknown_encoding = title;
  unknown_encoding[10] = 9;  // the encoding byte after the frame header
  // The tag size equals the one frame, so the tag ends right where the audio starts.
  Write(root + "/mp3_file", mp3,
        support::Concat({support::TagHeader(3, 0, static_cast<std::uint32_t>(unknown_encoding.size())),
                         unknown_encoding, Audio(3, 0, nullptr)}));

  // Fields are split by 0x1F and rows by 0x1E: path, artist, title, album, bit rate, size, length,
  // sample rate. Literals are broken after \x1f before digits or a hex letter, since a hex escape
  // would otherwise swallow them. The second row has figures of -1 and a Latin-1 byte in its path.
  const std::string rows[] = {
      std::string("E:\\mobile\\Band - Song.mp3\x1f" "Band\x1fSong\x1f\x1f" "128\x1f" "3441234\x1f" "215\x1f" "44100"),
      std::string("E:\\a.m4a\x1f\x1f\x1f\x1f" "0\x1f" "5000\x1f" "600\x1f" "0\x1e"
                  "E:\\iTunes\\x\\caf\xe9.mp3\x1f" "Caf\xc3\xa9\x1fT\x1f" "A\x1f-1\x1f" "1\x1f" "2\x1f-1"),
  };
  for (const std::string& row : rows) Write(root + "/database_build", build, support::BytesOf(row));

  for (std::size_t tracks : {0, 1, 3}) {
    std::vector<trackdb::TrackRow> rows;
    for (std::size_t i = 0; i < tracks; ++i) {
      const std::string n = std::to_string(i);
      rows.push_back({.Path = "E:\\mobile\\A" + n + " - T.mp3", .Artist = "A" + n, .Title = "T" + n,
                      .Album = i % 2 ? "" : "Album", .Size = 10000 + static_cast<std::int32_t>(i), .Length = 215,
                      .Bitrate = 128, .SampleRate = 44100});
    }
    // Reset before each build so every database starts from the same random state and seeds are
    // repeatable.
    trackdb::ResetItemRandom();
    Write(root + "/database_reader", reader, trackdb::BuildDatabase(rows));
  }
  return 0;
}
