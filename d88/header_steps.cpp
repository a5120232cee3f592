#include "d88/header_steps.h"

namespace d88 {

namespace {

// Places for headers, a prime number of them: one for each 16 bytes of 2 MB,
// less one. A header is kept in the place of its offset's 16-byte unit:
// headers lie at least 16 bytes apart, so those within any 2 MB of the image
// have places of their own, and so have the first 131071 of a chain whose
// headers lie a multiple of 16 bytes apart. 4 MB.
constexpr std::uint64_t kPlaces = (1u << 17) - 1;

// A disk of the set takes a few hundred steps, a few bytes apart: the
// window serves them. The cache is made once a disk's walks go on past
// several times that, and from then on serves every step.
constexpr int kStepsWithoutCache = 4096;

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
        kept_.resize(kPlaces);
    }
    const std::uint64_t unit = static_cast<std::uint64_t>(offset) / kSectorHeaderSize;
    return kept_[static_cast<std::size_t>(unit % kPlaces)];
}

Step HeaderSteps::read(std::int64_t offset, std::uint8_t* bytes) {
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
    std::array<std::uint8_t, kSectorHeaderSize> bytes;
    const std::uint8_t* got = bytes.data();
    if (kept_.empty() && taken_ <= kStepsWithoutCache) {
        const Step read = this->read(offset, bytes.data());
        if (read != Step::kHeader) {
            return read;
        }
    } else {
        Kept& kept = placeOf(offset);
        if (kept.offset != offset || kept.image != image_) {
            const Step read = this->read(offset, kept.bytes.data());
            kept.offset = offset;
            kept.image = read == Step::kHeader ? image_ : 0;
            if (read != Step::kHeader) {
                return read;
            }
        }
        got = kept.bytes.data();
    }
    header = SectorHeader::decode(got);
    return Step::kHeader;
}

}  // namespace d88
