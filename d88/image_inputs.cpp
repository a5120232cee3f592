/*
 * Opens images by name while counting in held_ the bytes kept in memory, so that each further open
 * is offered only what is left of kMaxStreamedImage.
 */
#include "d88/image_inputs.h"

#include "platform/shown_text.h"

namespace d88 {

std::optional<OpenOutcome> ImageInputs::open(const std::string& path, ImageFile& file,
                                             std::shared_ptr<ImageFile>& held) {
    if (path == kStandardInput) {
        if (!inputRead_) {
            // Set before the read, so that a failed read is not tried again: each later "-" gets
            // the outcome stored in inputError_.
            inputRead_ = true;
            inputError_ = readStandardInput();
        }
        // After a failed read input_ is null, so `held` becomes null too and the returned outcome
        // tells why; `file` stays untouched on this path.
        held = input_;
        return inputError_;
    }
    OpenOutcome opened = file.open(path.c_str(), kMaxStreamedImage - held_);
    if (!opened) {
        return opened;
    }
    if (file.file() == nullptr) {
        held_ += static_cast<std::size_t>(file.size());
    }
    return std::nullopt;
}

// Whatever standard input is, a pipe, a terminal or a file, it is read
// from where it stands to its end, as bytes, and held.
std::optional<OpenOutcome> ImageInputs::readStandardInput() {
    input_ = std::make_shared<ImageFile>();
    const OpenOutcome opened = input_->openStandardInput(kMaxStreamedImage - held_);
    if (!opened) {
        input_.reset();
        return opened;
    }
    held_ += static_cast<std::size_t>(input_->size());
    return std::nullopt;
}

void sayOpenError(std::ostream& err, const char* program, const std::string& path,
                  const OpenOutcome& error) {
    if (error.status == OpenStatus::kCannotOpen) {
        err << program << ": cannot open " << platform::escapedForDisplay(path) << ": "
            << error.reason << '\n';
    } else {
        err << program << ": " << platform::escapedForDisplay(path) << ": " << error.reason << '\n';
    }
}

}  // namespace d88
