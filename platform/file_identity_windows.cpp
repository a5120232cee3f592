#include <io.h>

#include "platform/file_identity.h"
#include "platform/windows_support.h"

namespace platform {

namespace {

// The file an open handle is, or unknown.
FileIdentity identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)
               ? identityOf(info)
               : FileIdentity{};
}

}  // namespace

FileIdentity identityOf(const char* utf8Path) {
    std::wstring wide;
    if (!widen(utf8Path, wide)) {
        return FileIdentity{};
    }
    // Backup semantics let a directory be opened too; without
    // FILE_FLAG_OPEN_REPARSE_POINT a symlink is followed to its target.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileIdentity{};
    }
    const FileIdentity identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity identityOf(std::FILE* file) {
    if (file == nullptr) {
        return FileIdentity{};
    }
    const int fd = _fileno(file);
    if (fd < 0) {
        return FileIdentity{};
    }
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

}  // namespace platform
