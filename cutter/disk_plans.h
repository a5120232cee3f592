// What each of the four disks yields, and each disk's plan, run on the
// selected disk of a cutting run.
#pragma once

#include "cutter/plan_tables.h"

namespace cutter {

struct CutRun;

// Each disk's plan, run on the selected disk of `run`, writing its files.
void cutDiskA(CutRun& run);
void cutDiskB(CutRun& run);
void cutDiskC(CutRun& run);
void cutDiskD(CutRun& run);

}  // namespace cutter
