#include "trackdb/database.h"

#include <string_view>

#include "trackdb/playlist_records.h"
#include "trackdb/track_records.h"

namespace trackdb {

// Layout in database.h, above the declaration.
void AppendDatabaseHeader(ByteString& out, std::int32_t totalLength) {
  AppendTag(out, "dbhm");
  AppendBigEndian32(out, 104);
  AppendBigEndian32(out, totalLength);
  AppendBigEndian32(out, 1);
  AppendBigEndian32(out, 13);  // 16
  AppendBigEndian32(out, 3);
  constexpr std::string_view kSignature = "Qrx_Soni";  // 24
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  AppendByte(out, 0x02);  // 32
  AppendZeroRun(out, 71);
}

ByteString BuildDatabaseHeader(std::int32_t totalLength) {
  ByteString out;
  AppendDatabaseHeader(out, totalLength);
  return out;
}

// Layout in database.h, above the declaration.
void AppendDataSetHeader(ByteString& out, std::int32_t totalLength, std::int32_t type) {
  AppendTag(out, "dshm");
  AppendBigEndian32(out, 96);
  AppendBigEndian32(out, totalLength);
  AppendBigEndian32(out, type);
  AppendZeroRun(out, 80);  // 16
}

ByteString BuildDataSetHeader(std::int32_t totalLength, std::int32_t type) {
  ByteString out;
  AppendDataSetHeader(out, totalLength, type);
  return out;
}

std::vector<std::uint8_t> BuildDatabase(const std::vector<std::string>& FileList,
    const std::vector<std::string>& ArtistList, const std::vector<std::string>& TitleList,
    const std::vector<std::string>& AlbumList, const std::vector<std::string>& BitrateList,
    const std::vector<std::string>& SizeList, const std::vector<std::string>& LengthList,
    const std::vector<std::string>& SampleRateList, std::size_t drivePrefixLength) {
  const TrackLists lists{FileList, ArtistList, TitleList, AlbumList,
                         BitrateList, SizeList, LengthList, SampleRateList};
  const std::size_t trackCount = FileList.size();
  const std::int32_t trackCountField = LengthField(trackCount);
  constexpr std::size_t kLengthOffset = 8;  // of every record's total length

  // The headers go in first with a total length of 0; each length is patched
  // in once the bytes under its record are built.
  ByteString database;
  database.reserve(3082 + trackCount * 800);
  AppendDatabaseHeader(database, 0);

  const std::size_t trackSetStart = database.size();
  AppendDataSetHeader(database, 0, 1);
  AppendTrackListHeader(database, trackCountField);
  // The playlist items are built in the same pass, so ItemRandom's draws
  // follow the track order.
  ByteString items;
  items.reserve(trackCount * 120);
  for (std::size_t track = 0; track < trackCount; ++track) {
    AppendTrackRecords(database, lists, track, drivePrefixLength);
    AppendPlaylistItem(items, TrackId(track));
    AppendPlaylistItemData(items, LengthField(track + 1));
  }
  PatchBigEndian32(database, trackSetStart + kLengthOffset, LengthField(database.size() - trackSetStart));

  for (const std::int32_t type : {3, 2}) {
    const std::size_t setStart = database.size();
    AppendDataSetHeader(database, 0, type);
    AppendPlaylistBlock(database, items, trackCountField);
    PatchBigEndian32(database, setStart + kLengthOffset, LengthField(database.size() - setStart));
  }

  PatchBigEndian32(database, kLengthOffset, LengthField(database.size()));
  return database;
}

}  // namespace trackdb
