#include "platform/folder_access.h"

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/utf8_path.h"

namespace platform {

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.u8string();
}

bool mayCreateIn(const char* folder) {
#ifdef _WIN32
    // Windows decides by the folder's access list, which only an attempt
    // reads reliably: a file of a unique name is created and removed again.
    std::wstring wide;
    if (!widen(folder, wide)) {
        return true;
    }
    wchar_t probe[MAX_PATH + 1];
    if (GetTempFileNameW(wide.c_str(), L"d88", 0, probe) == 0) {
        return GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_WRITE_PROTECT;
    }
    DeleteFileW(probe);
    return true;
#else
    // As the effective user, as open(2) will decide; a file is created by
    // writing the directory and searching it.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace platform
