// Positional, buffered reads of an image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace d88 {

// Wraps one open file and serves reads at absolute offsets from a window of
// the file held in memory. Walking a track means many small reads a few bytes
// apart; served from the window they cost a copy instead of a seek each.
class ImageFile {
  public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // `path` is UTF-8; on Windows it is opened through the wide-character
    // interface so that any name Explorer shows can be opened.
    bool open(const char* path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Copies up to `length` bytes found at `offset` into `out` and returns how
    // many the file actually delivered: fewer at its end, 0 for a negative
    // offset or after a read error.
    std::size_t readAt(std::int64_t offset, std::uint8_t* out, std::size_t length);

  private:
    bool fill(std::int64_t offset);
    std::size_t readDirect(std::int64_t offset, std::uint8_t* out, std::size_t length);

    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> window_;
    std::int64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
};

}  // namespace d88
