// Opening files by UTF-8 path on every platform.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Open `path` (UTF-8) for binary reading, or for binary writing with the file
// created or truncated. Windows' narrow fopen takes the ANSI code page and
// cannot name every file, so there the path goes through the wide interface.
// A directory is refused for reading on every system.
std::FILE* openForReading(const char* path);
std::FILE* openForWriting(const char* path);

// The program's arguments as UTF-8, program name first. Windows hands narrow
// programs their arguments in the ANSI code page, which cannot hold every
// file name, so there they are taken from the UTF-16 command line instead of
// `argv`.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace platform
