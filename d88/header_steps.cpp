#include "d88/header_steps.h"

namespace d88 {

namespace {

// Twice the headers of the largest chain a disk can walk, so that one
// chain's headers rarely meet in a place: 4 MB.
constexpr unsigned kKeptBits = 17;

}  // namespace

void HeaderSteps::forgetHeaders() {
    // Headers kept are known by the image they were read from; only when
    // that count comes round again is every place emptied.
    if (++image_ == 0) {
        kept_.assign(kept_.size(), Kept{});
        image_ = 1;
    }
}

HeaderSteps::Kept& HeaderSteps::placeOf(std::int64_t offset) {
    if (kept_.empty()) {
        kept_.resize(std::size_t{1} << kKeptBits);
    }
    // Fibonacci hashing: the headers of a chain lie at steps of one size,
    // which it spreads over the places evenly.
    const std::uint64_t hash = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15u;
    return kept_[static_cast<std::size_t>(hash >> (64 - kKeptBits))];
}

Step HeaderSteps::step(std::int64_t offset, SectorHeader& header) {
    if (budgetMet()) {
        return Step::kBudgetMet;
    }
    ++taken_;
    Kept& kept = placeOf(offset);
    if (kept.offset != offset || kept.image != image_) {
        const ByteRead read = file_.readAt(offset, kept.bytes.data(), kept.bytes.size());
        if (read.bytes < kept.bytes.size()) {
            kept.image = 0;
            return read.failed ? Step::kReadError : Step::kImageEnded;
        }
        kept.offset = offset;
        kept.image = image_;
    }
    header = SectorHeader::decode(kept.bytes.data());
    return Step::kHeader;
}

}  // namespace d88
