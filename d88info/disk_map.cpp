#include "d88info/disk_map.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "cutter/disk_plans.h"

namespace d88info {

namespace {

// A sector whose bytes a plan takes for a file.
struct PlannedSector {
    d88::SectorAddress at;
    std::string file;
};

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// The sectors whose bytes a disk's plan takes, as the record of its walk
// has them, in plan order; and the files of the set it reads. A piece an
// earlier disk gave is still this disk's: the map shows where the set's
// files lie, whichever copy is taken.
std::vector<PlannedSector> plannedSectors(const cutter::DiskRecord& disk, DiskMap& map) {
    std::vector<PlannedSector> planned;
    for (const cutter::StepRecord& step : disk.steps) {
        if (step.kind == cutter::StepRecord::Kind::kJoined || step.length <= 0) {
            continue;
        }
        addOnce(map.files, step.name);
        for (const d88::SectorAddress& at : step.covers) {
            planned.push_back({at, step.name});
        }
    }
    return planned;
}

std::uint32_t idKey(const d88::SectorId& id) {
    return static_cast<std::uint32_t>(id.c) << 24 | static_cast<std::uint32_t>(id.h) << 16 |
           static_cast<std::uint32_t>(id.r) << 8 | static_cast<std::uint32_t>(id.n);
}

DiskMap::Cell cellOf(const d88::SectorHeader& header, int laterDuplicates) {
    DiskMap::Cell cell;
    cell.id = header.id;
    cell.status = header.status;
    cell.deleted = header.deleted;
    cell.density = header.density;
    cell.laterDuplicates = laterDuplicates;
    cell.doubtful = d88::isDoubtful(header, laterDuplicates);
    return cell;
}

// The first headers of a listed track, as many as `room` has left, each
// with how many later headers of the listing carry its ID.
void listedCells(const d88::TrackListing& listing, DiskMap::Track& track, std::size_t& room) {
    const std::vector<d88::PlacedHeader>& headers = listing.headers;
    const std::size_t shown = std::min({headers.size(), kMapSectorsShown, room});
    room -= shown;
    std::vector<int> later(shown, 0);
    std::map<std::uint32_t, int> seen;  // IDs after the header looked at
    for (std::size_t i = headers.size(); i-- > 0;) {
        int& count = seen[idKey(headers[i].header.id)];
        if (i < shown) {
            later[i] = count;
        }
        ++count;
    }
    for (std::size_t i = 0; i < shown; ++i) {
        track.sectors.push_back(cellOf(headers[i].header, later[i]));
    }
    track.moreHeaders = headers.size() - shown;
    track.moreThan = listing.truncated;
}

// Gives `planned` its cell: the first header with its ID, as a read takes
// it; the count of the headers not shown; or a cell of its own, missing.
void placePlanned(d88::D88Image& image, const d88::TrackListing& listing,
                  const PlannedSector& planned, DiskMap::Track& track) {
    const auto& headers = listing.headers;
    const auto found =
        std::find_if(headers.begin(), headers.end(),
                     [&](const d88::PlacedHeader& h) { return h.header.id == planned.at.id; });
    const std::size_t index = static_cast<std::size_t>(found - headers.begin());
    if (index < track.sectors.size()) {
        addOnce(track.sectors[index].files, planned.file);
    } else if (found != headers.end() || image.findSector(planned.at).found()) {
        addOnce(track.moreFiles, planned.file);
    } else {
        auto cell = std::find_if(track.missing.begin(), track.missing.end(),
                                 [&](const DiskMap::Cell& c) { return c.id == planned.at.id; });
        if (cell == track.missing.end()) {
            cell = track.missing.insert(track.missing.end(), DiskMap::Cell{});
            cell->id = planned.at.id;
            cell->onTrack = false;
        }
        addOnce(cell->files, planned.file);
    }
}

// The selected disk's tracks, with the sectors its plan reads.
void mapTracks(d88::D88Image& image, const std::vector<PlannedSector>& planned, DiskMap& map,
               std::size_t& room) {
    map.tracks.assign(d88::kTrackCount, DiskMap::Track{});
    d88::TrackListing listing;  // its memory kept from one track to the next
    for (int t = 0; t < d88::kTrackCount; ++t) {
        DiskMap::Track& track = map.tracks[static_cast<std::size_t>(t)];
        image.listSectorHeaders(t, kMapHeadersCounted, listing);
        listedCells(listing, track, room);
        for (const PlannedSector& p : planned) {
            if (p.at.track == t) {
                placePlanned(image, listing, p, track);
            }
        }
    }
}

}  // namespace

std::vector<DiskMap> mapDisks(d88::D88Image& image, const cutter::YieldRecord& record) {
    std::vector<DiskMap> maps;
    std::size_t room = kMapCellsShown;
    for (const cutter::DiskRecord& disk : record.disks) {
        DiskMap& map = maps.emplace_back();
        map.disk = disk.verdict.index;
        map.headerRead = disk.verdict.selected;
        if (!map.headerRead || !image.selectDisk(map.disk)) {
            continue;
        }
        image.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
        map.name = image.diskName();
        if (disk.verdict.disk != nullptr) {
            map.label = disk.verdict.disk->label;
        }
        mapTracks(image, plannedSectors(disk, map), map, room);
    }
    return maps;
}

}  // namespace d88info
