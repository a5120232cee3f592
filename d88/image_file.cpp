#include "d88/image_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/utf8_path.h"

namespace d88 {

namespace {

// A track of the set's disks is about 5 KB: one fill holds a whole run, and
// the rows that jump about the disk do not each pull in a large block.
// Longer reads, such as a 64 KB sector, go straight to the source.
constexpr std::size_t kWindowSize = 16 * 1024;

// Reads this small that come one to a window, again and again, go to the
// source as they are.
constexpr std::size_t kLoneRead = 64;
constexpr int kWastedWindows = 2;

const char kShrank[] = "the file became shorter while it was being read";

std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "read error";
}

class MemorySource : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size, bool windowed)
        : data_(data), size_(size), windowed_(windowed) {}
    explicit MemorySource(std::vector<std::uint8_t> bytes)
        : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_) {
            return {};
        }
        const std::size_t at = static_cast<std::size_t>(offset);
        const std::size_t got = length < size_ - at ? length : size_ - at;
        std::memcpy(out, data_ + at, got);
        return {got, false};
    }
    std::string failure() const override { return ""; }
    bool windowed() const override { return windowed_; }
    const std::uint8_t* view(std::int64_t offset, std::size_t length) const override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) > size_ ||
            length > size_ - static_cast<std::size_t>(offset)) {
            return nullptr;
        }
        return data_ + offset;
    }

  private:
    std::vector<std::uint8_t> owned_;
    const std::uint8_t* data_;
    std::size_t size_;
    bool windowed_ = false;
};

// A file that can be read at positions: a regular file or a disk device.
class FileSource : public ByteSource {
  public:
    FileSource(std::FILE* file, std::int64_t size) : file_(file), size_(size) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::int64_t size() const override { return size_; }
    std::FILE* stream() const override { return file_; }
    std::string failure() const override { return failure_; }

    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        std::size_t done = 0;
#ifdef _WIN32
        if (_fseeki64(file_, offset, SEEK_SET) != 0) {
            return fail(0, errno);
        }
        done = std::fread(out, 1, length, file_);
        if (done < length && std::ferror(file_)) {
            const int error = errno;
            std::clearerr(file_);
            return fail(done, error);
        }
#else
        // One system call instead of a seek and a read.
        while (done < length) {
            const ssize_t got = pread(fileno(file_), out + done, length - done,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return fail(done, errno);
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
#endif
        // The end came before the length the file had when it was opened:
        // someone truncated it, and what is missing is not a damaged dump.
        if (done < length && offset + static_cast<std::int64_t>(done) < size_) {
            failure_ = kShrank;
            return {done, true};
        }
        return {done, false};
    }

  private:
    ByteRead fail(std::size_t done, int error) {
        failure_ = systemReason(error);
        return {done, true};
    }

    std::FILE* file_;
    std::int64_t size_;
    std::string failure_;
};

// The length of a file that can be read at positions, or -1 for a stream
// (pipe, FIFO, terminal) that can only be read from start to end.
std::int64_t positionalSize(std::FILE* file) {
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return -1;
    }
    LARGE_INTEGER size;
    return GetFileSizeEx(handle, &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return static_cast<std::int64_t>(info.st_size);
    }
    if (S_ISBLK(info.st_mode)) {
        const off_t end = lseek(fileno(file), 0, SEEK_END);
        return end >= 0 ? static_cast<std::int64_t>(end) : -1;
    }
    return -1;
#endif
}

}  // namespace

std::unique_ptr<ByteSource> memorySource(const std::uint8_t* data, std::size_t size,
                                         bool windowed) {
    return std::make_unique<MemorySource>(data, size, windowed);
}

std::unique_ptr<ByteSource> memorySource(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

OpenOutcome ImageFile::open(const char* path) {
    close();
    errno = 0;
    std::FILE* file = platform::openForReading(path);
    if (file == nullptr) {
        return {OpenStatus::kCannotOpen, systemReason(errno)};
    }
    // The window is the buffer: the stream's own would only copy twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::int64_t size = positionalSize(file);
    if (size >= 0) {
        open(std::make_unique<FileSource>(file, size));
        return {};
    }
    // `<(unzip -p set.zip set.d88)`, `cat set.d88 | d88cut /dev/stdin`: a
    // stream can only be read once from the start, so it is held whole.
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (bytes.size() + got > kMaxStreamedImage) {
            std::fclose(file);
            return {OpenStatus::kTooLarge, "the image is larger than " +
                                               std::to_string(kMaxStreamedImage / (1024 * 1024)) +
                                               " MiB, the most that is read from a pipe"};
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return {OpenStatus::kReadError, systemReason(error)};
    }
    open(memorySource(std::move(bytes)));
    return {};
}

void ImageFile::open(std::unique_ptr<ByteSource> source) {
    close();
    source_ = std::move(source);
    // Memory needs no window; a file gets one no larger than itself.
    windowed_ = source_->windowed();
    if (windowed_) {
        const std::int64_t size = source_->size();
        window_.resize(size > 0 && static_cast<std::uint64_t>(size) < kWindowSize
                           ? static_cast<std::size_t>(size)
                           : kWindowSize);
    }
}

void ImageFile::close() {
    source_.reset();
    windowed_ = false;
    windowStart_ = 0;
    windowLength_ = 0;
    badFrom_ = badTo_ = -1;
    windowUsed_ = true;
    wasted_ = 0;
    lastEnd_ = 0;
    // Give the window back: a closed reader holds no memory for the file.
    std::vector<std::uint8_t>().swap(window_);
}

ByteRead ImageFile::fromSource(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    const ByteRead read = source_->readAt(offset, out, length);
    if (read.failed) {
        failure_ = source_->failure();
    }
    return read;
}

bool ImageFile::fill(std::int64_t offset) {
    const std::int64_t end = offset + static_cast<std::int64_t>(window_.size());
    if (offset < badTo_ && end > badFrom_) {
        return false;
    }
    const ByteRead read = fromSource(offset, window_.data(), window_.size());
    windowStart_ = offset;
    // Bytes before a failure are not kept: the next read tries again.
    windowLength_ = read.failed ? 0 : read.bytes;
    if (read.failed) {
        badFrom_ = offset;
        badTo_ = end;
    }
    return !read.failed;
}

ByteRead ImageFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    if (source_ == nullptr || offset < 0 || length == 0) {
        return {};
    }
    if (!windowed_ || length > window_.size()) {
        return fromSource(offset, out, length);
    }
    const bool inWindow =
        offset >= windowStart_ && offset - windowStart_ + static_cast<std::int64_t>(length) <=
                                      static_cast<std::int64_t>(windowLength_);
    if (inWindow) {
        windowUsed_ = true;
    } else {
        // Headers a window apart, as a chain of large sectors has them: a
        // window would be filled for each and nothing else read from it.
        const bool closeBy =
            offset >= lastEnd_ && offset - lastEnd_ < static_cast<std::int64_t>(window_.size());
        wasted_ = closeBy ? 0 : windowUsed_ ? 0 : wasted_ + 1;
        lastEnd_ = offset + static_cast<std::int64_t>(length);
        if (wasted_ >= kWastedWindows && length <= kLoneRead) {
            return fromSource(offset, out, length);
        }
        windowUsed_ = false;
    }
    if (!inWindow && !fill(offset)) {
        // The window reaches past what was asked for: a bad block there is
        // no failure of this read.
        return fromSource(offset, out, length);
    }
    const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
    const std::size_t available = windowLength_ > start ? windowLength_ - start : 0;
    const std::size_t got = length < available ? length : available;
    std::memcpy(out, window_.data() + start, got);
    return {got, false};
}

const std::uint8_t* ImageFile::peek(std::int64_t offset, std::size_t length) {
    if (source_ == nullptr || offset < 0 || length == 0) {
        return nullptr;
    }
    if (!windowed_) {
        return source_->view(offset, length);
    }
    // What readAt serves from the window without filling it, and no more.
    if (length <= window_.size() && offset >= windowStart_ &&
        offset - windowStart_ + static_cast<std::int64_t>(length) <=
            static_cast<std::int64_t>(windowLength_)) {
        windowUsed_ = true;
        return window_.data() + (offset - windowStart_);
    }
    return nullptr;
}

}  // namespace d88
