// Wildcards in the names a program is given, where no shell expands them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// On Windows, whose shell hands a program `dumps\*.d88` as it is typed, the
// files whose names match the `*` and `?` of `arg`'s last name, in the
// order of their names; `arg` itself when it has no wildcard or matches
// nothing, so that the open that follows says why. Elsewhere the shell has
// expanded them already: `arg` as it is.
std::vector<std::string> expandWildcards(const std::string& arg);

}  // namespace platform
