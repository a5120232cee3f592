// The folder a program writes its files into, as a person is told of it.
#pragma once

#include <string>

namespace platform {

// The current directory as an absolute UTF-8 path, or "." when the system
// cannot say (it was removed, or a parent cannot be read).
std::string currentFolder();

// Whether the running user may create files in `folder` (UTF-8). On
// Windows, where only an attempt tells, a file is created there and removed
// again. When the question cannot be answered, true.
bool mayCreateIn(const char* folder);

}  // namespace platform
