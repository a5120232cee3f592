// The maps of an image's disks as one SVG picture.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "d88info/report_model.h"
#include "d88info/report_printer.h"
#include "platform/console.h"

namespace d88info {

// One part a disk, with the id map-0, map-1, …, four disks to a row. A
// disk's part has a row a track, by track index, and a cell a sector:
// coloured by the file of the set it holds (split where it holds more than
// one), grey where the set uses none of it, marked where it is doubtful,
// drawn empty and marked where a plan reads it and the track lacks it.
// Each cell carries its sector's ID (data-c, "C H R N"), status byte
// (data-s, hex), files (data-f), the reasons it is doubtful (data-w:
// "status", "deleted", "density", "duplicate") and whether it is missing
// (data-m); the cell for the headers past those drawn, how many there are
// (data-more, data-more-than when the count stopped).
void printSvg(std::ostream& out, const std::vector<DiskMap>& maps, platform::Language language);

// Writes the picture to the file `path`, or says on `err` why it cannot.
bool writeSvg(const std::string& path, const std::vector<DiskMap>& maps,
              platform::Language language, std::ostream& err);

// Keeps the maps of the disks of every image as the run reports it, laid
// end to end and numbered as the images joined number them; hands each
// report on to `next`.
class MapCollector final : public ReportPrinter {
  public:
    explicit MapCollector(ReportPrinter& next) : next_(next) {}
    void image(const ImageReport& image) override;
    void joined(const JoinedReport& joined) override { next_.joined(joined); }
    bool drawsMaps() const override { return true; }
    void finish() override { next_.finish(); }
    const std::vector<DiskMap>& maps() const { return maps_; }

  private:
    ReportPrinter& next_;
    std::vector<DiskMap> maps_;
};

}  // namespace d88info
