// Opening the images a run is given, as every program here opens them
// (d88/image_inputs.h), and saying why one cannot be, as d88info.
#pragma once

#include <ostream>
#include <string>

#include "d88/image_inputs.h"
#include "d88info/report_model.h"

namespace d88info {

using d88::ImageInputs;
using d88::kStandardInput;

// Says on `err` why `path` cannot be opened, as d88info always has.
inline void sayOpenError(std::ostream& err, const std::string& path, const OpenError& error) {
    d88::sayOpenError(err, "d88info", path, error);
}

}  // namespace d88info
