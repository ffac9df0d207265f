#pragma once
// The inspector: `sonivar-zazi --dump FILE` prints what a track database file
// holds, for developers and for checking a card by hand.
//
// Output (UTF-8, every line ends with "\n"; the format is fixed, tests check it):
//
//   Records (offset, tag, header length, total length or count, type, text):
//   one line per record in file order:
//     the offset, right-aligned in 8 columns, two spaces, two more spaces per
//     nesting level (the database header is level 0), the tag,
//     " header <header length>", then " total <total length>" or, for "tlhm"
//     and "plhm", " count <count>"; for "dshm" and "dohm" " type <type>"; for a
//     string data record " text <quoted text>"; when a fixed value differs from
//     what the writer puts there, " ! " and the notes joined by "; ".
//   an empty line
//   Tracks: <number of tracks>
//   id | artist | title | album | length | size | bit rate | sample rate | path
//   one line per track in file order, the same columns separated by " | ":
//     texts quoted, the length in seconds (whole seconds when the stored
//     milliseconds are a multiple of 1000, else with three decimals: 215.500),
//     numbers in decimal, the path in its stored form
//   for each playlist, in file order:
//     an empty line
//     Playlist <quoted name> at <offset of its "pyhm">, data set type <type>, items: <number>
//     position | track id | random
//     one line per item: its position ("-" when it has no data record), the
//     track id, the two random bytes as two-digit upper-case hex separated by a space
//
// A quoted text is the stored bytes between double quotes: valid UTF-8 passes
// unchanged; '"' and '\' get a backslash before them; bytes below 0x20, 0x7F
// and bytes that do not belong to a valid UTF-8 sequence appear as \xNN.
#include <iosfwd>
#include <string>
#include <string_view>

#include "trackdb/database_reader.h"

namespace app {

// Reads the database file at `path`, prints its contents to `out` and returns
// 0. When the file cannot be read or is not a well-formed database, prints
// the error's message (the file's name, or the offset and what is wrong) and
// "\n" to `err`, prints nothing to `out`, and returns 1.
int RunDump(const std::string& path, std::ostream& out, std::ostream& err);

// The output above for parsed contents.
void PrintDatabase(const trackdb::DatabaseContents& contents, std::ostream& out);

// A text as the output shows it, quotes included: control characters (C1 as
// \u0080 to \u009F) and bytes that are not UTF-8 escaped, so a database
// cannot drive the terminal.
std::string QuoteText(std::string_view bytes);

}  // namespace app
