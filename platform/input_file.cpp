#include "platform/input_file.h"

#include <new>

namespace platform {

namespace {

const char kShrank[] = "the file became shorter while it was being read";

// A pipe is read in pieces of this size.
constexpr std::size_t kStreamChunk = 64 * 1024;

}  // namespace

bool sameContents(const FileSnapshot& a, const FileSnapshot& b) {
    return a.identity == b.identity && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

InputFile::~InputFile() {
    close();
}

InputRead InputFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    if (!isOpen() || offset < 0) {
        return {};
    }
    std::size_t done = 0;
    while (done < length) {
        const std::ptrdiff_t got =
            readSome(offset + static_cast<std::int64_t>(done), out + done, length - done);
        if (got < 0) {
            return {done, true};
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    // The end came before the length the file had when it was opened:
    // someone truncated it, and what is missing is not a damaged dump.
    if (done < length && offset + static_cast<std::int64_t>(done) < size_) {
        failure_ = kShrank;
        return {done, true};
    }
    return {done, false};
}

WholeRead InputFile::readWhole(std::size_t bound, std::vector<std::uint8_t>& out) {
    try {
        std::vector<std::uint8_t> chunk(kStreamChunk);
        for (;;) {
            const std::ptrdiff_t got = readSome(-1, chunk.data(), chunk.size());
            if (got < 0) {
                return WholeRead::kFailed;
            }
            if (got == 0) {
                return WholeRead::kRead;
            }
            const std::size_t size = static_cast<std::size_t>(got);
            if (out.size() + size > bound) {
                return WholeRead::kTooLarge;
            }
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        }
    } catch (const std::bad_alloc&) {
        // What is held is what used the memory up: it goes before the
        // caller tries to say why.
        std::vector<std::uint8_t>().swap(out);
        return WholeRead::kNoMemory;
    }
}

}  // namespace platform
