// d88cut's side of the walk: the console lines, the files themselves, and
// the count of what came of them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cutter/output_target.h"
#include "cutter/plan_walk.h"
#include "cutter/run_result.h"

namespace cutter {

class FileWriter final : public PlanSink {
  public:
    FileWriter(std::ostream& out, std::ostream& err, OutputTarget& output)
        : out_(out), err_(err), output_(output) {}

    // The run's image, as messages show it.
    void setImage(const std::string& shown) { image_ = shown; }
    void diskReached(const DiskVerdict& verdict, bool looksLikeADisk);
    void file(const FileRead& f) override;
    void piece(const PieceRead& p) override;
    void joined(const JoinedFile& j) override;
    // An error that kept the image from being read, not met by any step.
    void imageFailed(const std::string& failure);

    // Writes `length` bytes of `data` as `name`, with its progress line, or
    // says why not; false when the file was not written.
    bool write(const std::string& name, const std::uint8_t* data, int length);

    // What the run came to, once every disk has been walked.
    RunTally finish(const WalkState& walk) const;

  private:
    void readError(const std::string& failure, const std::string& consequence);
    // The disk's headers ran on past the budget: said once a disk.
    bool ranOn(d88::ReadStatus status);

    std::ostream& out_;
    std::ostream& err_;
    OutputTarget& output_;
    std::string image_;
    int disk_ = 0;
    RunTally tally_;
};

}  // namespace cutter
