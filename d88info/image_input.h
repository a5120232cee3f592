// Opening the images a run is given: files, pipes, and "-" for standard
// input.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "d88/image_file.h"
#include "d88info/report_model.h"

namespace d88info {

// The name that stands for standard input.
inline const char kStandardInput[] = "-";

class ImageInputs {
  public:
    // Opens `path` into `file`; a pipe or standard input, which can be read
    // only once, is held whole in memory and handed back in `held` too.
    // Standard input is read once, however often it is named. All the pipes
    // of a run together are held up to d88::kMaxStreamedImage bytes.
    std::optional<OpenError> open(const std::string& path, d88::ImageFile& file,
                                  std::shared_ptr<d88::ImageFile>& held);

  private:
    std::optional<OpenError> readStandardInput();

    // What the pipes opened so far hold, of the most that is held of them.
    std::size_t held_ = 0;
    bool inputRead_ = false;
    std::shared_ptr<d88::ImageFile> input_;
    std::optional<OpenError> inputError_;
};

// Says on `err` why `path` cannot be opened, as d88info always has.
void sayOpenError(std::ostream& err, const std::string& path, const OpenError& error);

}  // namespace d88info
