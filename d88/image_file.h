// Positional, buffered reads of an image, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_file.h"

namespace d88 {

// What a read at a position delivered. `failed` is set when the bytes
// stopped for a reason other than the end of the image: an I/O error, or
// the file growing shorter than it was when it was opened.
struct ByteRead {
    std::size_t bytes = 0;
    bool failed = false;
};

// Where an image's bytes come from. Tests supply their own to inject read
// faults; the reader itself uses a file or a block of memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The image's length as known when it was opened.
    virtual std::int64_t size() const = 0;
    // Up to `length` bytes at `offset`; fewer only at the end or on failure.
    virtual ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) = 0;
    // Why the last failed read failed, for the user.
    virtual std::string failure() const = 0;
    // The file the bytes are read from, one that can be opened again by its
    // name; nullptr for memory, a pipe's bytes included.
    virtual const platform::InputFile* file() const { return nullptr; }
    // Whether reads are worth serving from a window: each read of a file is
    // a system call, each read of memory a copy.
    virtual bool windowed() const { return file() != nullptr; }
};

// A block of memory as an image; `data` must outlive the source. `windowed`
// serves it through the window as if it were a file, so that checks on
// memory exercise the same path.
std::unique_ptr<ByteSource> memorySource(const std::uint8_t* data, std::size_t size,
                                         bool windowed = false);

// Why an image could not be opened.
enum class OpenStatus {
    kOpened,
    kCannotOpen,  // no such file, no permission, a directory
    kTooLarge,    // a pipe that delivers more than kMaxStreamedImage bytes
    kReadError,   // a pipe that failed while it was read, or did not fit in memory
};

// Whether an image opened and, when it did not, why.
struct OpenOutcome {
    OpenStatus status = OpenStatus::kOpened;
    std::string reason;  // the system's words, when it did not open
    explicit operator bool() const { return status == OpenStatus::kOpened; }
};

// An image that cannot be read at positions (a pipe, a FIFO, a terminal) is
// read into memory first, up to this bound: 64 of the largest D88 disks.
constexpr std::size_t kMaxStreamedImage = 256u * 1024 * 1024;

// Why an image from a pipe is not held: it is larger than `most`, which is
// kMaxStreamedImage or what the pipes before it left of it.
std::string tooLarge(std::size_t most = kMaxStreamedImage);

// Serves reads at absolute offsets from a window of the image held in
// memory. Walking a track means many small reads a few bytes apart; served
// from the window they cost a copy instead of a system call each.
class ImageFile {
  public:
    ImageFile() = default;
    ~ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // `path` is UTF-8. A file that can only be read from start to end is
    // held whole in memory, up to `most` bytes: kMaxStreamedImage, or what
    // is left of it when other pipes are held already.
    OpenOutcome open(const char* path, std::size_t most = kMaxStreamedImage);
    // Standard input, held whole in memory whatever it is.
    OpenOutcome openStandardInput(std::size_t most = kMaxStreamedImage);
    void open(std::unique_ptr<ByteSource> source);
    void close();
    bool isOpen() const { return source_ != nullptr; }

    // Copies up to `length` bytes found at `offset` into `out`. Fewer come at
    // the image's end, none for a negative offset; `failed` tells a read
    // error apart from the end.
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length);

    // Why the last failed read failed.
    const std::string& failure() const { return failure_; }
    std::int64_t size() const { return source_ ? source_->size() : 0; }
    // The file read, which can be opened again by its name; nullptr for an
    // image in memory.
    const platform::InputFile* file() const { return source_ ? source_->file() : nullptr; }
    // The file as it is now; of no file for an image in memory.
    platform::FileSnapshot fileSnapshot() const;

  private:
    // Holds what is left of `input` in memory, as the image.
    OpenOutcome holdWhole(platform::InputFile& input, std::size_t most);
    ByteRead fromSource(std::int64_t offset, std::uint8_t* out, std::size_t length);
    bool fill(std::int64_t offset);

    std::unique_ptr<ByteSource> source_;
    std::string failure_;
    bool windowed_ = false;
    std::vector<std::uint8_t> window_;
    std::int64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    // Where a window could not be read: reads there go to the source exactly,
    // so a bad block is not read again for every read near it.
    std::int64_t badFrom_ = -1;
    std::int64_t badTo_ = -1;
    // Whether the window served a read besides the one that filled it, and
    // where the last read that missed it ended.
    bool windowUsed_ = true;
    std::int64_t lastEnd_ = 0;
};

}  // namespace d88
