#include "cutter/driver.h"

#include "cutter/disk_plans.h"
#include "cutter/sjis_texts.h"

namespace cutter {

namespace {

CutResult usage(CutRun& run, int argc, const char* const* argv) {
    CutResult result;
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "d88cut";
    run.err << "Usage: " << run.shown(self) << " [d88file]\n";
    result.status = 1;
    result.end.kind = RunEnd::Kind::kUsage;
    for (int i = 1; i < argc; ++i) {
        result.end.images.push_back(argv[i] != nullptr ? argv[i] : "");
    }
    return result;
}

// Opens `path` as the run's image, or says why it cannot be.
bool openImage(CutRun& run, const char* path, RunEnd& end) {
    run.imagePath = path;
    end.image = run.imagePath;
    const d88::OpenOutcome opened = run.image.openFile(path);
    if (!opened) {
        if (opened.status == d88::OpenStatus::kCannotOpen) {
            run.err << D88CUT_SJIS_CANNOT_OPEN "\n";
            end.kind = RunEnd::Kind::kCannotOpen;
            end.reason = opened.reason;
        } else {
            // A pipe that failed or held too much: it opened, but cannot be read.
            run.err << run.shown(run.imagePath) << ": " << opened.reason << '\n';
            end.kind = RunEnd::Kind::kNotReadable;
        }
        return false;
    }
    // The output learns which file the image is, so that none is written
    // over it; a pipe's bytes are no file of the directory.
    run.output->imageOpened(run.image.fileIdentity());
    return true;
}

// The plan of each of the four disks, in the order of kKnownDisks.
void (*const kPlans[])(CutRun&) = {cutDiskA, cutDiskB, cutDiskC, cutDiskD};
static_assert(sizeof kPlans / sizeof kPlans[0] == sizeof kKnownDisks / sizeof kKnownDisks[0],
              "a plan for every disk");

}  // namespace

CutResult cutImage(CutRun& run) {
    run.writer.setImage(run.shown(run.imagePath));
    const int count = run.image.diskCount();
    for (int index = 0; index < count; ++index) {
        const DiskVerdict verdict = reachDisk(run.image, run.walk, index);
        run.writer.diskReached(verdict);
        if (verdict.disk != nullptr) {
            kPlans[verdict.disk - kKnownDisks](run);
        }
    }
    if (run.image.readFailed()) {
        run.writer.imageFailed(run.image.readFailure());
    }
    CutResult result = run.writer.finish();
    run.image.open(nullptr);
    result.end.image = run.imagePath;
    result.status = result.failed() ? 1 : 0;
    return result;
}

CutResult runCutter(CutRun& run, int argc, const char* const* argv) {
    if (argc != 2) {
        return usage(run, argc, argv);
    }
    CutResult result;
    if (!openImage(run, argv[1], result.end)) {
        result.status = 1;
        return result;
    }
    return cutImage(run);
}

}  // namespace cutter
