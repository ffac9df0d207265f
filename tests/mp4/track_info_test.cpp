// The figures and texts of MP4 files built byte by byte, read from memory.
#include "mp4/track_info.h"

#include <gtest/gtest.h>

#include <functional>

#include "mp4/mp4_error.h"
#include "platform/stream.h"
#include "support/mp4_builder.h"
#include "support/tag_builder.h"

namespace mp4 {
namespace {

using support::Bytes;
using namespace support;

using platform::TCodePage;

// Builds an in-memory TFileStream over the given bytes, named "Band - Song.m4a", with the byte
// count as its 64-bit size, then reads it. The code page defaults to Windows-1252, so every case
// reads with it unless it passes another. The buffer from `GetParam().file()` is a temporary that
// lasts until the end of the full expression, so it outlives the whole read.
TMp4TrackInfo ReadBytes(const Bytes& bytes, TCodePage code_page = TCodePage::cpWindows1252) {
  platform::TFileStream file("Band - Song.m4a", bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return ReadMp4TrackInfo(file, code_page);
}

// A file of the default layout with one change to its audio track.
Bytes WithTrack(const std::function<void(M4aTrackLayout&)>& change) {
  // The track starts from M4aTrackLayout's defaults, and `change` runs before Trak turns it into
  // bytes, so each case edits only the fields it names.
  M4aTrackLayout track;
  change(track);
  // The movie and every other part keep BuildM4a's defaults; only the list of tracks is replaced,
  // by this single trak.
  M4aLayout layout;
  layout.tracks = {Trak(track)};
  layout.audio_bytes = 50000;  // no sample size of the cases is larger than the file
  return BuildM4a(layout);
}

// Sets only the sample entry, so the length and bit rate stay those of the default track. Every
// case that uses this expects 10 s and 32 kbit/s, and only the sample rate differs.
Bytes WithEntry(const Bytes& sample_entry) {
  return WithTrack([&](M4aTrackLayout& track) { track.sample_entry = sample_entry; });
}

// A track (timescale 1000) whose samples come in fragments; by default its
// moov holds no samples. `mvex_children` go into moov/mvex.
Bytes Fragmented(const Bytes& mvex_children, std::vector<Bytes> moofs, std::uint64_t moov_duration = 0,
                 const Bytes& moov_sample_table = Stsz(0, 0)) {
  // Track ID 2 matches the Trex and Tfhd calls of the fragment cases. A timescale of 1000 makes
  // every duration in those cases a count of milliseconds, e.g. 1000 per sample is 1 s.
  M4aTrackLayout track;
  track.timescale = 1000;
  // By default the media header gives 0, so the length comes from the fragments alone; the cases
  // that pass 2000 or 3000 test how a media header duration combines with them.
  track.duration = moov_duration;
  track.track_id = 2;
  // The default Stsz(0, 0) is a size table with no samples. Passing {} drops the table, and a
  // table with samples puts the first part of the track in the moov.
  track.sample_table = moov_sample_table;
  M4aLayout layout;
  layout.tracks = {Trak(track)};
  // The children are wrapped here, so callers pass only bare boxes such as Mehd and Trex, joined
  // with Concat when there are several.
  layout.mvex = Mp4Box("mvex", mvex_children);
  layout.audio_bytes = 50000;
  // The moofs are moved into the layout's `after` list; a case may put other boxes among them,
  // such as an mdat between two moofs.
  layout.after = std::move(moofs);
  return BuildM4a(layout);
}

// One expected reading: the length in whole seconds, the bit rate in kbit/s (both rounded half to
// even, as the table's comments trace) and the sample rate in Hz. `file` is a function so each
// file is built when its test runs, not while the static table is initialised.
struct FiguresCase {
  const char* name;
  std::function<Bytes()> file;
  std::int32_t length;
  std::int32_t bitrate;
  std::uint32_t sample_rate;
};

class FiguresTest : public ::testing::TestWithParam<FiguresCase> {};

// The three figures are checked with non-fatal EXPECTs, so one wrong figure still reports the
// other two.
TEST_P(FiguresTest, ReadsLengthBitRateAndSampleRate) {
  const TMp4TrackInfo info = ReadBytes(GetParam().file());
  EXPECT_EQ(info.LengthSeconds, GetParam().length);
  EXPECT_EQ(info.Bitrate, GetParam().bitrate);
  EXPECT_EQ(info.SampleRate, GetParam().sample_rate);
}

// A duration of 0, or the all-ones value of either header version, gives 0 for both length and bit
// rate. A bit rate of 0 beside a nonzero length marks sizes that are missing or corrupt. A length
// that rounds to 0 can still carry a bit rate, as in the 10 ms case.
const FiguresCase kFiguresCases[] = {
    // 441000 / 44100 = 10 s; 100 samples of 400 bytes = 32 kbit/s.
    {"MovieBeforeTheAudio", [] { return BuildM4a({}); }, 10, 32, 44100},
    {"MovieAfterTheAudio", [] { M4aLayout layout; layout.movie_at_end = true; layout.audio_bytes = 100000; return BuildM4a(layout); }, 10, 32, 44100},
    {"CutDownloadKeepsItsMovie", [] {
       // Adds an mdat with a 100-byte body after the finished file, then drops the last 50 bytes,
       // so the file ends inside a box that claims more than is left. The movie, which comes
       // before the audio in this layout, still gives the default figures.
       Bytes file = BuildM4a({});
       Append(file, Mp4Box("mdat", Bytes(100, 1)));
       file.resize(file.size() - 50);
       return file;
     }, 10, 32, 44100},
    // 200.5 s rounds to 200, 10.5 to 10 and 11.5 to 12; 40000 bytes over 200.5 s are 1.6 kbit/s.
    {"MediaHeaderVersion1WithLengthTieToEven", [] { return WithTrack([](M4aTrackLayout& t) { t.mdhd_version = 1; t.tkhd_version = 1; t.timescale = 48000; t.duration = 48000ull * 200 + 24000; }); }, 200, 2, 44100},
    {"LengthTieRoundsDownToEven", [] { return WithTrack([](M4aTrackLayout& t) { t.duration = 441000 + 22050; }); }, 10, 30, 44100},
    {"LengthTieRoundsUpToEven", [] { return WithTrack([](M4aTrackLayout& t) { t.duration = 441000 + 22050 * 3; }); }, 12, 28, 44100},
    // 40625 bytes over 10 s: 32.5 kbit/s gives 32; 41875 bytes: 33.5 gives 34.
    {"BitRateTieRoundsDownToEven", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(40625, 1); }); }, 10, 32, 44100},
    {"BitRateTieRoundsUpToEven", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(41875, 1); }); }, 10, 34, 44100},
    {"DurationZeroGivesBitRateZero", [] { return WithTrack([](M4aTrackLayout& t) { t.duration = 0; }); }, 0, 0, 44100},
    {"UnknownDurationVersion0IsZero", [] { return WithTrack([](M4aTrackLayout& t) { t.duration = 0xFFFFFFFFu; }); }, 0, 0, 44100},
    {"UnknownDurationVersion1IsZero", [] { return WithTrack([](M4aTrackLayout& t) { t.mdhd_version = 1; t.duration = ~0ull; }); }, 0, 0, 44100},
    // Sizes 1000 + 2000 + 3000 over 10 s: 4.8 kbit/s.
    {"SampleSizeTableEntries", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(0, 3, {1000, 2000, 3000}); }); }, 10, 5, 44100},
    {"CompactSizes16Bit", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stz2(16, {20000, 20000}); }); }, 10, 32, 44100},
    // 1000 bytes in 1 s: 8 kbit/s.
    {"CompactSizes8Bit", [] { return WithTrack([](M4aTrackLayout& t) { t.timescale = 1000; t.duration = 1000; t.sample_table = Stz2(8, {250, 250, 250, 250}); }); }, 1, 8, 44100},
    // 15 + 1 + 4 = 20 bytes in 10 ms: 16 kbit/s; the first size is a byte's high half.
    {"CompactSizes4BitHighHalfFirst", [] { return WithTrack([](M4aTrackLayout& t) { t.timescale = 1000; t.duration = 10; t.sample_table = Stz2(4, {15, 1, 4}); }); }, 0, 16, 44100},
    {"StszCountsBeforeStz2", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Concat({Stz2(16, {1, 1}), Stsz(400, 100)}); }); }, 10, 32, 44100},
    {"FirstStszCounts", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Concat({Stsz(400, 100), Stsz(800, 100)}); }); }, 10, 32, 44100},
    {"SampleLargerThanTheFileMarksSizesCorrupt", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(0, 2, {100, 0x7FFFFFFF}); }); }, 10, 0, 44100},
    {"CommonSizeLargerThanTheFileMarksSizesCorrupt", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(0x7FFFFFFF, 1); }); }, 10, 0, 44100},
    {"CommonSizeOfNoSamplesIsNotCorrupt", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Concat({Stsz(0x7FFFFFFF, 0)}); }); }, 10, 0, 44100},
    {"NoSampleTable", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = {}; }); }, 10, 0, 44100},
    // Fragments (track 2, timescale 1000). mehd in the movie's timescale (1000): 15 s.
    {"FragmentDurationFromMehdVersion0", [] { return Fragmented(Concat({Mehd(0, 15000), Trex(2, 500, 0)}), {Moof({Traf({Tfhd(2), Trun(0x200, 2, {15000, 15000})})})}); }, 15, 16, 44100},
    {"FragmentDurationFromMehdVersion1", [] { return Fragmented(Concat({Mehd(1, 15000), Trex(2, 500, 0)}), {Moof({Traf({Tfhd(2), Trun(0x200, 2, {15000, 15000})})})}); }, 15, 16, 44100},
    // mehd 0 and no sample in the moov: the 2 × 500 from trex alone = 1 s,
    // though the media header says 1000 as well; 30000 bytes: 240 kbit/s.
    {"MehdZeroFallsBackToSampleDurations", [] { return Fragmented(Concat({Mehd(0, 0), Trex(2, 500, 0)}), {Moof({Traf({Tfhd(2), Trun(0x200, 2, {15000, 15000})})})}, 1000); }, 1, 240, 44100},
    {"PerSampleDurationsAndSizes", [] { return Fragmented(Trex(2, 7, 7), {Moof({Traf({Tfhd(2, 9, 9), Trun(0x301 | 0xC00, 2, {1500, 10000, 0, 0, 1500, 20000, 0, 0})})})}); }, 3, 80, 44100},
    // tfhd's defaults (after a 64-bit base data offset) win over trex's: 4 × 1000 ms, 4 × 5000 bytes.
    {"TrackFragmentDefaults", [] { return Fragmented(Trex(2, 7, 7), {Moof({Traf({Tfhd(2, 1000, 5000, true), Trun(0x005, 4)})})}); }, 4, 40, 44100},
    {"TrackExtendsDefaults", [] { return Fragmented(Concat({Trex(1, 3, 3), Trex(2, 1000, 5000)}), {Moof({Traf({Tfhd(2), Trun(0, 4)})})}); }, 4, 40, 44100},
    {"EveryFragmentAndRunCounts", [] {
       // The first moof holds three runs of one sample each: two in one traf and one in a second
       // traf. An mdat sits between the moofs, and the second moof adds one more run. That makes 4
       // samples of 1000 ms and 5000 bytes: 4 s, and 20000 × 8 bits / 4 s = 40 kbit/s.
       return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 1), Trun(0, 1)}), Traf({Tfhd(2), Trun(0, 1)})}),
                                             Mp4Box("mdat", Bytes(10, 0)), Moof({Traf({Tfhd(2), Trun(0, 1)})})});
     }, 4, 40, 44100},
    {"FragmentsOfOtherTracksDoNotCount", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(3), Trun(0, 9)}), Traf({Tfhd(2), Trun(0, 4)})})}); }, 4, 40, 44100},
    // A streaming download: the media header already gives the whole 2 s that the
    // fragments hold (2 × 1000 ms, 2 × 5000 bytes: 40 kbit/s), and the movie holds
    // no sample, by a count of 0 or without a size table; counted once.
    {"WholeDurationInMediaHeaderEmptyStsz", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 2)})})}, 2000); }, 2, 40, 44100},
    {"WholeDurationInMediaHeaderEmptyStz2", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 2)})})}, 2000, Stz2(16, {})); }, 2, 40, 44100},
    {"WholeDurationInMediaHeaderNoSizeTable", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 2)})})}, 2000, {}); }, 2, 40, 44100},
    // The first part in the moov (2 samples, 2 s), the rest in fragments: 4 s,
    // 20000 bytes: 40 kbit/s.
    {"MoovSamplesPlusFragments", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 2)})})}, 2000, Stsz(5000, 2)); }, 4, 40, 44100},
    {"MoovSamplesInStz2PlusFragments", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 2)})})}, 2000, Stz2(16, {5000, 5000})); }, 4, 40, 44100},
    // Fragments without a sample of the track leave the media header's 3 s.
    {"FragmentsWithoutSamplesOfTheTrack", [] { return Fragmented(Trex(2, 1000, 5000), {Moof({Traf({Tfhd(2), Trun(0, 0)}), Traf({Tfhd(3), Trun(0, 4)})})}, 3000); }, 3, 0, 44100},
    {"DefaultSizeLargerThanTheFileMarksSizesCorrupt", [] { return Fragmented(Trex(2, 1000, 0x7FFFFFFF), {Moof({Traf({Tfhd(2), Trun(0, 4)})})}); }, 4, 0, 44100},
    // Sample rates.
    {"ExplicitSbrGivesTheExtensionRate", [] { return WithEntry(Mp4aEntry(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}}))); }, 10, 32, 48000},
    {"ParametricStereoGivesTheExtensionRate", [] { return WithEntry(Mp4aEntry(PackBits({{29, 5}, {7, 4}, {1, 4}, {4, 4}, {2, 5}}))); }, 10, 32, 44100},
    {"ExplicitExtensionRateIn24Bits", [] { return WithEntry(Mp4aEntry(PackBits({{5, 5}, {8, 4}, {2, 4}, {15, 4}, {37800, 24}, {2, 5}}))); }, 10, 32, 37800},
    {"SyncExtensionWithSbrGivesTheExtensionRate", [] { return WithEntry(Mp4aEntry(PackBits({{2, 5}, {6, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}))); }, 10, 32, 48000},
    {"SyncExtensionAfterCoreCoderDelay", [] { return WithEntry(Mp4aEntry(PackBits({{2, 5}, {6, 4}, {2, 4}, {0, 1}, {1, 1}, {0x3FFF, 14}, {0, 1}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}))); }, 10, 32, 48000},
    {"SyncExtensionWithoutSbrGivesTheCoreRate", [] { return WithEntry(Mp4aEntry(PackBits({{2, 5}, {6, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {0, 1}, {3, 4}}))); }, 10, 32, 24000},
    {"SyncExtensionNeedsSixteenBits", [] { return WithEntry(Mp4aEntry(PackBits({{2, 5}, {6, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 4}}))); }, 10, 32, 24000},
    {"NoSyncExtensionWithoutChannelConfiguration", [] { return WithEntry(Mp4aEntry(PackBits({{2, 5}, {6, 4}, {0, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}))); }, 10, 32, 24000},
    {"EscapedObjectTypeAndExplicitRate", [] { return WithEntry(Mp4aEntry(PackBits({{31, 5}, {10, 6}, {15, 4}, {22000, 24}, {1, 4}}))); }, 10, 32, 22000},
    {"AudioSpecificConfigTooShortGivesTheTimescale", [] { return WithEntry(Mp4aEntry(Bytes{0x12})); }, 10, 32, 44100},
    {"EsdsFlagsLongLengthsAndOtherDescriptors", [] {
       // es_flags, long_lengths and descriptor_before_es are all set at once around AacConfig(2,
       // 3, 2), the same config that the plain sound description cases read as 48000.
       EsdsOptions options;
       options.es_flags = 0xE0;
       options.long_lengths = true;
       options.descriptor_before_es = true;
       return WithEntry(SoundEntry("mp4a", Esds(AacConfig(2, 3, 2), options)));
     }, 10, 32, 48000},
    {"EsdsInsideWave", [] { return WithEntry(SoundEntry("mp4a", Mp4Box("wave", Concat({Mp4Box("frma", BytesOf("mp4a")), Esds(AacConfig(2, 3, 2))})), 1)); }, 10, 32, 48000},
    {"SoundDescriptionVersion1", [] { return WithEntry(Mp4aEntry(AacConfig(2, 3, 2), 1)); }, 10, 32, 48000},
    {"SoundDescriptionVersion2", [] { return WithEntry(Mp4aEntry(AacConfig(2, 3, 2), 2)); }, 10, 32, 48000},
    {"Mp4aWithoutEsdsGivesTheTimescale", [] { return WithEntry(SoundEntry("mp4a", Mp4Box("free", {}))); }, 10, 32, 44100},
    // Protected AAC reads as mp4a, whatever the time scale (10 MHz here).
    {"EncaWithSbr", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = EncaEntry(Esds(PackBits({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}}))); t.timescale = 10000000; t.duration = 100000000; }); }, 10, 32, 48000},
    {"EncaEsdsInsideWaveVersion1", [] { return WithEntry(EncaEntry(Mp4Box("wave", Concat({Mp4Box("frma", BytesOf("mp4a")), Esds(AacConfig(2, 3, 2))})), 1)); }, 10, 32, 48000},
    {"EncaWithoutEsdsGivesTheTimescale", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = EncaEntry({}); t.timescale = 22050; t.duration = 220500; }); }, 10, 32, 22050},
    // AMR: a time scale (and rate field) of 50 frames a second; the rate is the kind's.
    {"AmrNarrowBand", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = AmrEntry("samr"); t.timescale = 50; t.duration = 500; }); }, 10, 32, 8000},
    {"AmrWideBand", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = AmrEntry("sawb"); t.timescale = 50; t.duration = 500; }); }, 10, 32, 16000},
    {"Alac", [] { return WithEntry(AlacEntry(48000)); }, 10, 32, 48000},
    {"AlacVersion1HighRate", [] { return WithEntry(AlacEntry(192000, 1)); }, 10, 32, 192000},
    {"OtherEntryGivesTheTimescaleNotItsRateField", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = SoundEntry("ac-3", {}, 0, 8000); t.timescale = 48000; t.duration = 480000; }); }, 10, 32, 48000},
    {"NoSampleEntry", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_entry = {}; }); }, 10, 32, 44100},
    // Box sizes: 64-bit and running to the end of the parent, and a broken box
    // behind the ones sought, which is never read.
    {"SixtyFourBitAndToTheEndSizes", [] {
       // The trak is built normally, and its first 8 bytes (the 32-bit size and the type) are cut
       // off so the body can be wrapped again as a box whose size runs to the end of moov. The
       // ftyp and moov use 64-bit sizes and the file has no mdat. The figures still match the
       // default, so the bit rate comes from the size table alone.
       const Bytes trak = Trak(M4aTrackLayout{});
       const Bytes moov = Mp4Box64("moov", Concat({Mvhd(0, 1000, 10000), Mp4Box("free", {}), Mp4BoxToEnd("trak", Bytes(trak.begin() + 8, trak.end()))}));
       return Concat({Mp4Box64("ftyp", BytesOf("M4A ")), moov});
     }, 10, 32, 44100},
    {"SixtyFourBitChild", [] {
       // The same trak body is wrapped again with a 64-bit size inside a normal moov, and an mdat
       // whose size runs to the end of the file follows the movie.
       const Bytes trak = Trak(M4aTrackLayout{});
       M4aLayout layout;
       layout.tracks = {Mp4Box64("trak", Bytes(trak.begin() + 8, trak.end()))};
       layout.after = {Mp4BoxToEnd("mdat", Bytes(64, 1))};
       return BuildM4a(layout);
     }, 10, 32, 44100},
    {"BrokenBoxBehindTheSampleTablesIsNotRead", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Concat({Stsz(400, 100), Be32(0x7FFFFFFF), BytesOf("junk")}); }); }, 10, 32, 44100},
    {"OnlyTheFirstMovieCounts", [] {
       // Two boxes follow the first movie: a second moov holding a 99 s track, then a header
       // naming 'moov' with a size far above the 64 MB bound that MovieTooLarge rejects. The read
       // still gives the first movie's 10 s and raises no error, so nothing after the first moov
       // is examined.
       M4aLayout layout;
       M4aLayout other;
       other.tracks = {Trak(M4aTrackLayout{.timescale = 1000, .duration = 99000})};
       layout.after = {Moov(other), Concat({Be32(0x7FFFFFF0u), BytesOf("moov"), Bytes(16, 0)})};
       return BuildM4a(layout);
     }, 10, 32, 44100},
    {"FirstAudioTrackCounts", [] {
       // The video track comes first and is passed over, though its 44100 units would give 1 s. Of
       // the two audio tracks only the first, the default 10 s one, counts, and the second's 30 s
       // does not.
       M4aTrackLayout video;
       video.handler = "vide";
       video.duration = 44100;
       M4aTrackLayout second;
       second.duration = 44100 * 3;
       M4aLayout layout;
       layout.tracks = {Trak(video), Trak(M4aTrackLayout{}), Trak(second)};
       return BuildM4a(layout);
     }, 10, 32, 44100},
    {"TrackWithoutHandlerIsPassedOver", [] {
       // First comes a trak with a media header but no handler, then one whose hdlr body is a
       // single zero 32-bit value with no handler type. Neither raises an error, and the third,
       // default track gives the figures.
       M4aLayout layout;
       layout.tracks = {Mp4Box("trak", Mp4Box("mdia", Mdhd(0, 1, 1))), Mp4Box("trak", Mp4Box("mdia", Mp4FullBox("hdlr", 0, 0, Be32(0)))), Trak(M4aTrackLayout{})};
       return BuildM4a(layout);
     }, 10, 32, 44100},
};

// gtest takes each test's name from the case's `name`, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mp4, FiguresTest, ::testing::ValuesIn(kFiguresCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An expected failure. `message` is compared by exact text with what() of the EMp4Error raised
// while reading `file`.
struct ErrorCase {
  const char* name;
  std::function<Bytes()> file;
  const char* message;
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Only EMp4Error is caught. A read that returns reaches FAIL, and any other exception escapes to
// gtest, which also marks the test failed.
TEST_P(ErrorTest, RaisesTheReason) {
  try {
    ReadBytes(GetParam().file());
    FAIL() << "no error";
  } catch (const EMp4Error& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// Several kinds of damage share "no movie box". They are an empty file, a file of another format,
// no moov at all, a moov cut short by one byte, and a moov behind an mdat whose 1000-byte size
// runs past the end, so the scan never reaches it.
const ErrorCase kErrorCases[] = {
    {"EmptyFile", [] { return Bytes(); }, "no movie box"},
    {"Mp3File", [] { return Concat({BytesOf("ID3"), Bytes{3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00}, Bytes(400, 0)}); }, "no movie box"},
    {"NoMovie", [] { return Concat({Ftyp(), Mp4Box("mdat", Bytes(10, 0))}); }, "no movie box"},
    {"MovieCutShort", [] { Bytes file = BuildM4a([] { M4aLayout s; s.movie_at_end = true; return s; }()); file.pop_back(); return file; }, "no movie box"},
    {"MovieBehindAnAudioBoxThatRunsPastTheEnd", [] { return Concat({Ftyp(), Be32(1000), BytesOf("mdat"), Moov({})}); }, "no movie box"},
    {"MovieTooLarge", [] { return Concat({Ftyp(), Be32(64 * 1024 * 1024 + 1), BytesOf("moov"), Bytes(100, 0)}); }, "movie box too large"},
    {"TopLevelBoxShorterThanItsHeader", [] { return Concat({Ftyp(), Be32(4), BytesOf("free"), Moov({})}); }, "box 'free' is shorter than its header"},
    {"SixtyFourBitSizeShorterThanItsHeader", [] { return Concat({Ftyp(), Be32(1), BytesOf("free"), Be64(15), Moov({})}); }, "box 'free' is shorter than its header"},
    {"ChildRunsPastTheMovie", [] {
       // moov_extra adds only an 8-byte header that claims 100 bytes, with no body, so the 'udta'
       // child claims more than the moov around it has left.
       M4aLayout layout;
       layout.moov_extra = Concat({Be32(100), BytesOf("udta")});
       return BuildM4a(layout);
     }, "box 'udta' runs past the end of 'moov'"},
    {"NoAudioTrack", [] { M4aLayout layout; layout.tracks = {Trak(M4aTrackLayout{.handler = "vide"})}; return BuildM4a(layout); }, "no audio track"},
    {"HandlerTooShort", [] { M4aLayout layout; layout.tracks = {Mp4Box("trak", Mp4Box("mdia", Mp4FullBox("hdlr", 0, 0, Concat({Be32(0), BytesOf("sou")}))))}; return BuildM4a(layout); }, "no audio track"},
    {"NoMediaHeader", [] { return WithTrack([](M4aTrackLayout& t) { t.with_mdhd = false; }); }, "the audio track has no media header"},
    {"MediaTimescaleZero", [] { return WithTrack([](M4aTrackLayout& t) { t.timescale = 0; }); }, "the audio track's timescale is 0"},
    {"MovieTimescaleZeroWithMehd", [] { M4aLayout layout; layout.mvhd = Mvhd(0, 0, 0); layout.mvex = Mp4Box("mvex", Mehd(0, 10)); return BuildM4a(layout); }, "the movie's timescale is 0"},
    {"MediaHeaderTooShort", [] {
       // The trak holds an hdlr of "soun" and an mdhd of version 1 whose body is a single 64-bit
       // value. The error names the box that is too short.
       M4aLayout layout;
       layout.tracks = {Mp4Box("trak", Mp4Box("mdia", Concat({Hdlr("soun"), Mp4FullBox("mdhd", 1, 0, Be64(1))})))};
       return BuildM4a(layout);
     }, "box 'mdhd' too short"},
    {"SizeTableShorterThanItsCount", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stsz(0, 3, {1, 2}); }); }, "box 'stsz' holds fewer sizes than its count"},
    {"CompactTableShorterThanItsCount", [] { return WithTrack([](M4aTrackLayout& t) { Bytes table = Stz2(16, {1, 2, 3}); table.resize(table.size() - 2); table[3] = static_cast<std::uint8_t>(table.size()); t.sample_table = table; }); }, "box 'stz2' holds fewer sizes than its count"},
    {"CompactTableFieldSize", [] { return WithTrack([](M4aTrackLayout& t) { t.sample_table = Stz2(12, {}); }); }, "box 'stz2' has a field size of 12 bits"},
    {"RunShorterThanItsCount", [] { return Fragmented(Trex(2, 1, 1), {Moof({Traf({Tfhd(2), Trun(0x300, 2, {1, 1, 1})})})}); }, "box 'trun' holds fewer samples than its count"},
    {"FragmentHeaderTooShort", [] { return Fragmented(Trex(2, 1, 1), {Moof({Traf({Mp4FullBox("tfhd", 0, 0x08, Be32(2)), Trun(0, 1)})})}); }, "box 'tfhd' too short"},
    {"ReservedFrequencyIndex", [] { return WithEntry(Mp4aEntry(AacConfig(2, 13, 2))); }, "sampling frequency index 13 is reserved"},
    {"ReservedExtensionFrequencyIndex", [] { return WithEntry(Mp4aEntry(PackBits({{5, 5}, {6, 4}, {2, 4}, {14, 4}, {2, 5}}))); }, "sampling frequency index 14 is reserved"},
    {"AlacConfigTooShort", [] { return WithEntry(SoundEntry("alac", Mp4FullBox("alac", 0, 0, Bytes(20, 0)))); }, "box 'alac' too short"},
    {"DataAtomTooShort", [] { M4aLayout layout; layout.udta = UdtaWithItems({IlstItem("\xA9nam", {Mp4FullBox("data", 0, 1, Bytes{0, 0})})}); return BuildM4a(layout); }, "box 'data' too short"},
};

INSTANTIATE_TEST_SUITE_P(Mp4, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected artist, title and album, all as UTF-8 strings. `udta` is the whole user data box
// put into an otherwise default file, and {} means none.
struct TextsCase {
  const char* name;
  Bytes udta;
  const char* artist;
  const char* title;
  const char* album;
};

class TextsTest : public ::testing::TestWithParam<TextsCase> {};

// Only udta differs from the default file, and the read uses the default Windows-1252 code page. A
// missing item reads as an empty string, not an error.
TEST_P(TextsTest, ReadsTheItems) {
  M4aLayout layout;
  layout.udta = GetParam().udta;
  const TMp4TrackInfo info = ReadBytes(BuildM4a(layout));
  EXPECT_EQ(info.Texts.Artist, GetParam().artist);
  EXPECT_EQ(info.Texts.Title, GetParam().title);
  EXPECT_EQ(info.Texts.Album, GetParam().album);
}

// Data type 1 is read as UTF-8 and type 2 as UTF-16 big endian. In an item with several data atoms
// the other types are skipped and the first text atom wins, so "Second" is never read. An item
// holding only a type 0 atom leaves its field empty, and of a repeated item only the first counts.
const TextsCase kTextsCases[] = {
    {"Utf8Items", TextItems("Sigur R\xC3\xB3s", "Hopp\xC3\xADpolla", "Takk"), "Sigur R\xC3\xB3s", "Hopp\xC3\xADpolla", "Takk"},
    {"MissingItemsAreEmpty", TextItems("", "Title", ""), "", "Title", ""},
    {"NoItemList", {}, "", "", ""},
    {"MetaStoredAsAPlainBox", UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("Artist"))})}, false), "Artist", "", ""},
    {"MetaTooShortHoldsNoTags", Mp4Box("udta", Mp4Box("meta", Bytes{0, 0})), "", "", ""},
    {"Utf16BigEndian", UdtaWithItems({IlstItem("\xA9nam", {DataAtom(2, Bytes{0x04, 0x1A, 0x04, 0x38, 0xD8, 0x3C, 0xDF, 0xB5})})}), "", "\xD0\x9A\xD0\xB8\xF0\x9F\x8E\xB5", ""},
    {"Utf16UnpairedSurrogateAndOddByte", UdtaWithItems({IlstItem("\xA9nam", {DataAtom(2, Bytes{0xD8, 0x00, 0x00, 0x41, 0x00})})}), "", "\xEF\xBF\xBD" "A\xEF\xBF\xBD", ""},
    {"OtherDataTypesAreSkipped", UdtaWithItems({IlstItem("\xA9" "alb", {DataAtom(21, Bytes{1}), DataAtom(13, BytesOf("jpg")), DataAtom(1, BytesOf("Album")), DataAtom(1, BytesOf("Second"))})}), "", "", "Album"},
    {"ItemWithoutTextIsEmpty", UdtaWithItems({IlstItem("\xA9nam", {DataAtom(0, BytesOf("x"))})}), "", "", ""},
    {"FirstOfARepeatedItemCounts", UdtaWithItems({IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("One"))}), IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("Two"))})}), "One", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Mp4, TextsTest, ::testing::ValuesIn(kTextsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A UTF-8 item that is not well-formed UTF-8 is an 8-bit text: read whole in
// the code page, as a file name that is not UTF-8. UTF-16 keeps U+FFFD.
struct CodePageCase {
  const char* name;
  Bytes title;
  // The title expected under each code page, written as UTF-8. Where the value is well-formed
  // UTF-8, both are the same bytes.
  const char* windows_1252;
  const char* windows_1251;
};

class CodePageTextTest : public ::testing::TestWithParam<CodePageCase> {};

// The file is built once and read twice, first in Windows-1252 and then in Windows-1251, so the
// two expected titles differ only by the code page passed.
TEST_P(CodePageTextTest, ReadsAValueThatIsNotUtf8InTheCodePage) {
  M4aLayout layout;
  layout.udta = UdtaWithItems({IlstItem("\xA9nam", {DataAtom(1, GetParam().title)})});
  const Bytes file = BuildM4a(layout);
  EXPECT_EQ(ReadBytes(file, TCodePage::cpWindows1252).Texts.Title, GetParam().windows_1252);
  EXPECT_EQ(ReadBytes(file, TCodePage::cpWindows1251).Texts.Title, GetParam().windows_1251);
}

const CodePageCase kCodePageCases[] = {
    // "M\xD8": "MØ" in Windows-1252, "MШ" in Windows-1251.
    {"OldTaggersLetter", Bytes{'M', 0xD8}, "M\xC3\x98", "M\xD0\xA8"},
    // A cut 3-byte form (E2 82) before a letter: every byte of the value in the
    // code page, the well-formed "é" (C3 A9) after it too.
    {"CutSequence", Bytes{'a', 0xE2, 0x82, 'b', 0xC3, 0xA9}, "a\xC3\xA2\xE2\x80\x9A" "b\xC3\x83\xC2\xA9", "a\xD0\xB2\xE2\x80\x9A" "b\xD0\x93\xC2\xA9"},
    // An overlong "/" (C0 AF) and a surrogate (ED A0 80).
    {"OverlongAndSurrogate", Bytes{0xC0, 0xAF, 0xED, 0xA0, 0x80}, "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\xD0\x90\xD0\x87\xD0\xBD\xC2\xA0\xD0\x82"},
    // The five bytes that Windows-1252 leaves unassigned keep their code points.
    {"UnassignedWindows1252Bytes", Bytes{0x81, 0x8D, 0x8F, 0x90, 0x9D}, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\xD0\x83\xD0\x8C\xD0\x8F\xD1\x92\xD1\x9C"},
    // Well-formed UTF-8 stays as it is in both.
    {"ValidUtf8Unchanged", BytesOf("Sigur R\xC3\xB3s \xF0\x9F\x8E\xB5"), "Sigur R\xC3\xB3s \xF0\x9F\x8E\xB5", "Sigur R\xC3\xB3s \xF0\x9F\x8E\xB5"},
};

INSTANTIATE_TEST_SUITE_P(Mp4, CodePageTextTest, ::testing::ValuesIn(kCodePageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone low surrogate is followed by the unit 00D8. The first becomes U+FFFD, and the second
// gives the same UTF-8 bytes as the Windows-1252 reading of 0xD8 in OldTaggersLetter, though this
// read uses Windows-1251. So UTF-16 text never goes through the code page.
TEST(CodePageText, Utf16KeepsTheReplacementCharacter) {
  M4aLayout layout;
  layout.udta = UdtaWithItems({IlstItem("\xA9nam", {DataAtom(2, Bytes{0xDC, 0x00, 0x00, 0xD8})})});
  EXPECT_EQ(ReadBytes(BuildM4a(layout), TCodePage::cpWindows1251).Texts.Title, "\xEF\xBF\xBD\xC3\x98");
}

// A value keeps at most its first 64 KB, cut before a character; only those
// bytes are judged and converted.
std::string Repeated(const std::string& text, std::size_t count) {
  // Joins `count` copies of `text`, and a count of 0 gives an empty string. The bound cases use it
  // both to build values and to spell out the expected titles.
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// `data_type` goes to DataAtom as in the texts cases: 1 for UTF-8 and 2 for UTF-16. `value` is a
// function so the megabyte and 80000-byte buffers are built only when their test runs.
struct BoundCase {
  const char* name;
  std::uint32_t data_type;
  std::function<Bytes()> value;
  std::string title;  // in Windows-1252
};

class ItemTextBoundTest : public ::testing::TestWithParam<BoundCase> {};

// A second item follows the long title, and its "After" shows that cutting a value does not throw
// off the reading of the items behind it.
TEST_P(ItemTextBoundTest, KeepsTheFirst64KBBeforeACharacter) {
  M4aLayout layout;
  layout.udta = UdtaWithItems({IlstItem("\xA9nam", {DataAtom(GetParam().data_type, GetParam().value())}), IlstItem("\xA9" "ART", {DataAtom(1, BytesOf("After"))})});
  const TMp4TrackInfo info = ReadBytes(BuildM4a(layout));
  // The sizes are compared first, so a wrong cut shows as two numbers before the diff of strings
  // that can run to 128 KB.
  EXPECT_EQ(info.Texts.Title.size(), GetParam().title.size());
  EXPECT_EQ(info.Texts.Title, GetParam().title);
  EXPECT_EQ(info.Texts.Artist, "After");
}

// Each bound is 65536 bytes. 32768 two-byte letters fill it exactly. "a" plus 32767 of them is
// 65535 bytes, so the lead byte at position 65536 goes. "a" plus 16383 four-byte characters is
// 65533 bytes, so the next character's first three bytes go. 70000 continuation bytes lose three,
// leaving 65533. 40000 UTF-16 units are 80000 bytes, cut to 32768 units. 32767 units take 65534
// bytes, so the first pair spans the bound and goes whole.
const BoundCase kBoundCases[] = {
    {"Utf8AtTheBoundIsWhole", 1, [] { return BytesOf(Repeated("\xC3\xA9", 32768)); }, Repeated("\xC3\xA9", 32768)},
    // "a" then 2-byte letters: the bound falls after a lead byte, which goes.
    {"Utf8CutBeforeATwoByteLetter", 1, [] { return BytesOf("a" + Repeated("\xC3\xA9", 40000)); }, "a" + Repeated("\xC3\xA9", 32767)},
    // "a" then 4-byte characters: three continuation bytes go back.
    {"Utf8CutBeforeAFourByteCharacter", 1, [] { return BytesOf("a" + Repeated("\xF0\x9F\x8E\xB5", 20000)); }, "a" + Repeated("\xF0\x9F\x8E\xB5", 16383)},
    // A megabyte of bytes that are not UTF-8: 65536 of them read in the code page.
    {"InvalidBytesCutThenInTheCodePage", 1, [] { return Bytes(1 << 20, 0xFF); }, Repeated("\xC3\xBF", 65536)},
    // Continuation bytes only: at most three go back, the rest is 8-bit text.
    {"ContinuationBytesOnly", 1, [] { return Bytes(70000, 0x98); }, Repeated("\xCB\x9C", 65533)},
    // A value whose first 64 KB are UTF-8 is UTF-8, whatever follows.
    {"InvalidBytesBeyondTheBoundAreNotJudged", 1, [] { return Concat({BytesOf(Repeated("\xC3\xA9", 32768)), Bytes{0xFF}}); }, Repeated("\xC3\xA9", 32768)},
    {"Utf16CutAtTheBound", 2, [] { Bytes value; for (int i = 0; i < 40000; ++i) Append(value, Bytes{0x04, 0x1A}); return value; }, Repeated("\xD0\x9A", 32768)},
    // A pair across the bound goes whole, with no U+FFFD for its first half.
    {"Utf16PairAcrossTheBound", 2, [] { Bytes value; for (int i = 0; i < 32767; ++i) Append(value, Bytes{0x00, 0x41}); for (int i = 0; i < 10; ++i) Append(value, Bytes{0xD8, 0x3C, 0xDF, 0xB5}); return value; }, Repeated("A", 32767)},
};

INSTANTIATE_TEST_SUITE_P(Mp4, ItemTextBoundTest, ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mp4
