#include "cutter/disk_plans.h"

#include "cutter/cut_table.h"

namespace cutter {

void cutDiskA(CutRun& run) {
    runPlan(run, kDiskAPlan);
}
void cutDiskB(CutRun& run) {
    runPlan(run, kDiskBPlan);
}
void cutDiskC(CutRun& run) {
    runPlan(run, kDiskCPlan);
}
void cutDiskD(CutRun& run) {
    runPlan(run, kDiskDPlan);
}

}  // namespace cutter
