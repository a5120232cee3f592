// Telling whether two names, or a name and an open file, lead to one file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// What makes a file itself rather than a name for it: device and inode on
// POSIX, volume serial number and file index on Windows. Hard links and
// symlinks to one file share it.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// An unknown identity (a name that leads nowhere, a handle the system cannot
// describe) is equal to nothing, not even another unknown one: knowing
// nothing about two files is no evidence that they are one.
bool operator==(const FileIdentity& a, const FileIdentity& b);
bool operator!=(const FileIdentity& a, const FileIdentity& b);

// The file `utf8Path` leads to, through any symlinks; unknown when there is
// none.
FileIdentity identityOf(const char* utf8Path);
// The file behind an open stream.
FileIdentity identityOf(std::FILE* file);

}  // namespace platform
