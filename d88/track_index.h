// Where each sector of a track is, found by one walk of the track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "d88/image_file.h"

namespace d88 {

// A sector's ID packed as C, H, R, N from the most significant byte down.
using SectorKey = std::uint32_t;

struct SectorLocation {
    std::int64_t dataOffset = 0;  // file offset of the data after the header
    std::uint16_t dataSize = 0;   // as the header states it
};

// The search of a track always walks the same headers in the same order,
// whatever sector it looks for: it stops at a header that cannot be read, at a
// sector count of 0, or once the headers examined reach the latest count.
// Recording that walk once turns every later search of the track into a
// lookup, so an image whose tracks announce 65535 headers each costs one walk
// per track instead of one per missing sector.
class TrackIndex {
  public:
    // Walks the track whose first header is at `trackOffset`.
    TrackIndex(ImageFile& file, std::int64_t trackOffset);

    // The first sector of the walk with this ID, or nullptr.
    const SectorLocation* find(SectorKey key) const;

    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        SectorKey key;
        SectorLocation location;
    };
    std::vector<Entry> entries_;  // one per ID, sorted by it
};

// The indexes of the tracks searched so far, keyed by file offset. Its
// memory is capped, not proportional to the image: past the cap it starts over.
class TrackIndexCache {
  public:
    const TrackIndex& get(ImageFile& file, std::int64_t trackOffset);
    void clear();

  private:
    static constexpr std::size_t kMaxEntries = 1u << 18;
    static constexpr std::size_t kMaxTracks = 4096;
    std::map<std::int64_t, TrackIndex> tracks_;
    std::size_t entries_ = 0;
};

}  // namespace d88
