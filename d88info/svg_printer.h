// The maps of the images' disks as one SVG picture.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "d88info/report_model.h"
#include "d88info/report_printer.h"
#include "platform/console.h"

namespace d88info {

// A picture is cut short rather than grow past about this many bytes; the
// drawing says where.
constexpr std::size_t kPictureBudget = 16u << 20;

// The maps of the disks of one image after another, drawn into one SVG
// picture as each image comes.
//
// One part a disk, a <g id="map-0">, <g id="map-1">, … in the order drawn,
// four disks to a row, each moved into place in the picture's own
// coordinates. A disk's part is titled with its image's name and its
// number in that image, and has a row a track, by track index, up to the
// last track that holds anything, every tenth row and the identification
// sector's labelled with cylinder and head; and a cell a sector: coloured
// by the file of the set it holds (split where it holds more than one),
// grey where the set uses none of it, marked where it is doubtful, drawn
// empty and marked where a plan reads it and the track lacks it.
//
// Each cell has a <title> in the picture's language, what a viewer shows
// on hover, and carries its sector's ID (data-c, "C H R N"), status byte
// (data-s, hex), files (data-f), the reasons it is doubtful (data-w:
// "status", "deleted", "density", "duplicate") and whether it is missing
// (data-m); the cell for the headers past those drawn, how many there are
// (data-more, data-more-than when the count stopped).
class SvgPicture {
  public:
    explicit SvgPicture(platform::Language language) : language_(language) {}

    // The maps of the image named `imageName` (as given, raw).
    void add(const std::string& imageName, const std::vector<DiskMap>& maps);
    // The whole picture of every map added. It takes the drawing's memory,
    // so that a large picture is never held twice.
    std::string finished() &&;

  private:
    struct Placed {
        int width = 0;
        int height = 0;
    };
    void place(std::string&& part, const Placed& size);

    platform::Language language_;
    std::string body_;
    int drawn_ = 0;       // maps drawn, whole or in part
    int notDrawn_ = 0;    // maps left out once the budget was spent
    bool spent_ = false;  // the budget is spent: nothing more is drawn
    int rowTop_ = 0;      // where the row of maps being laid out begins
    int rowLeft_ = 0;     // where its next map goes
    int rowHeight_ = 0;
    int width_ = 0;       // of the maps laid out so far
};

// The picture of `maps`, all of one image, named `imageName`.
std::string svgOf(const std::string& imageName, const std::vector<DiskMap>& maps,
                  platform::Language language);

// Draws the maps of the disks of every image as the run reports it, and
// hands each report on to `next`.
class MapCollector final : public ReportPrinter {
  public:
    MapCollector(ReportPrinter& next, platform::Language language)
        : next_(next), picture_(language) {}
    void image(const ImageReport& image) override;
    void joined(const JoinedReport& joined) override { next_.joined(joined); }
    void merge(const MergeAdvice& advice) override { next_.merge(advice); }
    bool drawsMaps() const override { return true; }
    void finish() override { next_.finish(); }
    // The picture, once: it takes the collector's memory of it.
    std::string svg() { return std::move(picture_).finished(); }

  private:
    ReportPrinter& next_;
    SvgPicture picture_;
};

}  // namespace d88info
