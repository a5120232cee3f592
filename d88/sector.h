// Sector IDs, sector headers and the outcome of a read, as small types.
#pragma once

#include <cstdint>
#include <vector>

#include "d88/d88_format.h"

namespace d88 {

// C, H, R and N of a sector. Callers may name values outside 0-255; such an
// ID is never on any track, since a header holds single bytes.
struct SectorId {
    int c = 0, h = 0, r = 0, n = 0;

    bool operator==(const SectorId& o) const {
        return c == o.c && h == o.h && r == o.r && n == o.n;
    }
    bool operator!=(const SectorId& o) const { return !(*this == o); }
};

// A sector as a read names it: the track table entry to search and the ID
// the header must carry.
struct SectorAddress {
    int track = 0;
    SectorId id;

    bool operator==(const SectorAddress& o) const { return track == o.track && id == o.id; }
    bool operator!=(const SectorAddress& o) const { return !(*this == o); }
};

// The value of the density byte that the set's disks and most dumps carry.
constexpr std::uint8_t kDoubleDensity = 0x00;

// Every field of a 16-byte sector header.
struct SectorHeader {
    SectorId id;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = 0;  // 0x00 double, 0x40 single density
    std::uint8_t deleted = 0;  // 0x10: the sector carries a deleted-data mark
    std::uint8_t status = 0;   // the controller's status when dumped; 0 is a clean read
    std::uint16_t dataSize = 0;

    static SectorHeader decode(const std::uint8_t* p) {
        SectorHeader h;
        h.id = SectorId{p[kSectorCOffset], p[kSectorHOffset], p[kSectorROffset], p[kSectorNOffset]};
        h.sectorCount = readLe16(p + kSectorCountOffset);
        h.density = p[kSectorDensityOffset];
        h.deleted = p[kSectorDeletedOffset];
        h.status = p[kSectorStatusOffset];
        h.dataSize = readLe16(p + kSectorDataSizeOffset);
        return h;
    }
};

// Whether the bytes a read takes of a sector may not be what the disk held:
// its header records the controller's status, a deleted-data mark or
// another density than double, or `laterDuplicates` later headers of its
// track carry its ID (a read takes the first of them). The one rule every
// report of doubtful sectors follows.
inline bool isDoubtful(const SectorHeader& h, int laterDuplicates) {
    return h.status != 0 || h.deleted != 0 || h.density != kDoubleDensity || laterDuplicates > 0;
}

// A sector of a run that is doubtful by isDoubtful.
struct SectorNote {
    SectorAddress at;
    SectorHeader header;
    int laterDuplicates = 0;
};

// A header as found on a track, with where its data begins in the file.
struct PlacedHeader {
    SectorHeader header;
    std::int64_t dataOffset = 0;
};

// Why a read delivered what it did.
enum class ReadStatus {
    kComplete,         // every byte asked for came
    kTrackNotInImage,  // no open image, index outside the table, entry 0 or past the disk
    kNotOnTrack,       // no header on the track carries the ID
    kSectorShort,      // the sector holds fewer bytes than were asked for
    kImageEnded,       // the image file ends inside the track or the sector
    kReadError,        // the image file could not be read (I/O error, file shrank)
    kHeadersRunOn,     // the disk's walks reached the work budget: no real disk has so many headers
};

// One sector read: the bytes copied and why no more came.
struct ReadResult {
    int bytes = 0;
    ReadStatus status = ReadStatus::kComplete;
};

// A run of sectors: the bytes of the steps that came in full and, when it
// stopped early, the sector it stopped at and how much of that step came.
struct RunResult {
    int bytes = 0;
    ReadStatus status = ReadStatus::kComplete;
    SectorAddress stoppedAt;
    int stepBytes = 0;  // of the step it stopped at, the bytes that came
    // Of the sectors whose bytes the run took, the doubtful ones
    // (isDoubtful), in run order; usually none.
    std::vector<SectorNote> notes;
};

// Text for a status, for diagnostics.
const char* describe(ReadStatus status);

}  // namespace d88
