// Cutting byte ranges of the selected disk into files: the cut table row,
// one file cut from a row, a whole table cut, and a block written as it is.
#pragma once

#include <cstdint>

namespace cutter {

struct CutRun;

// Every run the cutter reads is made of 1024-byte sectors.
constexpr int kCutSizeCode = 3;

// One file of a cut table: `length` bytes that lie `skip` bytes after the
// start of sector `sector` on track index `track` (C = track >> 1,
// H = track & 1). A row whose track is 0 ends its table.
struct CutEntry {
    std::int32_t track;
    std::int32_t sector;
    std::int32_t skip;
    std::int32_t length;
};

// Reads the run and writes its slice to `name`; false if nothing could be read.
bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length);

// Cuts every row of `table`, row i into the file named by `format` and i. A
// row that cannot be read gives no file, and the names of the others stay.
void cutTable(CutRun& run, const CutEntry* table, const char* format);

// Writes `length` bytes of `block` to `name`; false when it could not be.
bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length);

}  // namespace cutter
