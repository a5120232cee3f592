/*
 * Opens, reads and describes an input through a POSIX descriptor. open() decides once, from fstat,
 * whether the file is positional; later reads all pass through readSome(), where the sign of the
 * offset picks pread or read. close() restores the unopened state but keeps failure_, so the
 * reason outlives the handle.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_support.h"

namespace platform {

namespace {

std::string reasonOf(int error) {
    return error != 0 ? std::strerror(error) : "read error";
}

std::int64_t nanoseconds(const struct timespec& t) {
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

int fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

bool InputFile::open(const char* path) {
    close();
    if (path == nullptr) {
        failure_ = reasonOf(EINVAL);
        return false;
    }
    int file = -1;
    do {
        // A signal can interrupt the open, for instance while a FIFO waits for a writer; that is
        // no failure, so it is tried again.
        file = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    if (file < 0) {
        fail();
        return false;
    }
    struct stat info;
    const bool described = ::fstat(file, &info) == 0;
    // A directory opens for reading here, and every read of it fails; it is
    // refused as Windows refuses it, with the reason that says what it is.
    if (described && S_ISDIR(info.st_mode)) {
        ::close(file);
        // Named directly rather than through fail(), as errno holds no error from the successful
        // open and fstat.
        failure_ = reasonOf(EISDIR);
        return false;
    }
    handle_ = file;
    owned_ = true;
    if (described && S_ISREG(info.st_mode)) {
        positional_ = true;
        size_ = static_cast<std::int64_t>(info.st_size);
    } else if (described && S_ISBLK(info.st_mode)) {
        // A block device's length is taken from where a seek to its end lands. The position stays
        // there, which does not matter to pread; if the seek fails, the device counts as a stream.
        const off_t end = ::lseek(file, 0, SEEK_END);
        positional_ = end >= 0;
        size_ = end >= 0 ? static_cast<std::int64_t>(end) : 0;
    }
    return true;
}

bool InputFile::openStandardInput() {
    close();
    // close() has just cleared owned_ and positional_, so descriptor 0 is neither closed later nor
    // read at offsets.
    handle_ = STDIN_FILENO;
    return true;
}

void InputFile::close() {
    if (isOpen() && owned_) {
        ::close(fd(handle_));
    }
    handle_ = kNone;
    owned_ = false;
    positional_ = false;
    size_ = 0;
}

std::ptrdiff_t InputFile::readSome(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    for (;;) {
        const ssize_t got = offset >= 0
                                ? ::pread(fd(handle_), out, length, static_cast<off_t>(offset))
                                : ::read(fd(handle_), out, length);
        if (got >= 0) {
            return static_cast<std::ptrdiff_t>(got);
        }
        if (errno != EINTR) {
            // Must come straight after the failed call, before anything else can change errno.
            fail();
            return -1;
        }
    }
}

void InputFile::fail() {
    failure_ = reasonOf(errno);
}

FileSnapshot InputFile::snapshot() const {
    FileSnapshot snapshot;
    struct stat info;
    if (!isOpen() || ::fstat(fd(handle_), &info) != 0) {
        return snapshot;
    }
    snapshot.identity = identityOf(info);
    snapshot.size = static_cast<std::int64_t>(info.st_size);
    snapshot.modified = nanoseconds(info.st_mtim);
    snapshot.changed = nanoseconds(info.st_ctim);
    return snapshot;
}

}  // namespace platform
