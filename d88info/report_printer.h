// What d88info's printers have in common: each is handed the model of every
// image as it is made, then that of the images joined.
#pragma once

#include "d88info/report_model.h"

namespace d88info {

// Receives each report as the run makes it: every image given, in order,
// then the images joined, when there are several, then what merging them
// would gain.
class ReportPrinter {
  public:
    virtual ~ReportPrinter() = default;
    virtual void image(const ImageReport& image) = 0;
    virtual void joined(const JoinedReport& joined) = 0;
    // What merging the images would gain, once every image is reported.
    virtual void merge(const MergeAdvice&) {}
    // Whether it draws maps of the disks, which the analysis then makes.
    virtual bool drawsMaps() const { return false; }
    // The run has ended.
    virtual void finish() {}
};

}  // namespace d88info
