/*
 * Opens the images of a run and counts what the piped ones hold in memory against one shared
 * limit. A named path is opened into the caller's file, whereas standard input is read at its
 * first mention, and its bytes or its error answer every later one.
 */
#include "d88info/image_input.h"

#include "platform/shown_text.h"

namespace d88info {

std::optional<OpenError> ImageInputs::open(const std::string& path, d88::ImageFile& file,
                                           std::shared_ptr<d88::ImageFile>& held) {
    if (path == kStandardInput) {
        if (!inputRead_) {
            // Set before the read, so that a failed read is not tried again: inputError_ answers
            // from then on.
            inputRead_ = true;
            inputError_ = readStandardInput();
        }
        held = input_;
        return inputError_;
    }
    // The limit is what earlier pipes have left of the total.
    d88::OpenOutcome opened = file.open(path.c_str(), d88::kMaxStreamedImage - held_);
    if (!opened) {
        return opened;
    }
    // Only contents without a file behind them count against the limit.
    if (file.file() == nullptr) {
        held_ += static_cast<std::size_t>(file.size());
    }
    return std::nullopt;
}

// Whatever standard input is, a pipe, a terminal or a file, it is read
// from where it stands to its end, as bytes, and held.
std::optional<OpenError> ImageInputs::readStandardInput() {
    input_ = std::make_shared<d88::ImageFile>();
    const d88::OpenOutcome opened = input_->openStandardInput(d88::kMaxStreamedImage - held_);
    if (!opened) {
        input_.reset();
        return opened;
    }
    held_ += static_cast<std::size_t>(input_->size());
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
