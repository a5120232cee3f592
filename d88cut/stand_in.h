// The name the closing lines give the image a run still needs for the
// joined file: the user's image of the other disk, joined to theirs.
#pragma once

#include <string>

#include "cutter/run_result.h"

namespace d88cut {

// "disk-c.d88" for Disk C, "disk-a.d88" for Disk A, unless that is the
// image's own name, or a file of that name in the current directory holds
// no such disk: then the first of "disk-c-2.d88", "disk-c-3.d88", … that
// is free or holds it. Empty when the run lacks no piece.
std::string standInFor(const cutter::RunResult& run);

}  // namespace d88cut
