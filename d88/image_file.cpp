#include "d88/image_file.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/utf8_path.h"

namespace d88 {

namespace {

// A track of the set's disks is about 5 KB: one fill holds a whole run, and
// the rows that jump about the disk do not each pull in a large block.
// Longer reads, such as a 64 KB sector, go straight to the file.
constexpr std::size_t kWindowSize = 16 * 1024;

bool seekTo(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

long long tellPosition(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<long long>(ftello(file));
#endif
}

}  // namespace

ImageFile::~ImageFile() {
    close();
}

bool ImageFile::open(const char* path) {
    close();
    file_ = platform::openForReading(path);
    if (file_ == nullptr) {
        return false;
    }
    // The window is the buffer: the stream's own would only copy twice.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // No larger than the file: a small image gets a small window.
    std::size_t windowSize = kWindowSize;
    if (seekTo(file_, 0) && std::fseek(file_, 0, SEEK_END) == 0) {
        const long long end = tellPosition(file_);
        if (end >= 0 && static_cast<unsigned long long>(end) < windowSize) {
            windowSize = end > 0 ? static_cast<std::size_t>(end) : 1;
        }
    }
    window_.resize(windowSize);
    windowStart_ = 0;
    windowLength_ = 0;
    return true;
}

void ImageFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    windowLength_ = 0;
    // Give the window back: a closed reader holds no memory for the file.
    std::vector<std::uint8_t>().swap(window_);
}

std::size_t ImageFile::readDirect(std::int64_t offset, std::uint8_t* out, std::size_t length) {
#ifdef _WIN32
    if (!seekTo(file_, offset)) {
        return 0;
    }
    return std::fread(out, 1, length, file_);
#else
    // One system call instead of a seek and a read.
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fileno(file_), out + done, length - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
#endif
}

bool ImageFile::fill(std::int64_t offset) {
    windowStart_ = offset;
    windowLength_ = readDirect(offset, window_.data(), window_.size());
    return windowLength_ > 0;
}

std::size_t ImageFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    if (file_ == nullptr || offset < 0 || length == 0) {
        return 0;
    }
    if (length > window_.size()) {
        return readDirect(offset, out, length);
    }
    const bool inWindow =
        offset >= windowStart_ && offset - windowStart_ + static_cast<std::int64_t>(length) <=
                                      static_cast<std::int64_t>(windowLength_);
    if (!inWindow && !fill(offset)) {
        return 0;
    }
    const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
    const std::size_t available = windowLength_ - start;
    const std::size_t got = length < available ? length : available;
    std::memcpy(out, window_.data() + start, got);
    return got;
}

}  // namespace d88
