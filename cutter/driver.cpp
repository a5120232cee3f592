#include "cutter/driver.h"

#include "cutter/console_texts.h"
#include "cutter/cut_table.h"

namespace cutter {

namespace {

// What the walk leaves for the closing word beyond what its sink counted.
void finishTally(CutRun& run) {
    RunTally& tally = run.tally;
    tally.setFiles = static_cast<int>(setFileCount());
    tally.haveDiskAPart = run.join.haveDiskAPart;
    tally.haveDiskCPart = run.join.haveDiskCPart;
    tally.readFailed = run.readFailed;
    tally.disksMissing.clear();
    for (const KnownDisk& disk : kKnownDisks) {
        if (tally.disksFound.count(disk.label) == 0) {
            tally.disksMissing.push_back(disk.label);
        }
    }
    // Both disks were found, yet the joined file was not made: a piece of
    // it could not be read.
    if (tally.disksFound.count(pieceDiskLabel(JoinPart::kDiskA)) != 0 &&
        tally.disksFound.count(pieceDiskLabel(JoinPart::kDiskC)) != 0) {
        tally.notRead(joinedFileName());
    }
}

}  // namespace

int runCutter(CutRun& run, int argc, const char* const* argv) {
    if (argc != 2) {
        const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "d88cut";
        run.err << "Usage: " << run.shown(self) << " [d88file]\n";
        run.end.kind = RunEnd::Kind::kUsage;
        for (int i = 1; i < argc; ++i) {
            run.end.images.push_back(argv[i] != nullptr ? argv[i] : "");
        }
        return 1;
    }
    run.imagePath = argv[1];
    run.end.image = run.imagePath;
    if (!run.image.open(argv[1])) {
        if (run.image.openStatus() == d88::OpenStatus::kCannotOpen) {
            run.err << D88CUT_SJIS_CANNOT_OPEN "\n";
            run.end.kind = RunEnd::Kind::kCannotOpen;
            run.end.reason = run.image.readFailure();
        } else {
            // A pipe that failed or held too much: it opened, but cannot be read.
            run.err << run.shown(run.imagePath) << ": " << run.image.readFailure() << '\n';
            run.end.kind = RunEnd::Kind::kNotReadable;
        }
        return 1;
    }
    run.output->imageOpened(run.image);
    cutImage(run);
    if (run.image.readFailed() && !run.readFailed) {
        // The scan or a disk header met the error: disks may have been missed.
        run.err << run.shown(run.imagePath) << ": read error: " << run.image.readFailure()
                << "; the image was not read in full\n";
        run.readFailed = true;
    }
    run.image.open(nullptr);
    finishTally(run);
    // Losing a file, or part of the image, is not a full run, even though
    // every disk was walked.
    return run.outputFailed || run.readFailed ? 1 : 0;
}

}  // namespace cutter
