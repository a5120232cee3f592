/*
 * Provides two destinations for finished files: the current directory, through the platform layer,
 * and memory. The directory one hands the image's identity to both the clean-up and every write,
 * so imageOpened must come before the first write for the image to be protected.
 */
#include "cutter/output_target.h"

namespace cutter {

namespace {

class CurrentDirectory : public OutputTarget {
  public:
    void imageOpened(const platform::FileIdentity& image) override { image_ = image; }
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override {
        // Once a run, before its first file: what killed runs left here goes.
        if (!cleaned_) {
            platform::removeStaleTemporaries(image_);
            cleaned_ = true;
        }
        return platform::replaceFile(name.c_str(), data, size, image_);
    }

  private:
    platform::FileIdentity image_;
    bool cleaned_ = false;
};

}  // namespace

std::unique_ptr<OutputTarget> currentDirectory() {
    return std::make_unique<CurrentDirectory>();
}

platform::WriteOutcome FilesInMemory::write(const std::string& name, const std::uint8_t* data,
                                            std::size_t size) {
    order.push_back(name);
    for (auto& [held, bytes] : files) {
        // A repeated name keeps its first place: writing A, B, A leaves A, B in files and A, B, A
        // in order.
        if (held == name) {
            bytes.assign(data, data + size);
            return platform::WriteOutcome{true, 0, ""};
        }
    }
    files.emplace_back(name, std::vector<std::uint8_t>(data, data + size));
    return platform::WriteOutcome{true, 0, ""};
}

// The pointer leads into files, so a later write may change its bytes or leave it dangling.
const std::vector<std::uint8_t>* FilesInMemory::find(const std::string& name) const {
    for (const auto& [held, bytes] : files) {
        if (held == name) {
            return &bytes;
        }
    }
    return nullptr;
}

}  // namespace cutter
