// The sector headers of a disk's tracks, stepped onto one at a time: each
// step counted against the disk's budget, each header read through a small
// cache.
#pragma once

#include <array>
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

// Real tracks are walked through the image file's window. Tracks that start
// at different headers of one long chain of headers walk the same headers
// again and again, and a chain of large sectors has its headers a window
// apart or more: a disk whose walks go on far past a real disk's keeps the
// headers in a cache, so that each costs a file read once. Whatever the
// shape of an image, a disk costs at most its budget in steps.
class HeaderSteps {
  public:
    explicit HeaderSteps(ImageFile& file) : file_(file) {}

    // Another image: nothing of the last one's headers is kept.
    void forgetHeaders();
    // Another disk: its budget starts afresh.
    void startDisk() { taken_ = 0; }
    int taken() const { return taken_; }
    bool budgetMet() const { return taken_ >= kHeaderStepBudget; }

    // Steps onto the header at `offset`; `header` is set when it was read.
    Step step(std::int64_t offset, SectorHeader& header);

  private:
    // A header's bytes by the offset they were read at, in the image they
    // were read from.
    struct Kept {
        std::int64_t offset = -1;
        std::uint32_t image = 0;
        std::array<std::uint8_t, kSectorHeaderSize> bytes{};
    };

    Kept& placeOf(std::int64_t offset);
    // Reads the header at `offset` into `bytes`.
    Step read(std::int64_t offset, std::uint8_t* bytes);

    ImageFile& file_;
    int taken_ = 0;
    std::uint32_t image_ = 1;
    std::vector<Kept> kept_;  // made on the first step
};

}  // namespace d88
