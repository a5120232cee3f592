#include "cutter/driver.h"

#include "cutter/console_texts.h"
#include "cutter/cut_table.h"

namespace cutter {

int runCutter(CutRun& run, int argc, const char* const* argv) {
    if (argc != 2) {
        const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "d88cut";
        run.err << "Usage: " << run.shown(self) << " [d88file]\n";
        return 1;
    }
    run.imagePath = argv[1];
    if (!run.image.open(argv[1])) {
        if (run.image.openStatus() == d88::OpenStatus::kCannotOpen) {
            run.err << D88CUT_SJIS_CANNOT_OPEN "\n";
        } else {
            // A pipe that failed or held too much: it opened, but cannot be read.
            run.err << run.shown(run.imagePath) << ": " << run.image.readFailure() << '\n';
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
    // Losing a file, or part of the image, is not a full run, even though
    // every disk was walked.
    return run.outputFailed || run.readFailed ? 1 : 0;
}

}  // namespace cutter
