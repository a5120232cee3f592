// Writing disks as a D88 image: each disk's header, a track table, and its
// tracks in index order, every sector laid out with its header as read.
#pragma once

#include <cstdint>
#include <vector>

#include "d88/disk_sectors.h"

namespace d88 {

// The disks laid end to end, each with its size and track table written
// anew and its tracks in index order without gaps; a track of no sectors
// has the entry 0. A sector whose data the image cut short is written with
// the bytes that came, and a data size that says so. False, and nothing in
// `out`, when the image would pass the 2 GiB the format's offsets reach.
bool writeImage(const std::vector<const DiskSectors*>& disks, std::vector<std::uint8_t>& out);

}  // namespace d88
