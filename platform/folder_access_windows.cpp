#include <string>

#include "platform/folder_access.h"
#include "platform/windows_support.h"

namespace platform {

bool mayCreateIn(const char* folder) {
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
}

}  // namespace platform
