#include "cutter/output_target.h"

namespace cutter {

namespace {

class CurrentDirectory : public OutputTarget {
  public:
    void imageOpened(const platform::FileIdentity& image) override { image_ = image; }
    bool isImage(const std::string& name) override {
        return platform::identityOf(name.c_str()) == image_;
    }
    // Under a temporary name first, then renamed: the name holds its old
    // content or the complete new one at every moment, and a symlink of
    // that name is replaced rather than written through.
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override {
        // Once a run, before its first file: what killed runs left here goes.
        if (!cleaned_) {
            platform::removeStaleTemporaries(image_);
            cleaned_ = true;
        }
        return platform::replaceFile(name.c_str(), data, size);
    }

  private:
    platform::FileIdentity image_;
    bool cleaned_ = false;
};

}  // namespace

std::unique_ptr<OutputTarget> currentDirectory() {
    return std::make_unique<CurrentDirectory>();
}

}  // namespace cutter
