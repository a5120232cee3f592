#include "d88info/image_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/shown_text.h"

namespace d88info {

std::optional<OpenError> ImageInputs::open(const std::string& path, d88::ImageFile& file,
                                           std::shared_ptr<d88::ImageFile>& held) {
    if (path == kStandardInput) {
        if (!inputRead_) {
            inputRead_ = true;
            inputError_ = readStandardInput();
        }
        held = input_;
        return inputError_;
    }
    d88::OpenOutcome opened = file.open(path.c_str());
    if (!opened) {
        return opened;
    }
    return std::nullopt;
}

// Whatever standard input is, a pipe, a terminal or a file, it is read
// from where it stands to its end, as bytes, and held.
std::optional<OpenError> ImageInputs::readStandardInput() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(64 * 1024);
    errno = 0;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
        if (bytes.size() + got > d88::kMaxStreamedImage) {
            return OpenError{d88::OpenStatus::kTooLarge,
                             "the image is larger than " +
                                 std::to_string(d88::kMaxStreamedImage / (1024 * 1024)) +
                                 " MiB, the most that is read from a pipe"};
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(stdin) != 0) {
        const int error = errno;
        return OpenError{d88::OpenStatus::kReadError,
                         error != 0 ? std::strerror(error) : "read error"};
    }
    input_ = std::make_shared<d88::ImageFile>();
    input_->open(d88::memorySource(std::move(bytes)));
    return std::nullopt;
}

void sayOpenError(std::ostream& err, const std::string& path, const OpenError& error) {
    if (error.status == d88::OpenStatus::kCannotOpen) {
        err << "d88info: cannot open " << platform::escapedForDisplay(path) << ": " << error.reason
            << '\n';
    } else {
        err << "d88info: " << platform::escapedForDisplay(path) << ": " << error.reason << '\n';
    }
}

}  // namespace d88info
