// A file opened for reading an image: at positions where the system allows
// it, from start to end where it is a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace platform {

// What a file was when a program read it, to tell later whether a name
// still leads to those same bytes. Two snapshots that differ in any field
// are of different contents, as far as anyone can tell without reading
// them again.
struct FileSnapshot {
    FileIdentity identity;
    std::int64_t size = -1;
    // Nanoseconds (POSIX) or 100 ns ticks (Windows). A file rewritten in
    // place can have its modification time set back; the change time
    // cannot be set back.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// Whether both were taken of the same file, unchanged in between.
bool sameContents(const FileSnapshot& a, const FileSnapshot& b);

// What a read delivered. `failed` is set when the bytes stopped for a
// reason other than the end of the file.
struct InputRead {
    std::size_t bytes = 0;
    bool failed = false;
};

// A stream's bytes, in blocks of kStreamBlock bytes but the last. Its
// length is known only at its end, and one block grown to hold it would
// need the old block and the new one at once: up to twice the bytes kept.
constexpr std::size_t kStreamBlock = 1u << 20;
struct StreamBytes {
    std::vector<std::vector<std::uint8_t>> blocks;
    std::size_t size = 0;
};

// How reading a stream to its end came out.
enum class WholeRead {
    kRead,
    kTooLarge,  // more bytes came than the bound
    kFailed,    // the stream could not be read; failure() says why
    kNoMemory,  // the bytes did not fit in memory
};

class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` (UTF-8) for reading; false, with failure() in the
    // system's words, when it cannot be opened. A directory cannot.
    bool open(const char* path);
    // Standard input as it stands, read as a stream whatever it is, as bytes.
    bool openStandardInput();
    void close();
    bool isOpen() const { return handle_ != kNone; }

    // Whether the file can be read at positions: a regular file or a block
    // device. A pipe, a FIFO or a terminal can only be read from start to end.
    bool positional() const { return positional_; }
    // The length the file had when it was opened, if it is positional.
    std::int64_t size() const { return size_; }

    // Up to `length` bytes at `offset` of a positional file; fewer only at
    // its end or on a failure. The end coming before the length the file
    // had when it was opened is a failure: the file became shorter.
    InputRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length);
    // What is left of a stream, up to `bound` bytes, into `out`, which it
    // holds in at most kStreamBlock bytes more than those.
    WholeRead readWhole(std::size_t bound, StreamBytes& out);

    // Why the last open or read failed.
    const std::string& failure() const { return failure_; }
    FileSnapshot snapshot() const;

  private:
    static constexpr std::intptr_t kNone = -1;

    // One read of up to `length` bytes: at `offset` when it is not negative,
    // else from where the stream stands. The bytes read, 0 at the end, or -1
    // with failure_ set.
    std::ptrdiff_t readSome(std::int64_t offset, std::uint8_t* out, std::size_t length);
    // Notes the system's last error as the reason of a failure.
    void fail();

    std::intptr_t handle_ = kNone;  // a descriptor (POSIX) or the C runtime's (Windows)
    bool owned_ = false;            // closed with the file; standard input is not
    bool positional_ = false;
    std::int64_t size_ = 0;
    std::string failure_;
};

}  // namespace platform
