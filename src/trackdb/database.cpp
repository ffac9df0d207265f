#include "trackdb/database.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "trackdb/playlist_records.h"
#include "trackdb/track_records.h"

namespace trackdb {

void AppendDatabaseHeader(ByteString& out, std::int32_t totalLength) {
  using L = DatabaseHeaderLayout;
  RecordWriter(out, L::kTag, L::kHeaderLength)
      .U32(L::kTotalLength, totalLength)
      .Bits32(L::kDataSetCount, L::kDataSets)
      .Text(L::kSignature, L::kSignatureText)
      .Fixed(L::kFixed);
}

ByteString BuildDatabaseHeader(std::int32_t totalLength) {
  ByteString out;
  AppendDatabaseHeader(out, totalLength);
  return out;
}

void AppendDataSetHeader(ByteString& out, std::int32_t totalLength, std::int32_t type) {
  RecordWriter(out, DataSetLayout::kTag, DataSetLayout::kHeaderLength)
      .U32(DataSetLayout::kTotalLength, totalLength)
      .U32(DataSetLayout::kType, type);
}

ByteString BuildDataSetHeader(std::int32_t totalLength, std::int32_t type) {
  ByteString out;
  AppendDataSetHeader(out, totalLength, type);
  return out;
}

namespace {

// More than the records of a database without tracks take.
constexpr std::size_t kEmptyDatabaseReserve = 4096;

// Bytes one track adds when its stored path takes `pathBytes`.
std::size_t TrackShare(const TrackRow& track, std::size_t pathBytes) {
  // A string data record is left out when its text is empty.
  const auto record = [](std::size_t textBytes) {
    return textBytes == 0 ? std::size_t{0} : StringRecordLayout::kText + textBytes;
  };
  constexpr std::string_view kKind = "other";
  constexpr std::size_t kPlaylistItem = PlaylistItemLayout::kUsualTotalLength;
  return TrackItemLayout::kHeaderLength + record(track.Artist.size()) + record(track.Title.size()) +
         record(track.Album.size()) + record(kKind.size()) + record(pathBytes) + 2 * kPlaylistItem;
}

}  // namespace

std::vector<std::uint8_t> BuildDatabase(std::span<const TrackRow> tracks, std::size_t drivePrefixLength) {
  const std::size_t trackCount = tracks.size();
  const std::int32_t trackCountField = LengthField(trackCount);
  constexpr std::size_t kLengthOffset = RecordHeaderLayout::kLengthOrCount;  // every record's total length

  // The headers go in first with a total length of 0; each length is patched
  // in once the bytes under its record are built.
  // Reserved whole: a database of megabytes is not moved as it grows. A path
  // is counted by its own bytes, not converted for this: one in the code page
  // outgrows them as UTF-8, and then the buffer moves once.
  std::size_t expectedSize = kEmptyDatabaseReserve;
  for (const TrackRow& track : tracks)
    expectedSize += TrackShare(track, track.Path.size() - std::min(track.Path.size(), drivePrefixLength));
  ByteString database;
  database.reserve(expectedSize);
  AppendDatabaseHeader(database, 0);

  const std::size_t trackSetStart = database.size();
  AppendDataSetHeader(database, 0, 1);
  AppendTrackListHeader(database, trackCountField);
  for (std::size_t track = 0; track < trackCount; ++track)
    AppendTrackRecords(database, tracks[track], track, drivePrefixLength);
  PatchBigEndian32(database, trackSetStart + kLengthOffset, LengthField(database.size() - trackSetStart));

  // The two playlist data sets differ in their type only: the first is built
  // (its items drawn from ItemRandom in track order), the second is its copy.
  const std::size_t playlistSetStart = database.size();
  AppendDataSetHeader(database, 0, 3);
  AppendPlaylistBlock(database, trackCountField);
  const std::size_t playlistSetSize = database.size() - playlistSetStart;
  PatchBigEndian32(database, playlistSetStart + kLengthOffset, LengthField(playlistSetSize));
  database.resize(playlistSetStart + 2 * playlistSetSize);
  std::memcpy(database.data() + playlistSetStart + playlistSetSize, database.data() + playlistSetStart,
              playlistSetSize);
  PatchBigEndian32(database, playlistSetStart + playlistSetSize + DataSetLayout::kType, 2);

  PatchBigEndian32(database, kLengthOffset, LengthField(database.size()));
  return database;
}

std::size_t EmptyDatabaseSize() {
  static const std::size_t size = BuildDatabase({}).size();
  return size;
}

std::size_t TrackShareOfDatabase(const TrackRow& track, std::size_t drivePrefixLength) {
  return TrackShare(track, StoredTrackPathSize(track.Path, drivePrefixLength));
}

void CheckDatabaseSize(std::size_t bytes) { LengthField(bytes); }

}  // namespace trackdb
