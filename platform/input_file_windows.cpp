/*
 * Opens, reads and describes an input through the C runtime's descriptors, going down to the
 * system handle only for type, size and times. open() and openStandardInput() first call close(),
 * which resets every field but failure_. Reads all pass through readSome(), which seeks first when
 * given an offset.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/windows_support.h"

namespace platform {

namespace {

std::string reasonOf(int error) {
    return error != 0 ? std::strerror(error) : "read error";
}

int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

HANDLE systemHandle(std::intptr_t handle) {
    // Borrowed: the descriptor keeps ownership, so this handle must not be closed separately.
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd(handle)));
}

std::int64_t ticks(const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
}

}  // namespace

bool InputFile::open(const char* path) {
    close();
    // The wide interface, which alone can name every file.
    std::wstring wide;
    if (!widen(path, wide)) {
        failure_ = reasonOf(0);
        return false;
    }
    // Binary mode, or the runtime would turn CR LF into LF and the bytes would no longer match
    // their offsets.
    const int file = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (file < 0) {
        // Windows refuses a folder as it refuses a file that may not be
        // read: said apart, as POSIX says it.
        failure_ = errno == EACCES && isFolder(wide) ? reasonOf(EISDIR) : reasonOf(errno);
        return false;
    }
    handle_ = file;
    owned_ = true;
    const HANDLE handle = systemHandle(handle_);
    LARGE_INTEGER size;
    // Anything but a disk file, such as a pipe or console, stays open with positional_ false and
    // size 0.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)) {
        positional_ = true;
        size_ = static_cast<std::int64_t>(size.QuadPart);
    }
    return true;
}

bool InputFile::openStandardInput() {
    close();
    const int file = _fileno(stdin);
    // Standard input starts in text mode, which would alter the bytes. The change applies to the
    // whole process and close() does not undo it.
    _setmode(file, _O_BINARY);
    handle_ = file;
    return true;
}

void InputFile::close() {
    if (isOpen() && owned_) {
        _close(fd(handle_));
    }
    handle_ = kNone;
    owned_ = false;
    positional_ = false;
    size_ = 0;
}

std::ptrdiff_t InputFile::readSome(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    // Seek and read are two steps sharing one position, so two threads must not read the same
    // InputFile at once.
    if (offset >= 0 && _lseeki64(fd(handle_), offset, SEEK_SET) < 0) {
        fail();
        return -1;
    }
    // _read returns an int, so one call is capped at INT_MAX. A request for 3000000000 bytes gets
    // at most 2147483647 here, and the loop in readAt() asks for the rest.
    const unsigned most = length < INT_MAX ? static_cast<unsigned>(length) : INT_MAX;
    const int got = _read(fd(handle_), out, most);
    if (got < 0) {
        fail();
        return -1;
    }
    return got;
}

void InputFile::fail() {
    failure_ = reasonOf(errno);
}

FileSnapshot InputFile::snapshot() const {
    FileSnapshot snapshot;
    BY_HANDLE_FILE_INFORMATION info;
    if (!isOpen() || !GetFileInformationByHandle(systemHandle(handle_), &info)) {
        return snapshot;
    }
    snapshot.identity = identityOf(info);
    snapshot.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    snapshot.modified = ticks(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    // If this second query fails, changed stays 0 while the other fields remain valid.
    if (GetFileInformationByHandleEx(systemHandle(handle_), FileBasicInfo, &basic, sizeof basic)) {
        snapshot.changed = static_cast<std::int64_t>(basic.ChangeTime.QuadPart);
    }
    return snapshot;
}

}  // namespace platform
