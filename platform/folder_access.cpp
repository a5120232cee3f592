#include "platform/folder_access.h"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.u8string();
}

bool mayCreateIn(const char* folder) {
#ifdef _WIN32
    // Windows decides by the folder's access list, which only an attempt
    // reads reliably.
    (void)folder;
    return true;
#else
    // As the effective user, as open(2) will decide; a file is created by
    // writing the directory and searching it.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace platform
