#include "d88/track_index.h"

#include <algorithm>

#include "d88/d88_format.h"

namespace d88 {

TrackIndex::TrackIndex(ImageFile& file, std::int64_t trackOffset) {
    std::int64_t position = trackOffset;
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t header[kSectorHeaderSize];
        if (file.readAt(position, header, sizeof header) != sizeof header) {
            break;
        }
        const std::uint16_t sectorCount = readLe16(header + kSectorCountOffset);
        const std::uint16_t dataSize = readLe16(header + kSectorDataSizeOffset);
        if (sectorCount == 0) {
            break;
        }
        const SectorKey key = (SectorKey{header[kSectorCOffset]} << 24) |
                              (SectorKey{header[kSectorHOffset]} << 16) |
                              (SectorKey{header[kSectorROffset]} << 8) | header[kSectorNOffset];
        position += static_cast<std::int64_t>(kSectorHeaderSize);
        entries_.push_back(Entry{key, SectorLocation{position, dataSize}});
        position += dataSize;
        if (i + 1 >= sectorCount) {
            break;
        }
    }
    // A search stops at the first header with its ID: keep only that one.
    // The sort is stable so the first stays first among equal IDs.
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    std::stable_sort(entries_.begin(), entries_.end(), byKey);
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                   entries_.end());
    entries_.shrink_to_fit();
}

const SectorLocation* TrackIndex::find(SectorKey key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, SectorKey k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) {
        return nullptr;
    }
    return &it->location;
}

const TrackIndex& TrackIndexCache::get(ImageFile& file, std::int64_t trackOffset) {
    const auto found = tracks_.find(trackOffset);
    if (found != tracks_.end()) {
        return found->second;
    }
    TrackIndex index(file, trackOffset);
    if (entries_ + index.size() > kMaxEntries || tracks_.size() >= kMaxTracks) {
        clear();
    }
    entries_ += index.size();
    return tracks_.emplace(trackOffset, std::move(index)).first->second;
}

void TrackIndexCache::clear() {
    tracks_.clear();
    entries_ = 0;
}

}  // namespace d88
