// The program's entry: check the command line, walk the disks, run the plans.
#pragma once

#include "cutter/cut_run.h"
#include "cutter/disk_plans.h"

namespace cutter {

// Runs the whole program on `run`; returns the exit status.
int runCutter(CutRun& run, int argc, const char* const* argv);

}  // namespace cutter
