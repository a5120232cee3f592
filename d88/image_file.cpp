#include "d88/image_file.h"

#include <algorithm>

#include <cstring>

namespace d88 {

namespace {

// A track of the set's disks is about 5 KB: one fill holds a whole run, and
// the rows that jump about the disk do not each pull in a large block.
// Longer reads, such as a 64 KB sector, go straight to the source.
constexpr std::size_t kWindowSize = 16 * 1024;

// Reads this small, far from the last and after a window that served
// nothing else, go to the source as they are.
constexpr std::size_t kLoneRead = 64;

class MemorySource : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size, bool windowed)
        : data_(data), size_(size), windowed_(windowed) {}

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

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool windowed_ = false;
};

// A stream's bytes, held in blocks of platform::kStreamBlock bytes.
class StreamSource : public ByteSource {
  public:
    explicit StreamSource(platform::StreamBytes bytes) : bytes_(std::move(bytes)) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size); }
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_.size) {
            return {};
        }
        std::size_t at = static_cast<std::size_t>(offset);
        const std::size_t end = at + std::min(length, bytes_.size - at);
        std::size_t done = 0;
        while (at < end) {
            const std::vector<std::uint8_t>& block = bytes_.blocks[at / platform::kStreamBlock];
            const std::size_t from = at % platform::kStreamBlock;
            const std::size_t got = std::min(end - at, block.size() - from);
            std::memcpy(out + done, block.data() + from, got);
            done += got;
            at += got;
        }
        return {done, false};
    }
    std::string failure() const override { return ""; }

  private:
    platform::StreamBytes bytes_;
};

// A file that can be read at positions: a regular file or a disk device.
class FileSource : public ByteSource {
  public:
    explicit FileSource(std::unique_ptr<platform::InputFile> file) : file_(std::move(file)) {}

    std::int64_t size() const override { return file_->size(); }
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        const platform::InputRead read = file_->readAt(offset, out, length);
        return {read.bytes, read.failed};
    }
    std::string failure() const override { return file_->failure(); }
    const platform::InputFile* file() const override { return file_.get(); }

  private:
    std::unique_ptr<platform::InputFile> file_;
};

}  // namespace

std::string tooLarge(std::size_t most) {
    const std::string mib = std::to_string(kMaxStreamedImage / (1024 * 1024)) + " MiB";
    if (most < kMaxStreamedImage) {
        return "with the pipes before it, the images are larger than " + mib +
               ", the most that is held from pipes in all";
    }
    return "the image is larger than " + mib + ", the most that is read from a pipe";
}

std::unique_ptr<ByteSource> memorySource(const std::uint8_t* data, std::size_t size,
                                         bool windowed) {
    return std::make_unique<MemorySource>(data, size, windowed);
}

OpenOutcome ImageFile::open(const char* path, std::size_t most) {
    close();
    auto input = std::make_unique<platform::InputFile>();
    if (!input->open(path)) {
        return {OpenStatus::kCannotOpen, input->failure()};
    }
    if (input->positional()) {
        open(std::make_unique<FileSource>(std::move(input)));
        return {};
    }
    // `<(unzip -p set.zip set.d88)`, `cat set.d88 | d88cut /dev/stdin`: a
    // stream can only be read once from the start, so it is held whole.
    return holdWhole(*input, most);
}

OpenOutcome ImageFile::openStandardInput(std::size_t most) {
    close();
    platform::InputFile input;
    input.openStandardInput();
    return holdWhole(input, most);
}

OpenOutcome ImageFile::holdWhole(platform::InputFile& input, std::size_t most) {
    platform::StreamBytes bytes;
    switch (input.readWhole(std::min(most, kMaxStreamedImage), bytes)) {
        case platform::WholeRead::kRead:
            break;
        case platform::WholeRead::kTooLarge:
            return {OpenStatus::kTooLarge, tooLarge(most)};
        case platform::WholeRead::kFailed:
            return {OpenStatus::kReadError, input.failure()};
        case platform::WholeRead::kNoMemory:
            return {OpenStatus::kReadError, "not enough memory to hold the image from the pipe"};
    }
    open(std::make_unique<StreamSource>(std::move(bytes)));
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
    lastEnd_ = 0;
    // Give the window back: a closed reader holds no memory for the file.
    std::vector<std::uint8_t>().swap(window_);
}

platform::FileSnapshot ImageFile::fileSnapshot() const {
    return file() != nullptr ? file()->snapshot() : platform::FileSnapshot{};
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
        lastEnd_ = offset + static_cast<std::int64_t>(length);
        if (!closeBy && !windowUsed_ && length <= kLoneRead) {
            return fromSource(offset, out, length);
        }
        windowUsed_ = false;
        if (!fill(offset)) {
            // The window reaches past what was asked for: a bad block there
            // is no failure of this read.
            return fromSource(offset, out, length);
        }
    }
    const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
    const std::size_t available = windowLength_ > start ? windowLength_ - start : 0;
    const std::size_t got = length < available ? length : available;
    std::memcpy(out, window_.data() + start, got);
    return {got, false};
}

}  // namespace d88
