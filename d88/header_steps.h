// The sector headers of a disk's tracks, stepped onto one at a time: each
// step counted against the disk's budget, each header read from the image
// once and kept by its offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "d88/d88_format.h"
#include "d88/image_file.h"
#include "d88/sector.h"

namespace d88 {

// The headers the walks of one selected disk may step onto, all searches
// and listings together. A disk of the set needs a few hundred (d88cut's
// plan about 200, d88info's listing of its tracks 400 more); past this,
// every read of the disk fails with ReadStatus::kHeadersRunOn.
constexpr int kHeaderStepBudget = 131072;

// What a step came to.
enum class Step {
    kHeader,      // the header was read
    kImageEnded,  // the image ends inside the header
    kReadError,   // the image could not be read
    kBudgetMet,   // the disk's walks have taken every step of the budget
};

// Tracks that start at different headers of one long chain of headers walk
// the same headers again and again, and a chain of large sectors has its
// headers a window of the image file apart or more. Every header read is
// kept, by its exact offset, for as long as the disk that read it is
// selected, and for later disks while there is room: a header costs a read
// of the image at most once a disk, however the headers lie, and a disk
// costs at most its budget in steps.
class HeaderSteps {
  public:
    explicit HeaderSteps(ImageFile& file) : file_(file) {}

    // Another image: nothing of the last one's headers is kept.
    void forgetHeaders();
    // Another disk: its budget starts afresh.
    void startDisk();
    int taken() const { return taken_; }
    bool budgetMet() const { return taken_ >= kHeaderStepBudget; }

    // Steps onto the header at `offset`; `header` is set when it was read.
    Step step(std::int64_t offset, SectorHeader& header);

  private:
    // A header's bytes by the offset they were read at, with the disk that
    // last stepped onto it; an offset of -1 is an empty place. `spilled`
    // marks an ordered place whose headers may be among the scattered ones.
    struct Kept {
        std::int64_t offset = -1;
        std::uint32_t disk = 0;
        bool spilled = false;
        std::array<std::uint8_t, kSectorHeaderSize> bytes{};
    };

    // The header kept at `offset`, or nullptr.
    Kept* find(std::int64_t offset);
    // Keeps a header just read.
    void keep(std::int64_t offset, const std::uint8_t* bytes);
    // The place of `offset` among the scattered places, or the empty one
    // where it would go.
    std::size_t scatteredPlaceOf(std::int64_t offset) const;
    // The scattered places made again, of a size that holds the headers of
    // the selected disk twice over; those of earlier disks go.
    void makeRoom();
    // Reads the header at `offset` into `bytes`.
    Step read(std::int64_t offset, std::uint8_t* bytes);

    ImageFile& file_;
    int taken_ = 0;
    std::uint32_t disk_ = 1;
    // Once a disk's walks go on far past a real disk's: a place for each
    // 16-byte unit of 2 MB of the image, so that a walk along a track goes
    // along the places in order. A header whose place holds another of the
    // selected disk's is scattered instead.
    std::vector<Kept> ordered_;
    // The other headers, scattered over a power of two of places, found by
    // looking on from the first place of their offset; the offsets apart,
    // so that a look reads few lines of memory.
    std::vector<Kept> scattered_;
    std::vector<std::int64_t> scatteredOffsets_;
    std::size_t scatteredHeld_ = 0;  // places not empty
};

}  // namespace d88
