// What a file was when a program read it, to tell later whether a name
// still leads to those same bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/output_file.h"

namespace platform {

// The file itself, its length and when it was last written. Two snapshots
// that differ in any of them are of different contents, as far as anyone
// can tell without reading them again.
struct FileSnapshot {
    FileIdentity identity;
    std::int64_t size = -1;
    std::int64_t modified = 0;  // nanoseconds (POSIX) or 100 ns ticks (Windows)
};

// A snapshot of the file behind an open stream; its identity is unknown
// when the system cannot describe the file.
FileSnapshot snapshotOf(std::FILE* file);

// Whether both were taken of the same file, unchanged in between.
bool sameContents(const FileSnapshot& a, const FileSnapshot& b);

}  // namespace platform
