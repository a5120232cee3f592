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
    // Wine gives a name even when the file could not be created: only the
    // file itself says that it was.
    if (GetFileAttributesW(probe) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    DeleteFileW(probe);
    return true;
}

bool isTemporaryFolder(const std::string& folder) {
    // Both as the system spells them at full length, and compared as
    // Windows compares names: without regard to case.
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    std::wstring wide;
    if (length == 0 || length > MAX_PATH || !widen(folder.c_str(), wide)) {
        return false;
    }
    const auto longForm = [](const std::wstring& path) {
        wchar_t full[32768];
        const DWORD n = GetLongPathNameW(path.c_str(), full, 32768);
        std::wstring out = n > 0 && n < 32768 ? std::wstring(full, n) : path;
        while (out.size() > 3 && (out.back() == L'\\' || out.back() == L'/')) {
            out.pop_back();
        }
        return out;
    };
    const std::wstring base = longForm(temporary);
    const std::wstring path = longForm(wide);
    if (path.size() < base.size() ||
        CompareStringOrdinal(path.c_str(), static_cast<int>(base.size()), base.c_str(),
                             static_cast<int>(base.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return path.size() == base.size() || path[base.size()] == L'\\' || path[base.size()] == L'/';
}

NameKind kindOf(const char* utf8Path) {
    std::wstring wide;
    if (!widen(utf8Path, wide)) {
        return NameKind::kOther;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameKind::kNothing
                                                                              : NameKind::kOther;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return NameKind::kOther;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return NameKind::kFolder;
    }
    // A device's name (NUL, CON, COM1) has attributes too: only a file on a
    // disk is a regular file.
    const HANDLE handle =
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return NameKind::kOther;
    }
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return onDisk ? NameKind::kRegular : NameKind::kOther;
}

}  // namespace platform
