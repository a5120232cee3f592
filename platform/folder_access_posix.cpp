/*
 * The POSIX answers about folders and names: permission and kind come from system calls, the
 * temporary folder from a comparison of normalised paths.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <cerrno>

#include "platform/folder_access.h"

namespace platform {

bool mayCreateIn(const char* folder) {
    // As the effective user, as open(2) will decide; a file is created by
    // writing the directory and searching it.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

bool isTemporaryFolder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return false;
    }
    const std::string base = temporary.lexically_normal().u8string();
    const std::string path = std::filesystem::u8path(folder).lexically_normal().u8string();
    // The prefix must end at a separator: with base "/tmp", "/tmp/x" has '/' at index 4 and
    // passes, "/tmpx" does not. A base ending in '/' already includes it.
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || base.back() == '/' || path[base.size()] == '/');
}

NameKind kindOf(const char* utf8Path) {
    struct stat info;
    if (::lstat(utf8Path, &info) != 0) {
        // Only ENOENT means a free name; another failure, such as EACCES, gives kOther.
        return errno == ENOENT ? NameKind::kNothing : NameKind::kOther;
    }
    if (S_ISREG(info.st_mode)) {
        return NameKind::kRegular;
    }
    return S_ISDIR(info.st_mode) ? NameKind::kFolder : NameKind::kOther;
}

}  // namespace platform
