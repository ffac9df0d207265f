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
#include <string>
#include <vector>

#include "trackdb/record_encoding.h"

namespace trackdb {

// Database header record, 104 bytes, first in the file:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dbhm"
//   4       4     header length, 104
//   8       4     total length: the size of the whole file
//   12      4     1
//   16      4     13
//   20      4     3, the number of data sets that follow
//   24      8     the ASCII bytes "Qrx_Soni"
//   32      1     02
//   33      71    zero bytes
ByteString BuildDatabaseHeader(std::int32_t totalLength);
void AppendDatabaseHeader(ByteString& out, std::int32_t totalLength);

// Data set record, 96 bytes, followed by one list record and all under it:
//
//   OFFSET  SIZE  CONTENT
//   0       4     "dshm"
//   4       4     header length, 96
//   8       4     total length: 96 plus the list record and all under it
//   12      4     type: 1 (tracks), 3 or 2 (playlist)
//   16      80    zero bytes
ByteString BuildDataSetHeader(std::int32_t totalLength, std::int32_t type);
void AppendDataSetHeader(ByteString& out, std::int32_t totalLength, std::int32_t type);

// The database of the tracks of FileList, in its order; row i of every other
// list belongs to entry i of FileList. The lists are only read. A track's
// stored path drops the first `drivePrefixLength` characters of its entry
// ("E:" on a Windows drive, the card's mount point on POSIX).
//
// Raises platform::EConvertError "'<text>' is not a valid integer value" for
// a numeric field that is not a decimal 32-bit integer, and platform::Exception
// "List index out of bounds (<i>)" when a list has no row i. Each call draws
// 2 * N values from ItemRandom, whose state carries over from earlier calls.
std::vector<std::uint8_t> BuildDatabase(const std::vector<std::string>& FileList,
    const std::vector<std::string>& ArtistList, const std::vector<std::string>& TitleList,
    const std::vector<std::string>& AlbumList, const std::vector<std::string>& BitrateList,
    const std::vector<std::string>& SizeList, const std::vector<std::string>& LengthList,
    const std::vector<std::string>& SampleRateList, std::size_t drivePrefixLength = 2);

}  // namespace trackdb
