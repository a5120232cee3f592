#include "d88/image_file.h"

#include <cstring>

#include "d88/utf8_path.h"

namespace d88 {

namespace {

// Large enough for the longest sector a header can announce (65535 bytes)
// plus its header, so a whole sector usually comes from a single fill.
constexpr std::size_t kWindowSize = 128 * 1024;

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

ImageFile::~ImageFile() { close(); }

bool ImageFile::open(const char* path) {
    close();
    file_ = openForReading(path);
    if (file_ == nullptr) {
        return false;
    }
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
    if (!seekTo(file_, offset)) {
        return 0;
    }
    return std::fread(out, 1, length, file_);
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
    const bool inWindow = offset >= windowStart_ &&
                          offset - windowStart_ + static_cast<std::int64_t>(length) <=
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
