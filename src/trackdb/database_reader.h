#pragma once
// Reads a track database back: the bytes of an iTunesDB file become a record
// tree and a model of its tracks and playlists.
//
// The reader is strict about the structure and lenient about the constants:
//
// - strict: every record's tag (the one its place allows), its header length
//   (fixed per tag), its total length (at least its header, inside its parent),
//   every count against the records actually present, a string data record's
//   text length inside the record, the database header's total length against
//   the file size, and no byte left over anywhere. A breach raises
//   EDatabaseFormatError naming the offset and what is wrong; nothing is read
//   past the buffer and nothing is allocated from a count the file declares.
// - lenient: the fixed values the writer puts in every header (0xBFA6B7CE,
//   2005, "Qrx_Soni", the six fixed playlist records, zero runs ...), the
//   order and types of the data sets. A difference becomes a note on the
//   record in the tree and does not stop the reading.
//
// Nesting of the records (list records hold a count, the others a total
// length that covers everything nested under them):
//
//   "dbhm" database header
//     "dshm" data set (type 1)
//       "tlhm" track list, count N; its N items follow it inside the data set
//         "tihm" track item, then its string data records ("dohm")
//     "dshm" data set (types 3 and 2)
//       "plhm" playlist list, count 1; its playlists follow it inside the data set
//         "pyhm" playlist: its data records ("dohm", count at offset 12), then
//                its items ("pihm", count at offset 16)
//           "pihm" playlist item, then its data records (count at offset 12)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace trackdb {

// A malformed or truncated database. The message is
// "Malformed database at offset <offset>: <problem>".
class EDatabaseFormatError : public platform::Exception {
 public:
  EDatabaseFormatError(std::size_t offset, const std::string& problem);
  // The offset from the start of the file that the message names.
  std::size_t Offset() const { return offset_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::size_t offset_;
  std::string problem_;
};

// One record of the tree, in file order; `depth` is its nesting level (the
// database header is 0, the items of a list record are one deeper than it).
struct DatabaseRecord {
  std::size_t offset = 0;      // from the start of the file
  int depth = 0;
  std::string tag;             // "dbhm" ... "pihm"
  std::uint32_t headerLength = 0;
  // Offset 8: the total length, or in "tlhm" and "plhm" the number of records
  // under it (isCount).
  std::uint32_t lengthOrCount = 0;
  bool isCount = false;
  std::optional<std::int32_t> type;  // "dshm" and "dohm": offset 12
  std::optional<std::string> text;   // string data records: the text, UTF-8 bytes as stored
  // Fixed values that differ from what the writer puts there, and other
  // oddities that do not break the structure ("bytes +32..+35 are ...").
  std::vector<std::string> notes;
};

// One track item and its string data records. Texts are the stored UTF-8
// bytes, empty when the track has no record of that type.
struct TrackInfo {
  std::size_t offset = 0;   // of its "tihm"
  std::int32_t id = 0;      // offset 16
  std::string artist;       // type 4
  std::string title;        // type 1
  std::string album;        // type 3
  std::string other;        // type 5, "other"
  std::string path;         // type 2, the stored form (":mobile:Band - Song.mp3")
  std::int32_t size = 0;          // offset 36, bytes
  std::int32_t lengthMs = 0;      // offset 40, milliseconds
  std::int32_t bitrate = 0;       // offset 56, kbit/s
  std::uint32_t sampleRate = 0;   // offsets 60 and 61 as one 16-bit number, Hz

  // Whole seconds, truncated toward zero (the writer stores seconds * 1000).
  std::int32_t LengthSeconds() const { return lengthMs / 1000; }
};

struct PlaylistItemInfo {
  std::size_t offset = 0;             // of its "pihm"
  std::int32_t trackId = 0;           // offset 24
  std::optional<std::int32_t> position;  // offset 24 of its first data record, from 1
  std::uint8_t random1 = 0;           // offset 22
  std::uint8_t random2 = 0;           // offset 23
};

struct PlaylistInfo {
  std::size_t offset = 0;       // of its "pyhm"
  std::int32_t dataSetType = 0; // type of the data set that holds it (3 or 2)
  std::string name;             // its first string data record of type 1; empty when none
  std::vector<PlaylistItemInfo> items;
};

struct DatabaseContents {
  std::vector<DatabaseRecord> records;  // the tree, in file order
  std::vector<TrackInfo> tracks;        // of every track list, in file order
  std::vector<PlaylistInfo> playlists;  // in file order: normally two copies of "TRANS FLASH"
};

// Parses a whole database file. Raises EDatabaseFormatError when the bytes
// are not a well-formed database; never reads outside `bytes`.
DatabaseContents ReadDatabase(std::span<const std::uint8_t> bytes);

}  // namespace trackdb
