// The program's entry: check the command line, open the image, walk the
// disks, and hand each recognised one to its plan.
#pragma once

#include "cutter/cut_run.h"
#include "cutter/cut_result.h"

namespace cutter {

// Runs the whole program on `run`: what came of it, and its exit status.
CutResult runCutter(CutRun& run, int argc, const char* const* argv);

// Cuts every disk of the image opened on `run`, then closes it. The exit
// status counts losing a file, or part of the image, as less than a full
// run, even though every disk was walked.
CutResult cutImage(CutRun& run);

}  // namespace cutter
