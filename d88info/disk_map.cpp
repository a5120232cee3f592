#include "d88info/disk_map.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "cutter/plan_walk.h"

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

// Notes the sectors each step of a disk's plan takes bytes from, as the
// walk d88cut makes goes through it.
class PlanSectors final : public cutter::PlanSink {
  public:
    PlanSectors(d88::D88Image& image, DiskMap& map) : image_(image), map_(map) {}

    std::vector<PlannedSector> planned;  // in plan order

    void file(const cutter::FileRead& f) override { take(f.start, f.skip, f.length, f.name); }
    // A piece an earlier disk gave is still this disk's: the map shows
    // where the set's files lie, whichever copy is taken.
    void piece(const cutter::PieceRead& p) override {
        take(p.piece.start, p.piece.takeFrom, p.piece.takeBytes, cutter::joinedFileName());
    }
    void joined(const cutter::JoinedFile&) override {}

  private:
    // The sectors of the run from `start` that hold its bytes from `from`
    // on, `bytes` of them, in run order.
    void take(const d88::SectorAddress& start, int from, int bytes, const std::string& file) {
        if (bytes <= 0 || from < 0) {
            return;
        }
        addOnce(map_.files, file);
        const long long end = static_cast<long long>(from) + bytes;
        long long sectorEnd = 0;
        for (d88::SectorAddress at = start; sectorEnd < end; at = image_.nextInRun(at)) {
            if (at.id.n < 0 || at.id.n > 7) {
                return;  // no sector of such a size is on any track
            }
            sectorEnd += 128LL << at.id.n;
            if (sectorEnd > from) {
                planned.push_back({at, file});
            }
        }
    }

    d88::D88Image& image_;
    DiskMap& map_;
};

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

std::vector<DiskMap> mapDisks(d88::D88Image& image) {
    std::vector<DiskMap> maps;
    cutter::WalkState state;
    std::size_t room = kMapCellsShown;
    for (int index = 0; index < image.diskCount(); ++index) {
        const cutter::DiskVerdict verdict = cutter::reachDisk(image, state, index);
        DiskMap& map = maps.emplace_back();
        map.disk = index;
        map.headerRead = verdict.selected;
        if (!verdict.selected) {
            continue;
        }
        map.name = image.diskName();
        PlanSectors sink(image, map);
        if (verdict.disk != nullptr) {
            map.label = verdict.disk->label;
            cutter::walkPlan(image, state, verdict.disk->steps, sink);
        }
        // Listed after the plan, so that the listing cannot spend the work
        // the reader allows a disk before the plan has read what it needs.
        mapTracks(image, sink.planned, map, room);
    }
    return maps;
}

}  // namespace d88info
