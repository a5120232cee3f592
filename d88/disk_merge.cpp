#include "d88/disk_merge.h"

#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>

namespace d88 {

namespace {

// The sectors of one track of a disk by their key.
struct TrackIndex {
    std::vector<IdPlace> places;
    std::unordered_map<std::uint64_t, std::size_t> byKey;

    explicit TrackIndex(const std::vector<SectorRead>& track) : places(idPlaces(track)) {
        byKey.reserve(track.size());
        for (std::size_t i = 0; i < track.size(); ++i) {
            byKey.emplace(sectorKey(track[i].header.id, places[i].occurrence), i);
        }
    }
    const std::size_t* find(std::uint64_t key) const {
        const auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : &it->second;
    }
};

// Data of a single byte value is what a formatter or a blank disk leaves,
// and tells no disk from another.
bool manyValued(const std::vector<std::uint8_t>& data) {
    for (std::uint8_t b : data) {
        if (b != data.front()) {
            return true;
        }
    }
    return false;
}

// One track's candidates for a sector: the member and the read.
struct Candidate {
    int member;
    const SectorRead* read;
    bool clean;
};

// The majority of each byte of the first 128 << N bytes of `full` (three or
// more reads that hold them all) into `into`; false when a byte has none.
bool vote(const std::vector<const SectorRead*>& full, std::vector<std::uint8_t>& into) {
    const std::size_t size = static_cast<std::size_t>(128) << full.front()->header.id.n;
    for (std::size_t i = 0; i < size; ++i) {
        // The one value that can hold a strict majority, then its count.
        std::uint8_t value = 0;
        std::size_t lead = 0;
        for (const SectorRead* read : full) {
            if (lead == 0) {
                value = read->data[i];
                lead = 1;
            } else {
                lead += read->data[i] == value ? 1 : static_cast<std::size_t>(-1);
            }
        }
        std::size_t count = 0;
        for (const SectorRead* read : full) {
            count += read->data[i] == value ? 1 : 0;
        }
        if (2 * count <= full.size()) {
            return false;
        }
        into[i] = value;
    }
    return true;
}

// The read a merged sector takes of `candidates`, in the members' order.
SectorRead choose(const std::vector<Candidate>& candidates, SectorSource& source) {
    for (const Candidate& c : candidates) {
        if (c.clean) {
            source = {SectorSource::How::kClean, c.member};
            return *c.read;
        }
    }
    std::vector<const SectorRead*> full;
    int firstFull = -1;
    for (const Candidate& c : candidates) {
        if (c.read->full()) {
            firstFull = firstFull < 0 ? c.member : firstFull;
            full.push_back(c.read);
        }
    }
    if (full.size() >= 3) {
        SectorRead voted = *full.front();
        if (vote(full, voted.data)) {
            // The header, status included, stays the first full read's: no
            // vote proves a CRC.
            source = {SectorSource::How::kVoted, firstFull};
            return voted;
        }
    }
    if (!full.empty()) {
        source = {SectorSource::How::kFirstFull, firstFull};
        return *full.front();
    }
    source = {SectorSource::How::kFirstRead, candidates.front().member};
    return *candidates.front().read;
}

}  // namespace

namespace {

// What the members of a group read clean, sector by sector. The members
// agree, so all their clean reads of a sector are alike: a disk agrees with
// every member when its clean reads are those of the first member that
// read each sector clean, and it has enough alike with each member.
class GroupProfile {
  public:
    GroupProfile(const DiskSectors& first, int index) : media_(first.mediaType()) {
        add(first, index);
    }
    int mediaType() const { return media_; }

    // Whether `disk` agrees with every member; else with which and why.
    Comparison compare(const DiskSectors& disk, int& member) const {
        Comparison result;
        std::unordered_map<int, int> alike;  // by member
        for (int m : members_) {
            alike[m] = 0;
        }
        for (int t = 0; t < kTrackCount; ++t) {
            const std::vector<SectorRead>& track = disk.tracks[static_cast<std::size_t>(t)];
            const auto& held = tracks_[static_cast<std::size_t>(t)];
            if (track.empty() || held.empty()) {
                continue;
            }
            const std::vector<IdPlace> places = idPlaces(track);
            for (std::size_t i = 0; i < track.size(); ++i) {
                if (!isClean(track[i], places[i])) {
                    continue;
                }
                const auto found = held.find(sectorKey(track[i].header.id, places[i].occurrence));
                if (found == held.end()) {
                    continue;
                }
                const Held& h = found->second;
                if (h.read->data != track[i].data) {
                    result.verdict = Comparison::Verdict::kSectorDiffers;
                    result.track = t;
                    result.id = track[i].header.id;
                    member = h.cleanIn.front();
                    return result;
                }
                if (h.manyValued) {
                    ++result.alike;
                    for (int m : h.cleanIn) {
                        ++alike[m];
                    }
                }
            }
        }
        for (int m : members_) {
            if (alike[m] < kLeastAlike) {
                result.verdict = Comparison::Verdict::kTooFewAlike;
                result.alike = alike[m];
                member = m;
                return result;
            }
        }
        return result;
    }

    void add(const DiskSectors& disk, int index) {
        members_.push_back(index);
        for (int t = 0; t < kTrackCount; ++t) {
            const std::vector<SectorRead>& track = disk.tracks[static_cast<std::size_t>(t)];
            auto& held = tracks_[static_cast<std::size_t>(t)];
            const std::vector<IdPlace> places = idPlaces(track);
            for (std::size_t i = 0; i < track.size(); ++i) {
                if (isClean(track[i], places[i])) {
                    Held& h = held[sectorKey(track[i].header.id, places[i].occurrence)];
                    if (h.read == nullptr) {
                        h.read = &track[i];
                        h.manyValued = manyValued(track[i].data);
                    }
                    h.cleanIn.push_back(index);
                }
            }
        }
    }

  private:
    struct Held {
        const SectorRead* read = nullptr;
        bool manyValued = false;
        std::vector<int> cleanIn;  // the members that read it clean
    };
    int media_;
    std::vector<int> members_;
    std::array<std::unordered_map<std::uint64_t, Held>, kTrackCount> tracks_;
};

}  // namespace

Grouping groupDisks(const std::vector<const DiskSectors*>& disks) {
    Grouping grouping;
    std::vector<std::unique_ptr<GroupProfile>> profiles;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const int index = static_cast<int>(i);
        KeptApart apart;
        apart.disk = index;
        bool joined = false;
        for (std::size_t g = 0; g < profiles.size() && !joined; ++g) {
            if (profiles[g]->mediaType() != disks[i]->mediaType()) {
                continue;
            }
            int member = 0;
            const Comparison why = profiles[g]->compare(*disks[i], member);
            if (why.oneDisk()) {
                profiles[g]->add(*disks[i], index);
                grouping.groups[g].push_back(index);
                joined = true;
            } else {
                apart.against.push_back({static_cast<int>(g), member, why});
            }
        }
        if (!joined) {
            profiles.push_back(std::make_unique<GroupProfile>(*disks[i], index));
            grouping.groups.push_back({index});
            if (!apart.against.empty()) {
                grouping.apart.push_back(std::move(apart));
            }
        }
    }
    return grouping;
}

MergedDisk mergeDisks(const std::vector<const DiskSectors*>& members) {
    MergedDisk merged;
    merged.disk.head = members.front()->head;
    merged.fromMember.assign(members.size(), 0);
    for (int t = 0; t < kTrackCount; ++t) {
        const std::size_t ti = static_cast<std::size_t>(t);
        std::vector<TrackIndex> indices;
        indices.reserve(members.size());
        for (const DiskSectors* m : members) {
            indices.emplace_back(m->tracks[ti]);
        }
        // The first read's order, each sector only a later read holds put
        // after the one that precedes it there.
        std::list<std::uint64_t> order;
        std::unordered_map<std::uint64_t, std::list<std::uint64_t>::iterator> where;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const std::vector<SectorRead>& track = members[m]->tracks[ti];
            auto after = order.begin();
            for (std::size_t i = 0; i < track.size(); ++i) {
                const std::uint64_t key =
                    sectorKey(track[i].header.id, indices[m].places[i].occurrence);
                const auto found = where.find(key);
                if (found != where.end()) {
                    after = std::next(found->second);
                } else {
                    after = std::next(where.emplace(key, order.insert(after, key)).first->second);
                }
            }
        }
        // A track that gained sectors, or whose first read ended before the
        // count its headers give (the dump ended or failed there), counts
        // its sectors anew in every header, so that a walk of it ends where
        // the sectors written do.
        const std::vector<SectorRead>& firstRead = members.front()->tracks[ti];
        const bool recount =
            order.size() > firstRead.size() ||
            (!firstRead.empty() && firstRead.back().header.sectorCount != firstRead.size());
        std::vector<SectorRead>& out = merged.disk.tracks[ti];
        out.reserve(order.size());
        for (const std::uint64_t key : order) {
            std::vector<Candidate> candidates;
            for (std::size_t m = 0; m < members.size(); ++m) {
                if (const std::size_t* i = indices[m].find(key)) {
                    const SectorRead& read = members[m]->tracks[ti][*i];
                    candidates.push_back(
                        {static_cast<int>(m), &read, isClean(read, indices[m].places[*i])});
                }
            }
            SectorSource source;
            out.push_back(choose(candidates, source));
            merged.sources[ti].push_back(source);
            if (source.how == SectorSource::How::kVoted) {
                ++merged.voted;
            } else {
                ++merged.fromMember[static_cast<std::size_t>(source.member)];
            }
            // Else the counts stay the first read's, so that a read taken
            // from another dump does not end the track early.
            const std::uint16_t count = recount ? static_cast<std::uint16_t>(order.size())
                                                : firstRead[out.size() - 1].header.sectorCount;
            out.back().header.sectorCount = count;
            out.back().raw[kSectorCountOffset] = static_cast<std::uint8_t>(count & 0xFF);
            out.back().raw[kSectorCountOffset + 1] = static_cast<std::uint8_t>(count >> 8);
        }
        const std::vector<IdPlace> places = idPlaces(out);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (!isClean(out[i], places[i])) {
                merged.stillBad.push_back({t, out[i].header.id, merged.sources[ti][i].how});
            }
        }
    }
    return merged;
}

MergeOutcome mergeAll(const std::vector<DiskSectors>& disks) {
    MergeOutcome outcome;
    std::vector<const DiskSectors*> merging;
    std::vector<int> index;  // of each disk merged, among those given
    for (std::size_t i = 0; i < disks.size(); ++i) {
        if (disks[i].budgetReached) {
            outcome.overBudget.push_back(static_cast<int>(i));
        } else {
            merging.push_back(&disks[i]);
            index.push_back(static_cast<int>(i));
        }
    }
    outcome.grouping = groupDisks(merging);
    if (outcome.tooManyGroups()) {
        return outcome;
    }
    for (std::vector<int>& group : outcome.grouping.groups) {
        std::vector<const DiskSectors*> members;
        for (int& member : group) {
            members.push_back(merging[static_cast<std::size_t>(member)]);
            member = index[static_cast<std::size_t>(member)];
        }
        outcome.merged.push_back(mergeDisks(members));
    }
    for (KeptApart& apart : outcome.grouping.apart) {
        apart.disk = index[static_cast<std::size_t>(apart.disk)];
        for (KeptApart::Against& against : apart.against) {
            against.member = index[static_cast<std::size_t>(against.member)];
        }
    }
    return outcome;
}

}  // namespace d88
