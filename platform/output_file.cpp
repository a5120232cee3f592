#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}
bool operator!=(const FileIdentity& a, const FileIdentity& b) {
    return !(a == b);
}

namespace {

// Far more than concurrent runs in one directory could ever take; only a
// directory full of stale temporaries of this very process id runs out.
constexpr int kCreateAttempts = 100;

// One call writes at most this much, which every system's count type holds.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

}  // namespace

#ifdef _WIN32

namespace {

// Windows errors as the errno codes the rest of the program reports.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return EIO;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        default:
            return EIO;
    }
}

int lastErrno() {
    return errnoOf(GetLastError());
}

// The narrow interfaces take the ANSI code page, which cannot name every
// file, so every name goes to the system as UTF-16.
bool widen(const char* utf8, std::wstring& wide) {
    if (utf8 == nullptr) {
        return false;
    }
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(units), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], units) == units;
}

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

unsigned long currentProcessId() {
    return GetCurrentProcessId();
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

int FileOps::createNew(const char* name, FileHandle& handle) {
    handle = kNoFile;
    std::wstring wide;
    if (!widen(name, wide)) {
        return EILSEQ;
    }
    const HANDLE created = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        return lastErrno();
    }
    handle = reinterpret_cast<FileHandle>(created);
    return 0;
}

int FileOps::write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                   std::size_t& written) {
    written = 0;
    const DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
    DWORD done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, chunk, &done, nullptr)) {
        return lastErrno();
    }
    written = done;
    return 0;
}

int FileOps::close(FileHandle handle) {
    return CloseHandle(reinterpret_cast<HANDLE>(handle)) ? 0 : lastErrno();
}

int FileOps::rename(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (!widen(from, wideFrom) || !widen(to, wideTo)) {
        return EILSEQ;
    }
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    const int error = lastErrno();
    // Windows refuses to replace a directory with "access denied", which
    // would send the user looking at permissions; say what POSIX says.
    const DWORD attributes = GetFileAttributesW(wideTo.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    return error;
}

int FileOps::remove(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return EILSEQ;
    }
    return DeleteFileW(wide.c_str()) ? 0 : lastErrno();
}

#else

namespace {

// A system call that failed without saying why is still a failure.
int orIo(int error) {
    return error != 0 ? error : EIO;
}

FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

unsigned long currentProcessId() {
    return static_cast<unsigned long>(getpid());
}

}  // namespace

FileIdentity identityOf(const char* utf8Path) {
    struct stat info;
    if (utf8Path == nullptr || ::stat(utf8Path, &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

FileIdentity identityOf(std::FILE* file) {
    struct stat info;
    if (file == nullptr || ::fstat(fileno(file), &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

int FileOps::createNew(const char* name, FileHandle& handle) {
    handle = kNoFile;
    int flags = O_WRONLY | O_CREAT | O_EXCL;
#ifdef O_CLOEXEC
    // A program this one starts has no business with a half-written file.
    flags |= O_CLOEXEC;
#endif
    int fd;
    do {
        fd = ::open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return orIo(errno);
    }
    handle = fd;
    return 0;
}

int FileOps::write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                   std::size_t& written) {
    written = 0;
    const ssize_t done =
        ::write(static_cast<int>(handle), data, size < kMaxWriteChunk ? size : kMaxWriteChunk);
    if (done < 0) {
        return orIo(errno);
    }
    written = static_cast<std::size_t>(done);
    return 0;
}

int FileOps::close(FileHandle handle) {
    // Not retried on EINTR: the descriptor is gone either way, and the
    // failure keeps the half-known file from replacing a good one.
    return ::close(static_cast<int>(handle)) == 0 ? 0 : orIo(errno);
}

int FileOps::rename(const char* from, const char* to) {
    return ::rename(from, to) == 0 ? 0 : orIo(errno);
}

int FileOps::remove(const char* name) {
    return ::unlink(name) == 0 ? 0 : orIo(errno);
}

#endif

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

namespace {

WriteOutcome failure(int error) {
    WriteOutcome outcome;
    outcome.error = error;
    outcome.reason = std::strerror(error);
    return outcome;
}

// A name no other run, and no earlier file of this run, has used. The
// process id is taken once: it is a system call on every platform.
void nextTemporaryName(char (&name)[64]) {
    static const unsigned long pid = currentProcessId();
    static std::atomic<unsigned long> counter{0};
    std::snprintf(name, sizeof name, "%s%lu-%lu.tmp", kTemporaryPrefix, pid, counter++);
}

int writeAll(FileOps& ops, FileHandle handle, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t written = 0;
        const int error = ops.write(handle, data, size, written);
        if (error == EINTR) {
            continue;
        }
        if (error != 0) {
            return error;
        }
        // A write that takes nothing would take nothing forever.
        if (written == 0 || written > size) {
            return EIO;
        }
        data += written;
        size -= written;
    }
    return 0;
}

}  // namespace

WriteOutcome replaceFile(const char* name, const std::uint8_t* data, std::size_t size,
                         FileOps& ops) {
    char temporary[64];
    FileHandle handle = kNoFile;
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
        nextTemporaryName(temporary);
        error = ops.createNew(temporary, handle);
    }
    if (error != 0) {
        // Nothing of ours to remove: a name that existed is someone else's.
        return failure(error);
    }
    error = writeAll(ops, handle, data, size);
    const int closeError = ops.close(handle);
    if (error == 0) {
        error = closeError;
    }
    if (error == 0) {
        error = ops.rename(temporary, name);
    }
    if (error != 0) {
        // The first failure is the one to report; a temporary that cannot be
        // removed either has nothing to add to it.
        ops.remove(temporary);
        return failure(error);
    }
    return WriteOutcome{true, 0, std::string()};
}

}  // namespace platform
