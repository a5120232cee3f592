// The state of one cutting run.
#pragma once

#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "cutter/closing_word.h"
#include "cutter/output_target.h"
#include "cutter/plan_walk.h"
#include "cutter/sector_reader.h"
#include "d88/d88_image.h"
#include "platform/shown_text.h"

namespace cutter {

// Everything a run carries from one disk to the next. `main` makes one; tests
// make as many as they like, each a run of its own.
struct CutRun : WalkState {
    CutRun(std::ostream& out, std::ostream& err);
    CutRun(std::ostream& out, std::ostream& err, std::unique_ptr<OutputTarget> output);
    CutRun(const CutRun&) = delete;
    CutRun& operator=(const CutRun&) = delete;

    std::ostream& out;  // recognition and progress lines
    std::ostream& err;  // usage, errors and warnings
    // The run's one image, opened by the entry; everything after the opening
    // reads it through `reader`.
    d88::D88Image image;
    ImageReader reader{image};
    std::unique_ptr<OutputTarget> output;
    // The image as the user named it, for messages.
    std::string imagePath;
    // A person reads the messages: names from outside are shown escaped, so
    // that none can move the cursor or send the terminal a command. Files
    // and pipes get them as they are.
    bool escapeNames = false;
    // An output file could not be created or written in full, or was the image.
    bool outputFailed = false;
    // The image could not be read (an I/O error, the file shrinking).
    bool readFailed = false;
    // What the run came to, for the closing word at a console.
    RunTally tally;
    RunEnd end;

    // Back to the start of a run, keeping the buffers' memory.
    void reset();
    // A name from outside (a path, the program's own name) as messages show it.
    std::string shown(const std::string& name) const {
        return escapeNames ? platform::escapedForDisplay(name) : name;
    }
};

}  // namespace cutter
