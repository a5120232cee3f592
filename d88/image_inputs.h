// Opening the images a run is given: files, pipes, and "-" for standard
// input, with all the pipes of a run held within one bound.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "d88/image_file.h"

namespace d88 {

// The name that stands for standard input.
inline const char kStandardInput[] = "-";

class ImageInputs {
  public:
    // Opens `path` into `file`; a pipe or standard input, which can be read
    // only once, is held whole in memory and handed back in `held` too.
    // Standard input is read once, however often it is named. All the pipes
    // of a run together are held up to kMaxStreamedImage bytes.
    std::optional<OpenOutcome> open(const std::string& path, ImageFile& file,
                                    std::shared_ptr<ImageFile>& held);

  private:
    std::optional<OpenOutcome> readStandardInput();

    // What the pipes opened so far hold, of the most that is held of them.
    std::size_t held_ = 0;
    bool inputRead_ = false;
    std::shared_ptr<ImageFile> input_;
    std::optional<OpenOutcome> inputError_;
};

// Reads of `file`, held elsewhere, as an image's source.
class HeldSource final : public ByteSource {
  public:
    explicit HeldSource(ImageFile& file) : file_(file) {}
    std::int64_t size() const override { return file_.size(); }
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        return file_.readAt(offset, out, length);
    }
    std::string failure() const override { return file_.failure(); }
    const platform::InputFile* file() const override { return file_.file(); }
    bool windowed() const override { return false; }

  private:
    ImageFile& file_;
};

// Says on `err` why `path` cannot be opened, in the words every program
// here uses, after its name `program`.
void sayOpenError(std::ostream& err, const char* program, const std::string& path,
                  const OpenOutcome& error);

}  // namespace d88
