#include "d88/disk_sectors.h"

#include <algorithm>
#include <utility>

namespace d88 {

namespace {

// More headers than a disk's budget lets any walk step onto: the listing of
// a track ends at its count, the image's end, or the budget.
constexpr std::size_t kMostListed = 1u << 18;

}  // namespace

bool SectorRead::full() const {
    const int n = header.id.n;
    return n >= 0 && n <= kMaxSizeCode &&
           data.size() >= static_cast<std::size_t>(128) << static_cast<unsigned>(n);
}

std::string DiskSectors::name() const {
    std::string name;
    for (std::size_t i = 0; i < kDiskNameLength && head[kDiskNameOffset + i] != 0; ++i) {
        name += static_cast<char>(head[kDiskNameOffset + i]);
    }
    return name;
}

void readDiskSectors(D88Image& image, int index, DiskSectors& disk) {
    disk.head = {};
    disk.budgetReached = false;
    if (!image.selectDisk(index)) {
        disk.tracks = {};
        disk.readFailed = image.readFailed();
        disk.cutShort = !disk.readFailed;
        return;
    }
    image.readBytes(image.diskBase(), disk.head.data(), disk.head.size());
    disk.cutShort =
        static_cast<std::int64_t>(image.diskBase()) + image.diskSize() > image.imageSize();
    TrackListing listing;
    for (int t = 0; t < kTrackCount; ++t) {
        std::vector<SectorRead>& track = disk.tracks[static_cast<std::size_t>(t)];
        if (image.budgetReached()) {
            track.clear();
            continue;
        }
        image.listSectorHeaders(t, kMostListed, listing);
        // The reads of the disk before are written over where they stand,
        // so that a disk of the same shape costs no allocation.
        track.resize(listing.headers.size());
        for (std::size_t i = 0; i < track.size(); ++i) {
            const PlacedHeader& placed = listing.headers[i];
            SectorRead& s = track[i];
            s.header = placed.header;
            s.raw = {};
            image.readBytes(placed.dataOffset - static_cast<std::int64_t>(kSectorHeaderSize),
                            s.raw.data(), s.raw.size());
            s.data.resize(placed.header.dataSize);
            const ByteRead got = image.readBytes(placed.dataOffset, s.data.data(), s.data.size());
            s.data.resize(got.bytes);
            disk.cutShort = disk.cutShort || (!got.failed && !s.whole());
        }
    }
    disk.budgetReached = image.budgetReached();
    if (disk.budgetReached) {
        // Set apart, never merged: what it would hold is no real disk's, and
        // may be many times the image's bytes, headers walked again and again.
        disk.tracks = {};
    }
    disk.readFailed = image.readFailed();
}

DiskSectors readDiskSectors(D88Image& image, int index) {
    DiskSectors disk;
    readDiskSectors(image, index, disk);
    return disk;
}

std::vector<DiskSectors> readAllDisks(D88Image& image) {
    std::vector<DiskSectors> disks;
    for (int i = 0; i < image.diskCount(); ++i) {
        disks.push_back(readDiskSectors(image, i));
    }
    return disks;
}

std::vector<IdPlace> idPlaces(const std::vector<SectorRead>& track) {
    // The sectors by ID, in track order within each ID: a sort, not a map,
    // since a track is walked once per disk and each node would cost an
    // allocation.
    std::vector<std::pair<std::uint64_t, std::size_t>> byId(track.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        byId[i] = {sectorKey(track[i].header.id, 0), i};
    }
    std::sort(byId.begin(), byId.end());
    std::vector<IdPlace> places(track.size());
    for (std::size_t from = 0; from < byId.size();) {
        std::size_t to = from + 1;
        while (to < byId.size() && byId[to].first == byId[from].first) {
            ++to;
        }
        for (std::size_t i = from; i < to; ++i) {
            places[byId[i].second] = {static_cast<int>(i - from), static_cast<int>(to - from - 1)};
        }
        from = to;
    }
    return places;
}

}  // namespace d88
