// What the POSIX halves of platform/ share. Included only by *_posix.cpp
// files.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_identity.h"

namespace platform {

// The file `info` was taken of.
inline FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

}  // namespace platform
