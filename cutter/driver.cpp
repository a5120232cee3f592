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

bool openImage(CutRun& run, const char* path) {
    run.imagePath = path;
    run.end.image = run.imagePath;
    const d88::OpenOutcome opened = run.image.openFile(path);
    if (!opened) {
        if (opened.status == d88::OpenStatus::kCannotOpen) {
            run.err << D88CUT_SJIS_CANNOT_OPEN "\n";
            run.end.kind = RunEnd::Kind::kCannotOpen;
            run.end.reason = opened.reason;
        } else {
            // A pipe that failed or held too much: it opened, but cannot be read.
            run.err << run.shown(run.imagePath) << ": " << opened.reason << '\n';
            run.end.kind = RunEnd::Kind::kNotReadable;
        }
        return false;
    }
    // The output learns which file the image is, so that none is written
    // over it; a pipe's bytes are no file of the directory.
    run.output->imageOpened(run.image.fileIdentity());
    return true;
}

void cutOpenedImage(CutRun& run) {
    cutImage(run);
    const std::string failure = run.reader.readFailure();
    if (!failure.empty() && !run.readFailed) {
        // The scan or a disk header met the error: disks may have been missed.
        run.err << run.shown(run.imagePath) << ": read error: " << failure
                << "; the image was not read in full\n";
        run.readFailed = true;
    }
    run.image.open(nullptr);
    finishTally(run);
}

int exitStatus(const CutRun& run) {
    return run.outputFailed || run.readFailed ? 1 : 0;
}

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
    if (!openImage(run, argv[1])) {
        return 1;
    }
    cutOpenedImage(run);
    return exitStatus(run);
}

}  // namespace cutter
