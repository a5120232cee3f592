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
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, nullptr, 0);
    if (units <= 0) {
        return true;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, &wide[0], units);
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
