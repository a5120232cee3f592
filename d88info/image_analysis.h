// The walk of one image, as d88cut makes it, turned into an ImageReport.
#pragma once

#include <string>
#include <vector>

#include "cutter/plan_walk.h"
#include "cutter/yield_record.h"
#include "d88/d88_image.h"
#include "d88info/report_model.h"

namespace d88info {

// Every file of the set, in plan order, with its length and disk.
using cutter::setFiles;

// Analyses images one after the other, keeping the walk's buffers.
class ImageAnalyser {
  public:
    // `mapDisks`: each report gets a map of every disk (d88info/disk_map.h).
    explicit ImageAnalyser(bool listSectors, bool mapDisks = false)
        : listSectors_(listSectors), mapDisks_(mapDisks) {}

    // Fills `report` with what `image`, opened from `path`, holds and what
    // d88cut makes of it alone; `report`'s memory is reused. `otherImages`:
    // the run goes on to the images joined, which say how to join them.
    void analyse(const std::string& path, d88::D88Image& image, bool otherImages,
                 ImageReport& report);

  private:
    bool listSectors_;
    bool mapDisks_;
    cutter::WalkState state_;
};

}  // namespace d88info
