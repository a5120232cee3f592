// Cutting byte ranges of the selected disk into files: the cut table row,
// the table walk, and the entry points of a cutting run.
#pragma once

#include <cstdint>

#include "cutter/plan_tables.h"

namespace cutter {

struct CutRun;
class SectorReader;

// Reads the run and writes its slice to `name`; false if nothing could be read.
bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length);

// Cuts every row of `table`, row i into the file named by `format` and i. A
// row that cannot be read gives no file, and the names of the others stay.
void cutTable(CutRun& run, const CutEntry* table, const char* format);

// Writes `length` bytes of `block` to `name`.
bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length);

// Runs a disk's plan on the selected disk, writing its files.
void runPlan(CutRun& run, const PlanStep* plan);

// Walks every disk of the open image, writing the files of each recognised one.
void cutImage(CutRun& run);
// The same over another reader, as a check does with a reference reader.
void cutImage(CutRun& run, SectorReader& reader);

}  // namespace cutter
