#include <io.h>

#include "platform/file_identity.h"
#include "platform/windows_support.h"

namespace platform {

FileIdentity identityOfHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return identity;
}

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
