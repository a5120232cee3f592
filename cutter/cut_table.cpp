/*
 * Cuts files at four scopes: one slice, one table, one plan or the whole image. Each call makes a
 * `FileWriter` on the run and a reader; the slice goes to it directly, the wider scopes hand it to
 * a walk along with the same reader.
 */
#include "cutter/cut_table.h"

#include "cutter/cut_run.h"
#include "cutter/file_writer.h"
#include "cutter/plan_walk.h"

namespace cutter {

// True says that bytes were read, not that the file was written: the result of `writer.file` is
// not looked at.
bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length) {
    FileWriter writer(run, run.reader);
    const FileRead f =
        readFile(run.reader, run, name, d88::SectorAddress{track, {c, h, r, n}}, skip, length);
    writer.file(f);
    return f.run.bytes > 0;
}

void cutTable(CutRun& run, const CutEntry* table, const char* format) {
    FileWriter writer(run, run.reader);
    walkTable(run.reader, run, table, format, writer);
}

bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length) {
    return FileWriter(run, run.reader).write(name, block, length);
}

void runPlan(CutRun& run, const PlanStep* plan) {
    FileWriter writer(run, run.reader);
    walkPlan(run.reader, run, plan, writer);
}

void cutImage(CutRun& run) {
    cutImage(run, run.reader);
}

void cutImage(CutRun& run, SectorReader& reader) {
    FileWriter writer(run, reader);
    walkImage(reader, run, writer);
}

}  // namespace cutter
