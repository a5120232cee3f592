// What a cutting run comes to: what the image yields, what writing its
// files came to, and how the run ended. The run returns it; d88cut's
// closing lines are worded from it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cutter/yield_record.h"

namespace cutter {

// What writing the files came to.
struct WriteLog {
    std::set<std::string> written;  // written by this run, complete or short
    // Writes that failed, and the system's error of each.
    std::vector<int> errors;
    // A name was taken in a folder that lets files be added but none be
    // replaced (append-only).
    bool appendOnly = false;
};

// How the run ended.
struct RunEnd {
    enum class Kind { kCut, kUsage, kCannotOpen, kNotReadable };
    Kind kind = Kind::kCut;
    std::string image;                // as the user named it
    std::vector<std::string> images;  // all the arguments, for a usage error
    std::string reason;               // why the image cannot be opened
};

struct CutResult {
    int status = 0;
    YieldRecord record;
    WriteLog writes;
    RunEnd end;

    // Anything that makes the run less than a full one.
    bool failed() const {
        return !writes.errors.empty() || record.readFailed || !record.disksRunOn().empty();
    }
};

}  // namespace cutter
