// d88cut's side of the walk: the console lines and the files themselves,
// the files that stand by the record the walk fills.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cutter/cut_result.h"
#include "cutter/output_target.h"
#include "cutter/plan_walk.h"
#include "cutter/yield_record.h"

namespace cutter {

class FileWriter final : public PlanSink {
  public:
    FileWriter(std::ostream& out, std::ostream& err, OutputTarget& output, d88::D88Image& image)
        : out_(out), err_(err), output_(output), recorder_(image, record_) {
        recorder_.start();
    }

    // The run's image, as messages show it: a new record begins.
    void setImage(const std::string& shown);
    void diskReached(const DiskVerdict& verdict);
    void file(const FileRead& f) override;
    void piece(const PieceRead& p) override;
    void joined(const JoinedFile& j) override;
    // An error that kept the image from being read, not met by any step.
    void imageFailed(const std::string& failure);

    // Writes `length` bytes of `data` as `name`, with its progress line, or
    // says why not; false when the file was not written.
    bool write(const std::string& name, const std::uint8_t* data, int length);

    // What the image yields and the writes came to, once every disk has
    // been walked.
    CutResult finish();

  private:
    void readError(const std::string& failure, const std::string& consequence);
    // The disk's headers ran on past the budget: said once a disk.
    bool ranOn(d88::ReadStatus status);

    std::ostream& out_;
    std::ostream& err_;
    OutputTarget& output_;
    YieldRecord record_;
    Recorder recorder_;
    WriteLog writes_;
    std::string image_;
    int disk_ = 0;
    int saidRunOn_ = -1;  // the last disk said to run on
    bool saidReadError_ = false;
};

}  // namespace cutter
