// Where d88cut's files go: the current directory, or memory in tests and
// fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/output_file.h"

namespace cutter {

class OutputTarget {
  public:
    virtual ~OutputTarget() = default;
    // The file the run reads, so that no output is written over it.
    virtual void imageOpened(const platform::FileIdentity&) {}
    // Whether `name` is the image itself, under that name or through a link.
    virtual bool isImage(const std::string&) { return false; }
    // Writes the whole file or, on failure, leaves any old one as it was and
    // says why.
    virtual platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                         std::size_t size) = 0;
};

// Files in the current directory.
std::unique_ptr<OutputTarget> currentDirectory();

}  // namespace cutter
