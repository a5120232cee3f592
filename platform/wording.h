// Putting together the lines a person reads, in English or Japanese.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `form` with %1 … %9 replaced by values[0] … values[8]; a slot that has no
// value stays as it is.
std::string filled(std::string_view form, const std::vector<std::string>& values);

}  // namespace platform
