// Where d88cut's files go: the current directory, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "platform/output_file.h"

namespace cutter {

class OutputTarget {
  public:
    virtual ~OutputTarget() = default;
    // The file the run reads, so that no output is written over it.
    virtual void imageOpened(const platform::FileIdentity&) {}
    // Writes the whole file or, on failure, leaves any old one as it was and
    // says why; a name that leads to the image, under that name or through
    // a link, is not written (WriteOutcome::leadsToKept).
    virtual platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                         std::size_t size) = 0;
};

// Files in the current directory.
std::unique_ptr<OutputTarget> currentDirectory();

// Files kept in memory, for a caller that hands them on (a page that zips
// them, a check that compares them): the last bytes of each name, and every
// write in order.
class FilesInMemory : public OutputTarget {
  public:
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override;
    // The bytes of `name`, or nullptr when it was never written.
    const std::vector<std::uint8_t>* find(const std::string& name) const;

    // Each name once, in the order it was first written.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::vector<std::string> order;  // every write, repeats included
};

}  // namespace cutter
