// The state of one cutting run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "d88/d88_image.h"

namespace cutter {

constexpr std::size_t kReadBufferSize = 327680;
constexpr std::size_t kJoinBufferSize = 8192;

// Everything a run carries from one disk to the next. `main` makes one; tests
// make as many as they like, each a run of its own.
struct CutRun {
    CutRun(std::ostream& out, std::ostream& err)
        : out(out), err(err), readBuffer(kReadBufferSize, 0) {}

    std::ostream& out;  // recognition and progress lines
    std::ostream& err;  // usage, errors and warnings
    d88::D88Image image;
    // Receives every sector read; what one read leaves stays for the next.
    std::vector<std::uint8_t> readBuffer;
    std::array<std::uint8_t, kJoinBufferSize> joinBuffer{};
    bool haveDiskAPart = false;
    bool haveDiskCPart = false;
    // An output file could not be created or written in full.
    bool outputFailed = false;
};

}  // namespace cutter
