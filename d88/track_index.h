// Where each sector of a track is, found by one walk of the track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "d88/image_file.h"
#include "d88/sector.h"

namespace d88 {

// What ended the walk of a track.
enum class TrackEnd {
    kCount,       // the headers examined reached the latest sector count
    kZeroCount,   // a header announced 0 sectors
    kImageEnded,  // a header ran past the end of the image
    kReadError,   // the image could not be read
};

// A sector found on the walk: its header, where its data begins, and how
// many later headers of the walk carry the same ID.
struct IndexedSector {
    SectorHeader header;
    std::int64_t dataOffset = 0;
    int laterDuplicates = 0;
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

    // The first sector of the walk with this ID, if any.
    bool find(const SectorId& id, IndexedSector* found) const;
    TrackEnd end() const { return end_; }
    std::size_t size() const { return entries_.size(); }

  private:
    // Packed small: a hostile track holds up to 65535 of them.
    struct Entry {
        std::uint32_t key;  // C, H, R, N from the most significant byte down
        std::uint16_t sectorCount;
        std::uint16_t dataSize;
        std::uint8_t density, deleted, status;
        std::uint8_t laterDuplicates;  // saturates at 255
        std::int64_t dataOffset;
    };
    static std::uint32_t keyOf(const SectorId& id);

    std::vector<Entry> entries_;  // one per ID, sorted by it
    TrackEnd end_ = TrackEnd::kCount;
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
