// What `d88cut --help` and `d88cut --version` print.
#pragma once

#include <string>

#include "platform/console.h"

namespace d88cut {

// Whether the one argument asks for the help or the version rather than
// naming an image: exactly "-h", "--help" or "--version". A file of such a
// name is cut as ./--help.
bool asksForHelp(const std::string& arg);

// The help or the version line, for an argument asksForHelp accepted; the
// help in `language`.
std::string helpFor(const std::string& arg, platform::Language language);

}  // namespace d88cut
