/*
 * Walks a track's sector headers once into a table sorted by ID, and answers later searches from
 * that table. The TrackIndex constructor does the reading; find() is only a binary search, so it
 * relies on the order and the single entry per ID that the constructor leaves behind.
 * TrackIndexCache builds an index on the first request for a file offset and hands out the stored
 * one until its cap makes it start over.
 */
#include "d88/track_index.h"

#include <algorithm>

#include "d88/d88_format.h"

namespace d88 {

std::uint32_t TrackIndex::keyOf(const SectorId& id) {
    return (static_cast<std::uint32_t>(id.c) << 24) | (static_cast<std::uint32_t>(id.h) << 16) |
           (static_cast<std::uint32_t>(id.r) << 8) | static_cast<std::uint32_t>(id.n);
}

TrackIndex::TrackIndex(ImageFile& file, std::int64_t trackOffset) {
    std::int64_t position = trackOffset;
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t raw[kSectorHeaderSize];
        const ByteRead read = file.readAt(position, raw, sizeof raw);
        if (read.bytes != sizeof raw) {
            end_ = read.failed ? TrackEnd::kReadError : TrackEnd::kImageEnded;
            break;
        }
        const SectorHeader header = SectorHeader::decode(raw);
        if (header.sectorCount == 0) {
            end_ = TrackEnd::kZeroCount;
            break;
        }
        // The data follows its header directly, so this position is the data offset to store, and
        // adding the data size gives the next header. The data is not read here: a sector cut off
        // by the image's end is still indexed.
        position += static_cast<std::int64_t>(kSectorHeaderSize);
        entries_.push_back(Entry{keyOf(header.id), header.sectorCount, header.dataSize,
                                 header.density, header.deleted, header.status, 0, position});
        position += header.dataSize;
        // The count comes from the newest header: if fifteen headers say 16 and the sixteenth says
        // 20, the walk goes on.
        if (i + 1 >= header.sectorCount) {
            end_ = TrackEnd::kCount;
            break;
        }
    }
    // A search stops at the first header with its ID: keep only that one,
    // counting the others. The sort is stable so the first stays first.
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    // Most tracks come in sector order already.
    if (!std::is_sorted(entries_.begin(), entries_.end(), byKey)) {
        std::stable_sort(entries_.begin(), entries_.end(), byKey);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (kept > 0 && entries_[kept - 1].key == entries_[i].key) {
            std::uint8_t& later = entries_[kept - 1].laterDuplicates;
            later = static_cast<std::uint8_t>(later < 0xFF ? later + 1 : later);
        } else {
            entries_[kept++] = entries_[i];
        }
    }
    entries_.resize(kept);
    // Duplicates may fold a long walk into few entries: with 1 kept, a capacity above 18 is worth
    // giving back, since the cache holds on to the index.
    if (entries_.capacity() > 2 * kept + 16) {
        entries_.shrink_to_fit();
    }
}

bool TrackIndex::find(const SectorId& id, IndexedSector* found) const {
    const std::uint32_t key = keyOf(id);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::uint32_t k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) {
        return false;
    }
    found->header.id = id;
    found->header.sectorCount = it->sectorCount;
    found->header.density = it->density;
    found->header.deleted = it->deleted;
    found->header.status = it->status;
    found->header.dataSize = it->dataSize;
    found->dataOffset = it->dataOffset;
    found->laterDuplicates = it->laterDuplicates;
    return true;
}

// The reference holds until clear() runs, which a later get() may do; additions alone do not move
// a map's elements.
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
