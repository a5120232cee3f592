// The program's entry: check the command line, walk the disks, run the plans.
#pragma once

#include <cstdint>

#include "cutter/cut_run.h"
#include "cutter/disk_plans.h"

namespace cutter {

// The sector whose byte at offset 2 tells the four disks apart.
constexpr int kIdTrack = 48;
constexpr int kIdC = 24;
constexpr int kIdH = 0;
constexpr int kIdR = 1;
constexpr int kIdN = 3;
constexpr int kIdReadBytes = 256;
constexpr int kIdByteOffset = 2;
// The sector numbering of every disk of the set.
constexpr int kFirstSector = 1;
constexpr int kLastSector = 5;

struct KnownDisk {
    std::uint8_t idByte;
    const char* label;    // "Disk A" …
    const char* message;  // printed when recognised, Shift-JIS
    void (*plan)(CutRun&);
    const PlanStep* steps;
};

extern const KnownDisk kKnownDisks[4];

// The disk an identification byte names, or nullptr.
const KnownDisk* recogniseDisk(std::uint8_t idByte);

// Runs the whole program on `run`; returns the exit status.
int runCutter(CutRun& run, int argc, const char* const* argv);

}  // namespace cutter
