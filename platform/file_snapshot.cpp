/*
 * Describes the file behind a stream by identity, length and last write time, and compares two
 * such descriptions. A null stream or a failed system call leaves the defaults, and since an
 * unknown identity equals nothing, such a snapshot does not even match itself.
 */
#include "platform/file_snapshot.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {

FileSnapshot snapshotOf(std::FILE* file) {
    FileSnapshot snapshot;
    if (file == nullptr) {
        return snapshot;
    }
#ifdef _WIN32
    const int fd = _fileno(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (fd < 0 ||
        !GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) {
        return snapshot;
    }
    snapshot.identity = identityOf(file);
    // Widened to 64 bits before the shift, which a 32-bit half could not take: high 1 and low 5
    // give 4294967301.
    snapshot.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    snapshot.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
#else
    struct stat info;
    if (::fstat(fileno(file), &info) != 0) {
        return snapshot;
    }
    snapshot.identity = identityOf(file);
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec);
#endif
    return snapshot;
}

bool sameContents(const FileSnapshot& a, const FileSnapshot& b) {
    return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

}  // namespace platform
