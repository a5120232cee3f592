// Opening files by UTF-8 path on every platform.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Open `path` (UTF-8) for binary reading, or for binary writing with the file
// created or truncated. Windows' narrow fopen takes the ANSI code page and
// cannot name every file, so there the path goes through the wide interface.
std::FILE* openForReading(const char* path);
std::FILE* openForWriting(const char* path);

// The program's arguments as UTF-8, program name first. Windows hands narrow
// programs their arguments in the ANSI code page, which cannot hold every
// file name, so there they are taken from the UTF-16 command line instead of
// `argv`.
std::vector<std::string> commandLineArguments(int argc, char** argv);

#ifdef _WIN32
// `utf8` as UTF-16 for the wide interfaces, which alone can name every file;
// false for a null pointer or bytes that are not valid UTF-8.
bool widen(const char* utf8, std::wstring& wide);
#endif

}  // namespace platform
