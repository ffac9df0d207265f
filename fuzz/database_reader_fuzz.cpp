// Fuzz target for the database reader and the inspector's printing: any byte
// string either reads as a database, whose contents then print, or raises
// the format error. Anything else (a crash, a sanitizer report, another
// exception, a hang) is a finding.
//
// Build: clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc
//   fuzz/database_reader_fuzz.cpp app/dump.cpp trackdb/*.cpp platform/*.cpp (under src/)
// A good seed corpus is a few databases the program wrote (no tracks, one
// track, some tracks with non-ASCII names).
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>

#include "app/dump.h"
#include "trackdb/database_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const trackdb::DatabaseContents contents = trackdb::ReadDatabase(std::span<const std::uint8_t>(data, size));
    std::ostringstream out;
    app::PrintDatabase(contents, out);
  } catch (const trackdb::EDatabaseFormatError&) {
  }
  return 0;
}
