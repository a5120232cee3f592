// What a disk's tracks say beyond its plan: how they are laid out, and the
// listing of their sector IDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "d88/d88_image.h"
#include "d88info/report_model.h"

namespace d88info {

// How the selected disk's tracks are laid out, the most common layout
// first; empty when that is the set's layout.
std::vector<TrackLayout> foreignLayout(d88::D88Image& image);

// Lists the sector IDs of each disk's tracks, one disk after the other of
// one image: a track whose data an earlier one listed, on this disk or an
// earlier one, is named, not listed again.
class SectorLister {
  public:
    void list(d88::D88Image& image, int disk, std::vector<TrackList>& out);

  private:
    struct Alias {
        int disk = -1, track = -1;
    };
    std::vector<Alias> aliases(d88::D88Image& image, int disk);
    TrackList listTrack(d88::D88Image& image, int track);
    TrackList sameAs(d88::D88Image& image, int track, const std::vector<Alias>& alias);

    // Tracks listed, by file offset, in its order.
    std::vector<std::pair<std::int64_t, Alias>> listedAt_;
    std::size_t listed_ = 0;     // IDs listed so far
    std::vector<std::uint8_t> ids_;  // its memory kept from one track to the next
};

}  // namespace d88info
