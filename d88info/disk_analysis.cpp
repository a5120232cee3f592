#include "d88info/disk_analysis.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "cutter/disk_plans.h"

namespace d88info {

namespace {

// A real track holds a few dozen sectors at most; past these, a track's
// headers are counted rather than listed, and the walk that counts them
// stops, so that no image can make the listing grow without bound.
constexpr std::size_t kListedHeaders = 32;
constexpr std::size_t kCountedHeaders = 1024;
// Over a whole image, at most this many IDs are listed (about 2 MB of text);
// later tracks say how many headers they have.
constexpr std::size_t kListedPerImage = 1u << 17;
// Enough to tell a track's layout: no real track holds more than about 60
// sectors, even of 128 bytes on a high-density disk.
constexpr std::size_t kLayoutHeaders = 128;

std::int64_t trackPosition(const d88::D88Image& image, int track) {
    return static_cast<std::int64_t>(image.diskBase()) + image.trackOffset(track);
}

// The selected disk's tracks a read would search, as (where its data is,
// track), in that order: tracks are known by where their data is, and
// entries that point at one track sit together, the lowest first.
std::vector<std::pair<std::int64_t, int>> tracksByPosition(const d88::D88Image& image) {
    std::vector<std::pair<std::int64_t, int>> tracks;
    for (int t = 0; t < d88::kTrackCount; ++t) {
        if (image.trackInImage(t)) {
            tracks.emplace_back(trackPosition(image, t), t);
        }
    }
    std::sort(tracks.begin(), tracks.end());
    return tracks;
}

TrackLayout layoutOf(const d88::TrackListing& listing) {
    TrackLayout layout;
    if (listing.headers.empty()) {
        return layout;
    }
    layout.sectors = static_cast<int>(listing.headers.size());
    layout.moreThan = listing.truncated;
    layout.sectorSize = listing.headers.front().header.dataSize;
    layout.lowR = 255;
    layout.zeroFilled = true;
    for (const d88::PlacedHeader& placed : listing.headers) {
        const d88::SectorHeader& h = placed.header;
        if (h.dataSize != layout.sectorSize) {
            layout.sectorSize = -1;
        }
        layout.lowR = std::min(layout.lowR, h.id.r);
        layout.highR = std::max(layout.highR, h.id.r);
        layout.zeroFilled = layout.zeroFilled && h.id == d88::SectorId{} && h.sectorCount == 0 &&
                            h.density == 0 && h.deleted == 0 && h.status == 0 && h.dataSize == 0;
    }
    return layout;
}

// Layouts that as many tracks have are ordered by this key, as the report
// has always listed them.
std::string orderKey(const TrackLayout& l) {
    if (l.sectors == 0) {
        return "no sector";
    }
    return (l.moreThan ? "more than " : "") + std::to_string(l.sectors) +
           (l.sectors == 1 ? " sector" : " sectors") +
           (l.sectorSize < 0 ? " of mixed sizes"
                             : " of " + std::to_string(l.sectorSize) + " bytes") +
           " (R " + std::to_string(l.lowR) +
           (l.lowR == l.highR ? "" : "-" + std::to_string(l.highR)) + ")";
}

bool sameLayout(const TrackLayout& a, const TrackLayout& b) {
    return a.sectors == b.sectors && a.moreThan == b.moreThan && a.sectorSize == b.sectorSize &&
           a.lowR == b.lowR && a.highR == b.highR && a.zeroFilled == b.zeroFilled;
}

bool isSetLayout(const TrackLayout& l) {
    return !l.moreThan && l.sectors == cutter::kLastSector - cutter::kFirstSector + 1 &&
           l.sectorSize == (128 << cutter::kIdN) && l.lowR == cutter::kFirstSector &&
           l.highR == cutter::kLastSector;
}

// The layouts of the selected disk's tracks, each with the tracks that have
// it. Entries that point at one track are one listing.
std::vector<TrackLayout> layoutsOfTracks(d88::D88Image& image) {
    const std::vector<std::pair<std::int64_t, int>> tracksAt = tracksByPosition(image);
    std::vector<TrackLayout> layouts;
    d88::TrackListing listing;  // its memory kept from one track to the next
    for (std::size_t i = 0; i < tracksAt.size();) {
        std::size_t end = i + 1;
        while (end < tracksAt.size() && tracksAt[end].first == tracksAt[i].first) {
            ++end;
        }
        image.listSectorHeaders(tracksAt[i].second, kLayoutHeaders, listing);
        layouts.push_back(layoutOf(listing));
        layouts.back().tracks = static_cast<int>(end - i);
        i = end;
    }
    // One entry a layout, with every track that has it: a disk of garbage
    // has a layout a track.
    const auto fields = [](const TrackLayout& l) {
        return std::make_tuple(l.sectors, l.moreThan, l.sectorSize, l.lowR, l.highR, l.zeroFilled);
    };
    std::sort(layouts.begin(), layouts.end(),
              [&](const TrackLayout& a, const TrackLayout& b) { return fields(a) < fields(b); });
    std::vector<TrackLayout> merged;
    for (const TrackLayout& l : layouts) {
        if (!merged.empty() && sameLayout(merged.back(), l)) {
            merged.back().tracks += l.tracks;
        } else {
            merged.push_back(l);
        }
    }
    return merged;
}

}  // namespace

std::vector<TrackLayout> foreignLayout(d88::D88Image& image) {
    std::vector<TrackLayout> layouts = layoutsOfTracks(image);
    std::vector<std::pair<std::string, TrackLayout>> keyed;
    keyed.reserve(layouts.size());
    for (const TrackLayout& layout : layouts) {
        keyed.emplace_back(orderKey(layout), layout);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.second.tracks != b.second.tracks ? a.second.tracks > b.second.tracks
                                                  : a.first < b.first;
    });
    layouts.clear();
    for (const auto& [key, layout] : keyed) {
        layouts.push_back(layout);
    }
    if (layouts.empty() || isSetLayout(layouts.front())) {
        layouts.clear();
    }
    return layouts;
}

void SectorLister::list(d88::D88Image& image, int disk, std::vector<TrackList>& out) {
    const std::vector<Alias> alias = aliases(image, disk);
    for (int t = 0; t < d88::kTrackCount; ++t) {
        if (!image.trackInImage(t)) {
            continue;
        }
        if (alias[static_cast<std::size_t>(t)].track < 0) {
            out.push_back(listTrack(image, t));
        } else {
            out.push_back(sameAs(image, t, alias));
            t = out.back().lastTrack;
        }
    }
}

// Sorted by where their data is, against the tracks listed earlier in the
// image, each track finds the first that has it.
std::vector<SectorLister::Alias> SectorLister::aliases(d88::D88Image& image, int disk) {
    const std::vector<std::pair<std::int64_t, int>> here = tracksByPosition(image);
    std::vector<Alias> alias(d88::kTrackCount);
    const std::size_t before = listedAt_.size();
    for (std::size_t i = 0; i < here.size(); ++i) {
        const auto [position, track] = here[i];
        const auto earlier = std::lower_bound(
            listedAt_.begin(), listedAt_.begin() + static_cast<std::ptrdiff_t>(before), position,
            [](const std::pair<std::int64_t, Alias>& a, std::int64_t p) { return a.first < p; });
        Alias& a = alias[static_cast<std::size_t>(track)];
        if (earlier != listedAt_.begin() + static_cast<std::ptrdiff_t>(before) &&
            earlier->first == position) {
            a = earlier->second;
        } else if (i > 0 && here[i - 1].first == position) {
            a = listedAt_.back().second;
        } else {
            listedAt_.emplace_back(position, Alias{disk, track});
        }
    }
    std::inplace_merge(listedAt_.begin(), listedAt_.begin() + static_cast<std::ptrdiff_t>(before),
                       listedAt_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    return alias;
}

// A run of tracks that are all one earlier track, or each the one after
// the last, is one line.
TrackList SectorLister::sameAs(d88::D88Image& image, int track, const std::vector<Alias>& alias) {
    const Alias first = alias[static_cast<std::size_t>(track)];
    int last = track;
    bool same = true, shifted = true;
    while (last + 1 < d88::kTrackCount && image.trackInImage(last + 1)) {
        const Alias next = alias[static_cast<std::size_t>(last + 1)];
        const int step = last + 1 - track;
        // The track that ends the run says nothing of the run itself.
        const bool stillSame = same && next.disk == first.disk && next.track == first.track;
        const bool stillShifted =
            shifted && next.disk == first.disk && next.track == first.track + step;
        if (next.track < 0 || (!stillSame && !stillShifted)) {
            break;
        }
        same = stillSame;
        shifted = stillShifted;
        ++last;
    }
    TrackList line;
    line.kind = TrackList::Kind::kSameAs;
    line.track = track;
    line.lastTrack = last;
    line.sameDisk = first.disk;
    line.sameTrack = first.track;
    line.oneTrack = same;
    return line;
}

TrackList SectorLister::listTrack(d88::D88Image& image, int track) {
    TrackList line;
    line.track = line.lastTrack = track;
    // Four bytes a header: a track's IDs are counted as far as the listing
    // goes, though few are shown.
    ids_.resize(4 * kCountedHeaders);
    const int bytes =
        image.listSectorIds(track, ids_.data(), static_cast<int>(ids_.size()), line.truncated);
    line.headers = static_cast<std::size_t>(bytes) / 4;
    if (listed_ >= kListedPerImage) {
        line.kind = TrackList::Kind::kCounted;
        return line;
    }
    const std::size_t shown = std::min(line.headers, kListedHeaders);
    line.ids.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t* id = &ids_[4 * i];
        line.ids.push_back(d88::SectorId{id[0], id[1], id[2], id[3]});
    }
    listed_ += shown;
    return line;
}

}  // namespace d88info
