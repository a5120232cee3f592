// The state of one cutting run: the one image, the buffers and flags that
// carry from one disk to the next, and where the files and lines go.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "cutter/file_writer.h"
#include "cutter/output_target.h"
#include "cutter/plan_walk.h"
#include "d88/d88_image.h"

namespace cutter {

// `main` makes one; tests make as many as they like, each a run of its own.
struct CutRun {
    CutRun(std::ostream& out, std::ostream& err,
           std::unique_ptr<OutputTarget> output = currentDirectory());
    CutRun(const CutRun&) = delete;
    CutRun& operator=(const CutRun&) = delete;

    std::ostream& out;  // recognition and progress lines
    std::ostream& err;  // usage, errors and warnings
    d88::D88Image image;
    // readBuffer, joinBuffer, haveDiskAPart and haveDiskCPart.
    WalkState walk;
    std::unique_ptr<OutputTarget> output;
    FileWriter writer;
    // The image as the user named it, for messages.
    std::string imagePath;
    // A person reads the messages: names from outside are shown escaped, so
    // that none can move the cursor or send the terminal a command. Files
    // and pipes get them as they are.
    bool escapeNames = false;

    // A name from outside (a path, the program's own name) as messages show it.
    std::string shown(const std::string& name) const;
};

}  // namespace cutter
