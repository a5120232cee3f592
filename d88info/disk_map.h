// Where the files of the set lie on each disk of an image, sector by
// sector: what a map of the disk draws.
#pragma once

#include <cstddef>
#include <vector>

#include "cutter/yield_record.h"
#include "d88/d88_image.h"
#include "d88info/report_model.h"

namespace d88info {

// A track's first headers are drawn one by one; those after them are
// counted, as far as this many, and drawn as one cell.
constexpr std::size_t kMapSectorsShown = 64;
constexpr std::size_t kMapHeadersCounted = 1024;
// The cells of all the disks of an image, as far as a picture of a size to
// be kept could ever show them: the headers past them are counted too.
constexpr std::size_t kMapCellsShown = 131072;

// The map of every disk of `image`, in file order: which sectors the walk
// of `record` took each file's bytes from, and each track's headers as the
// reader lists them.
std::vector<DiskMap> mapDisks(d88::D88Image& image, const cutter::YieldRecord& record);

}  // namespace d88info
