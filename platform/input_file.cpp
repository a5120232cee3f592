#include "platform/input_file.h"

#include <algorithm>
#include <new>

#include "platform/low_memory.h"

namespace platform {

namespace {

const char kShrank[] = "the file became shorter while it was being read";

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

WholeRead InputFile::readWhole(std::size_t bound, StreamBytes& out) {
    out = StreamBytes{};
    try {
        std::size_t filled = 0;  // of the last block
        for (;;) {
            if (out.blocks.empty() || filled == out.blocks.back().size()) {
                if (out.size == bound) {
                    // One byte more says whether the stream goes on past it.
                    std::uint8_t more = 0;
                    const std::ptrdiff_t got = readSome(-1, &more, 1);
                    return got < 0 ? WholeRead::kFailed
                           : got == 0 ? WholeRead::kRead
                                      : WholeRead::kTooLarge;
                }
                out.blocks.emplace_back(std::min(kStreamBlock, bound - out.size));
                filled = 0;
            }
            std::vector<std::uint8_t>& block = out.blocks.back();
            const std::ptrdiff_t got = readSome(-1, block.data() + filled, block.size() - filled);
            if (got < 0) {
                return WholeRead::kFailed;
            }
            if (got == 0) {
                block.resize(filled);
                return WholeRead::kRead;
            }
            filled += static_cast<std::size_t>(got);
            out.size += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        // What is held is what used the memory up: it goes before the
        // caller tries to say why.
        out = StreamBytes{};
        // The run goes on to say why: with memory set aside again for the
        // next failure, if there is room for it now.
        setMemoryAside();
        return WholeRead::kNoMemory;
    }
}

}  // namespace platform
