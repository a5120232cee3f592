#include "d88/header_steps.h"

#include <algorithm>

namespace d88 {

namespace {

// A disk of the set steps onto a few hundred headers: the places start
// few, and grow only as a disk's walks need them.
constexpr std::size_t kFirstPlaces = 1024;
// Twice the budget: the most headers a disk can step onto fill at most
// half of them. 8 MB.
constexpr std::size_t kMostPlaces = 2 * static_cast<std::size_t>(kHeaderStepBudget);

// An offset's bits all stirred into the place it starts looking at:
// headers lie at any distance from each other, and a chain spaced to
// fall on the same places of a plainer hash would make every look a
// walk through all of them.
std::uint64_t stirred(std::int64_t offset) {
    std::uint64_t h = static_cast<std::uint64_t>(offset);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

void HeaderSteps::forgetHeaders() {
    std::vector<Kept>().swap(kept_);
    held_ = 0;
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

HeaderSteps::Kept& HeaderSteps::placeOf(std::int64_t offset) {
    const std::size_t mask = kept_.size() - 1;
    std::size_t at = static_cast<std::size_t>(stirred(offset)) & mask;
    while (kept_[at].offset != -1 && kept_[at].offset != offset) {
        at = (at + 1) & mask;
    }
    return kept_[at];
}

void HeaderSteps::makeRoom() {
    std::size_t selected = 0;
    for (const Kept& kept : kept_) {
        selected += kept.offset != -1 && kept.disk == disk_;
    }
    std::size_t places = kept_.empty() ? kFirstPlaces : kept_.size();
    while (2 * (selected + 1) > places && places < kMostPlaces) {
        places *= 2;
    }
    std::vector<Kept> old(places);
    old.swap(kept_);
    held_ = 0;
    for (const Kept& kept : old) {
        if (kept.offset != -1 && kept.disk == disk_) {
            placeOf(kept.offset) = kept;
            ++held_;
        }
    }
}

void HeaderSteps::keep(std::int64_t offset, const std::uint8_t* bytes) {
    // Three quarters full at most, so that a look finds an empty place soon.
    if (4 * (held_ + 1) > 3 * kept_.size()) {
        makeRoom();
    }
    Kept& kept = placeOf(offset);
    kept.offset = offset;
    kept.disk = disk_;
    std::copy(bytes, bytes + kSectorHeaderSize, kept.bytes.begin());
    ++held_;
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
    if (!kept_.empty()) {
        Kept& kept = placeOf(offset);
        if (kept.offset == offset) {
            kept.disk = disk_;
            header = SectorHeader::decode(kept.bytes.data());
            return Step::kHeader;
        }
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
