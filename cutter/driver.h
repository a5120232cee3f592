// The program's entry: check the command line, open the image, walk the
// disks, run the plans.
#pragma once

#include "cutter/cut_run.h"
#include "cutter/cut_table.h"
#include "cutter/disk_plans.h"

namespace cutter {

// Opens `path` as the run's image, saying on the run's error stream why it
// cannot be; false then.
bool openImage(CutRun& run, const char* path);

// Cuts every disk of the opened image, then closes it.
void cutOpenedImage(CutRun& run);

// The exit status of a run that opened its image: losing a file, or part of
// the image, is not a full run, even though every disk was walked.
int exitStatus(const CutRun& run);

// Runs the whole program on `run`; returns the exit status.
int runCutter(CutRun& run, int argc, const char* const* argv);

}  // namespace cutter
