#include "d88/header_steps.h"

#include <algorithm>

#include "platform/random_source.h"

namespace d88 {

namespace {

// A disk of the set takes a few thousand steps, a few bytes apart: the
// scattered places, few, serve them. The ordered places are made once a
// disk's walks go on past that, and serve every step from then on.
constexpr int kStepsWithoutOrder = 4096;
// One for each 16-byte unit of 2 MB. 4 MB.
constexpr std::size_t kOrderedPlaces = std::size_t{1} << 17;

// The scattered places start few and grow only as a disk's walks need
// them; at most twice the budget, so that the most headers a disk can step
// onto fill at most half of them. 10 MB, their offsets included.
constexpr std::size_t kFirstScattered = 1024;
constexpr std::size_t kMostScattered = 2 * static_cast<std::size_t>(kHeaderStepBudget);

std::uint64_t stirred(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Where the scattered places of offsets begin is stirred with a number
// drawn for the run, so that no image can be made whose headers pile up
// on the same places and make every look a walk through all of them.
std::uint64_t drawnForTheRun() {
    static const std::uint64_t drawn = [] {
        std::uint8_t bytes[8] = {};
        // Without the system's numbers the places are only the easier to
        // foresee; every header is found all the same.
        platform::fillRandom(bytes, sizeof bytes);
        std::uint64_t value = 0;
        for (const std::uint8_t b : bytes) {
            value = value << 8 | b;
        }
        return value;
    }();
    return drawn;
}

std::size_t unitOf(std::int64_t offset) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(offset) / kSectorHeaderSize);
}

}  // namespace

void HeaderSteps::forgetHeaders() {
    std::vector<Kept>().swap(ordered_);
    std::vector<Kept>().swap(scattered_);
    std::vector<std::int64_t>().swap(scatteredOffsets_);
    scatteredHeld_ = 0;
}

void HeaderSteps::startDisk() {
    taken_ = 0;
    // The disks are told apart by their number; when it comes round, the
    // headers of disks long gone might pass for the selected one's.
    if (++disk_ == 0) {
        forgetHeaders();
        disk_ = 1;
    }
}

std::size_t HeaderSteps::scatteredPlaceOf(std::int64_t offset) const {
    const std::size_t mask = scatteredOffsets_.size() - 1;
    std::size_t at =
        static_cast<std::size_t>(stirred(static_cast<std::uint64_t>(offset) ^ drawnForTheRun())) &
        mask;
    while (scatteredOffsets_[at] != -1 && scatteredOffsets_[at] != offset) {
        at = (at + 1) & mask;
    }
    return at;
}

HeaderSteps::Kept* HeaderSteps::find(std::int64_t offset) {
    if (!ordered_.empty()) {
        Kept& kept = ordered_[unitOf(offset) % kOrderedPlaces];
        if (kept.offset == offset) {
            return &kept;
        }
        if (!kept.spilled) {
            return nullptr;
        }
    }
    if (scatteredHeld_ > 0) {
        const std::size_t at = scatteredPlaceOf(offset);
        if (scatteredOffsets_[at] == offset) {
            return &scattered_[at];
        }
    }
    return nullptr;
}

void HeaderSteps::makeRoom() {
    std::size_t selected = 0;
    for (const Kept& kept : scattered_) {
        selected += kept.offset != -1 && kept.disk == disk_;
    }
    std::size_t places = scattered_.empty() ? kFirstScattered : scattered_.size();
    while (2 * (selected + 1) > places && places < kMostScattered) {
        places *= 2;
    }
    std::vector<Kept> old(places);
    std::vector<std::int64_t> oldOffsets(places, -1);
    old.swap(scattered_);
    oldOffsets.swap(scatteredOffsets_);
    scatteredHeld_ = 0;
    for (const Kept& kept : old) {
        if (kept.offset != -1 && kept.disk == disk_) {
            const std::size_t at = scatteredPlaceOf(kept.offset);
            scatteredOffsets_[at] = kept.offset;
            scattered_[at] = kept;
            ++scatteredHeld_;
        }
    }
}

void HeaderSteps::keep(std::int64_t offset, const std::uint8_t* bytes) {
    if (ordered_.empty() && taken_ > kStepsWithoutOrder) {
        ordered_.resize(kOrderedPlaces);
        for (const Kept& kept : scattered_) {
            if (kept.offset != -1) {
                ordered_[unitOf(kept.offset) % kOrderedPlaces].spilled = true;
            }
        }
    }
    Kept* place = nullptr;
    if (!ordered_.empty()) {
        Kept& ordered = ordered_[unitOf(offset) % kOrderedPlaces];
        if (ordered.offset == -1 || ordered.disk != disk_) {
            place = &ordered;
        } else {
            ordered.spilled = true;
        }
    }
    if (place == nullptr) {
        // Three quarters full at most, so that a look finds an empty place
        // soon.
        if (4 * (scatteredHeld_ + 1) > 3 * scattered_.size()) {
            makeRoom();
        }
        const std::size_t at = scatteredPlaceOf(offset);
        scatteredOffsets_[at] = offset;
        place = &scattered_[at];
        ++scatteredHeld_;
    }
    place->offset = offset;
    place->disk = disk_;
    std::copy(bytes, bytes + kSectorHeaderSize, place->bytes.begin());
}

Step HeaderSteps::read(std::int64_t offset, std::uint8_t* bytes) {
    // Past the end nothing is read, and nothing is kept: a walk of every
    // track that runs on to the end would otherwise read there again.
    if (offset >= file_.size()) {
        return Step::kImageEnded;
    }
    const ByteRead read = file_.readAt(offset, bytes, kSectorHeaderSize);
    if (read.bytes < kSectorHeaderSize) {
        return read.failed ? Step::kReadError : Step::kImageEnded;
    }
    return Step::kHeader;
}

Step HeaderSteps::step(std::int64_t offset, SectorHeader& header) {
    if (budgetMet()) {
        return Step::kBudgetMet;
    }
    ++taken_;
    if (Kept* kept = find(offset)) {
        kept->disk = disk_;
        header = SectorHeader::decode(kept->bytes.data());
        return Step::kHeader;
    }
    std::array<std::uint8_t, kSectorHeaderSize> bytes;
    const Step read = this->read(offset, bytes.data());
    if (read != Step::kHeader) {
        return read;
    }
    keep(offset, bytes.data());
    header = SectorHeader::decode(bytes.data());
    return Step::kHeader;
}

}  // namespace d88
