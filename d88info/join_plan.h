// The commands that join images into one, and whether they can be printed
// at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cutter/stand_in.h"
#include "d88info/report_model.h"

namespace d88info {

// Names for the files the commands write, and for the images they join
// that the user has not named.
using cutter::NameChooser;

// An image as the commands name it. A pipe gives its bytes once: the
// commands name a file that the user saves them to first.
JoinInput inputForCommands(const std::string& path, bool fromPipe, NameChooser& names,
                           const std::string& stem);

// The commands that join `images`, in order, into a file of their own. An
// image of a disk not given is named by its path, a ".d88" name, as the
// stem of the names it may have.
JoinPlan planJoin(std::vector<JoinInput> images, NameChooser& names);

// The commands that merge `images` with d88merge into a file of their own
// and cut it: the same names, checked as the join's are.
JoinPlan planMerge(std::vector<JoinInput> images, NameChooser& names);

}  // namespace d88info
