// Opening files by UTF-8 path on every platform.
#pragma once

#include <cstdio>

namespace d88 {

// Open `path` (UTF-8) for binary reading, or for binary writing with the file
// created or truncated. Windows' narrow fopen takes the ANSI code page and
// cannot name every file, so there the path goes through the wide interface.
std::FILE* openForReading(const char* path);
std::FILE* openForWriting(const char* path);

}  // namespace d88
