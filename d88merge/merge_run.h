// d88merge: several dumps of one disk made one good image. The merge itself
// is the reader's library's (d88/disk_merge.h); here are the program's
// arguments, its reading of the dumps, its one output file and its report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace d88merge {

// The whole of d88merge on `args` (the program's name first): the report
// on `out` in `language`, usage and errors on `err`. `ownWindow`: started
// in a console window of its own, as a drop of images on it is. Returns
// the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        platform::Language language, bool ownWindow);

}  // namespace d88merge
