// d88info's report as one JSON document for programs: the model as it is,
// with a "format" that changes only when a field changes meaning or goes
// (fields are only ever added within a format). The shape is described by
// doc/d88info.schema.json and the manual.
#pragma once

#include <ostream>

#include "d88info/report_printer.h"

namespace d88info {

// Writes the document as the run goes, an image at a time, so that the
// report of one image is all that is held: a run may be given any number
// of images, and the listing of one can be megabytes.
class JsonPrinter final : public ReportPrinter {
  public:
    JsonPrinter(std::ostream& out, bool listSectors) : out_(out), listSectors_(listSectors) {}
    void image(const ImageReport& image) override;
    void joined(const JoinedReport& joined) override;
    void merge(const MergeAdvice& advice) override;
    void finish() override;

  private:
    void start();

    std::ostream& out_;
    bool listSectors_;
    bool started_ = false;
    bool firstImage_ = true;
    bool joined_ = false;
    bool merged_ = false;
};

}  // namespace d88info
