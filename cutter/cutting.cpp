// The operations of cut_table.h and disk_plans.h, which cut files on a
// run. They are apart from the tables, which the walk reads, so that the
// walk does not depend on the run that walks it.
#include "cutter/cut_run.h"
#include "cutter/cut_table.h"
#include "cutter/disk_plans.h"

namespace cutter {

bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length) {
    const FileRead f =
        readFile(run.image, run.walk, name, d88::SectorAddress{track, {c, h, r, n}}, skip, length);
    run.writer.file(f);
    return f.run.bytes > 0;
}

void cutTable(CutRun& run, const CutEntry* table, const char* format) {
    const PlanStep step[] = {{StepKind::kCutTable, format, table, nullptr},
                             {StepKind::kEnd, nullptr, nullptr, nullptr}};
    walkPlan(run.image, run.walk, step, run.writer);
}

bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length) {
    return run.writer.write(name, block, length);
}

// Each plan is data, walked by the one walk d88info follows too; here it
// cuts the files.
void cutDiskA(CutRun& run) {
    walkPlan(run.image, run.walk, kDiskAPlan, run.writer);
}
void cutDiskB(CutRun& run) {
    walkPlan(run.image, run.walk, kDiskBPlan, run.writer);
}
void cutDiskC(CutRun& run) {
    walkPlan(run.image, run.walk, kDiskCPlan, run.writer);
}
void cutDiskD(CutRun& run) {
    walkPlan(run.image, run.walk, kDiskDPlan, run.writer);
}

}  // namespace cutter
