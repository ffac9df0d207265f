#pragma once
// The whole track database, built in memory as one byte string: the exact
// content of the file iTunesDB.
//
// Order of the file, for N tracks:
//   database header ("dbhm", 104 bytes)
//   data set of type 1 ("dshm", 96 bytes): the track list record ("tlhm")
//     with count N, then per track its track item and string data records
//   data set of type 3 ("dshm", 96 bytes): the playlist block
//   data set of type 2 ("dshm", 96 bytes): the same playlist block, byte for byte
// Every length in it is taken from the bytes actually built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trackdb/record_encoding.h"
#include "trackdb/track_row.h"

namespace trackdb {

// Database header record, 104 bytes, first in the file (DatabaseHeaderLayout).
ByteString BuildDatabaseHeader(std::int32_t totalLength);
void AppendDatabaseHeader(ByteString& out, std::int32_t totalLength);

// Data set record, 96 bytes (DataSetLayout), followed by one list record and
// all under it; type 1 holds the tracks, types 3 and 2 the playlist.
ByteString BuildDataSetHeader(std::int32_t totalLength, std::int32_t type);
void AppendDataSetHeader(ByteString& out, std::int32_t totalLength, std::int32_t type);

// The database of the tracks, in their order. A track's stored path drops
// the first `drivePrefixLength` characters of its path ("E:" on a Windows
// drive, the card's mount point on POSIX). Each call draws 2 * N values from
// ItemRandom, whose state carries over from earlier calls.
std::vector<std::uint8_t> BuildDatabase(std::span<const TrackRow> tracks, std::size_t drivePrefixLength = 2);

// The size of the database is known while its rows are gathered: it is
// EmptyDatabaseSize() plus TrackShareOfDatabase(...) of every track, so a
// card whose database could not be written is refused before all is read.
//
// Bytes of the database of no tracks.
std::size_t EmptyDatabaseSize();
// Bytes one track adds: its track item and string data records, and its item
// in both copies of the playlist.
std::size_t TrackShareOfDatabase(const TrackRow& track, std::size_t drivePrefixLength);
// Raises the error BuildDatabase would raise for a database of `bytes` bytes:
// "The track database is too large: <bytes> does not fit in a 32-bit length field".
void CheckDatabaseSize(std::size_t bytes);

}  // namespace trackdb
