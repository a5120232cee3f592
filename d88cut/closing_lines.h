// The lines d88cut ends with when a person reads along at a console: what
// came of the run and what to do next. Scripts and pipes never get them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cutter/cut_result.h"
#include "d88cut/drop_folder.h"
#include "platform/console.h"

namespace d88cut {

// What the closing lines need to know of the world around the run.
struct Surroundings {
    std::string folder;  // where the files go, absolute
    bool folderWritable = true;
    bool ownWindow = false;  // a console window of its own: started by a drop
    // For a run in a window of its own: whether it cut beside the image.
    DropFolder drop;
    // What the lines call the image of the disk the joined file still
    // needs, when it is not the usual name (stand_in.h).
    std::string standIn;
    // The names of the set's files the folder held before the run, and
    // holds after it, as names found, not checked.
    std::set<std::string> heldBefore, heldNow;
    // The programs as the person runs them (platform::programCommand).
    std::string cutCommand = "d88cut";
    std::string infoCommand = "d88info";
    std::string mergeCommand = "d88merge";
    // The files that merging the image's dumps of one disk makes better
    // than any one copy (cutter/merge_gain.h), and the free name the merge
    // is to be written to.
    std::vector<std::string> mergeGains;
    std::string mergedName = "merged.d88";
};

// Which of the names of the set's files are in the current folder.
std::set<std::string> setNamesHeld();

// The closing lines, each ending in "\n", in `language`; names from outside
// are escaped for the terminal.
std::vector<std::string> closingLines(const cutter::CutResult& run, const Surroundings& around,
                                      platform::Language language);

}  // namespace d88cut
