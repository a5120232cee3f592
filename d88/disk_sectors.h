// A disk as its sectors: every field of every header as read, and the data,
// track by track in walk order. What the merge works on and the writer lays
// out again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "d88/sector.h"

namespace d88 {

// One header of a track and the data behind it.
struct SectorRead {
    std::array<std::uint8_t, kSectorHeaderSize> raw{};  // the header's bytes, reserved ones too
    SectorHeader header;
    // As much of the data as the image held: fewer than header.dataSize
    // bytes only where it ended or failed inside them.
    std::vector<std::uint8_t> data;

    // Every byte of the data the header announces came.
    bool whole() const { return data.size() == header.dataSize; }
    // It holds the sector's whole size, 128 << N.
    bool full() const;
};

// The first bytes of a disk's header: name, reserved bytes, write-protect
// flag, media type. The disk size and the track table are laid out anew.
constexpr std::size_t kDiskHeadBytes = kDiskSizeOffset;

struct DiskSectors {
    std::array<std::uint8_t, kDiskHeadBytes> head{};
    std::array<std::vector<SectorRead>, kTrackCount> tracks;
    bool budgetReached = false;  // its walks took all the steps of their budget
    bool cutShort = false;       // the image ended inside it
    bool readFailed = false;     // the image could not be read in it

    int mediaType() const { return head[kMediaTypeOffset]; }
    std::string name() const;
};

// Reads disk `index` of `image` whole. A disk whose walks reach the budget
// has budgetReached set and no sectors.
DiskSectors readDiskSectors(D88Image& image, int index);
// The same into `disk`, whose memory it uses again: what the disk held
// before is all written over.
void readDiskSectors(D88Image& image, int index, DiskSectors& disk);
// Every disk of `image`, in order.
std::vector<DiskSectors> readAllDisks(D88Image& image);

// Where a sector stands among the sectors of its track that carry its ID.
struct IdPlace {
    int occurrence = 0;  // how many before it carry its ID
    int others = 0;      // how many others on the track carry it
};
// The place of every sector of `track`, in its order.
std::vector<IdPlace> idPlaces(const std::vector<SectorRead>& track);

// A read is clean when the one doubtful rule finds nothing in it, and the
// image held all of its data.
inline bool isClean(const SectorRead& s, const IdPlace& place) {
    return !isDoubtful(s.header, place.others) && s.whole();
}

// A key that tells the sectors of one track apart: the ID and its
// occurrence, so that the second sector of an ID matches the second.
inline std::uint64_t sectorKey(const SectorId& id, int occurrence) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(occurrence)) << 32) |
           (static_cast<std::uint64_t>(id.c & 0xFF) << 24) |
           (static_cast<std::uint64_t>(id.h & 0xFF) << 16) |
           (static_cast<std::uint64_t>(id.r & 0xFF) << 8) | static_cast<std::uint64_t>(id.n & 0xFF);
}

}  // namespace d88
