#include "d88/disk_merge.h"

#include <iterator>
#include <list>
#include <unordered_map>

namespace d88 {

namespace {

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

// A read of a sector by a member of a group.
struct Candidate {
    int member;  // its place in the group
    SectorRead read;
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

// One sector of a group's track, by its key, as the members so far read it.
// The members agree, so all their clean reads of it are alike: once one is
// clean, no later read can be taken, and none is kept.
struct Slot {
    bool hasClean = false;
    Candidate clean{0, {}};  // the first clean read
    bool manyValued = false;
    std::vector<int> cleanIn;  // the members that read it clean
    // Until one is clean: the first read, then every other full read.
    std::vector<Candidate> pending;
    std::list<std::uint64_t>::iterator at;  // its place in the track's order
};

// The read a merged sector takes of a slot, in the members' order.
SectorRead choose(Slot& slot, SectorSource& source) {
    if (slot.hasClean) {
        source = {SectorSource::How::kClean, slot.clean.member};
        return std::move(slot.clean.read);
    }
    std::vector<const SectorRead*> full;
    int firstFull = -1;
    for (const Candidate& c : slot.pending) {
        if (c.read.full()) {
            firstFull = firstFull < 0 ? c.member : firstFull;
            full.push_back(&c.read);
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
    source = {SectorSource::How::kFirstRead, slot.pending.front().member};
    return std::move(slot.pending.front().read);
}

}  // namespace

struct DiskMerger::Group {
    struct Track {
        std::unordered_map<std::uint64_t, Slot> slots;
        // The first read's order, each sector only a later read holds put
        // after the one that precedes it there.
        std::list<std::uint64_t> order;
        std::vector<std::uint16_t> firstCounts;  // the sector counts of the first read
    };
    int media = 0;
    std::array<std::uint8_t, kDiskHeadBytes> head{};
    std::vector<int> members;  // the disks, by their index among those added
    std::array<Track, kTrackCount> tracks;

    // Whether `disk` agrees with every member; else with which and why.
    Comparison compare(const DiskSectors& disk,
                       const std::array<std::vector<IdPlace>, kTrackCount>& places,
                       int& member) const {
        Comparison result;
        std::vector<int> alike(members.size(), 0);  // by member
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const std::vector<SectorRead>& track = disk.tracks[t];
            const auto& slots = tracks[t].slots;
            for (std::size_t i = 0; i < track.size(); ++i) {
                if (!isClean(track[i], places[t][i])) {
                    continue;
                }
                const auto found = slots.find(sectorKey(track[i].header.id, places[t][i].occurrence));
                if (found == slots.end() || !found->second.hasClean) {
                    continue;
                }
                const Slot& held = found->second;
                if (held.clean.read.data != track[i].data) {
                    result.verdict = Comparison::Verdict::kSectorDiffers;
                    result.track = static_cast<int>(t);
                    result.id = track[i].header.id;
                    member = members[static_cast<std::size_t>(held.cleanIn.front())];
                    return result;
                }
                if (held.manyValued) {
                    ++result.alike;
                    for (int m : held.cleanIn) {
                        ++alike[static_cast<std::size_t>(m)];
                    }
                }
            }
        }
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (alike[m] < kLeastAlike) {
                result.verdict = Comparison::Verdict::kTooFewAlike;
                result.alike = alike[m];
                member = members[m];
                return result;
            }
        }
        return result;
    }

    void add(const DiskSectors& disk, const std::array<std::vector<IdPlace>, kTrackCount>& places,
             int index) {
        const int member = static_cast<int>(members.size());
        members.push_back(index);
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const std::vector<SectorRead>& track = disk.tracks[t];
            Track& into = tracks[t];
            if (member == 0) {
                for (const SectorRead& s : track) {
                    into.firstCounts.push_back(s.header.sectorCount);
                }
            }
            auto after = into.order.begin();
            for (std::size_t i = 0; i < track.size(); ++i) {
                const auto placed = into.slots.try_emplace(
                    sectorKey(track[i].header.id, places[t][i].occurrence));
                Slot& slot = placed.first->second;
                if (placed.second) {
                    slot.at = into.order.insert(after, placed.first->first);
                }
                after = std::next(slot.at);
                if (isClean(track[i], places[t][i])) {
                    if (!slot.hasClean) {
                        slot.hasClean = true;
                        slot.clean = {member, track[i]};
                        slot.manyValued = manyValued(track[i].data);
                        slot.pending = {};
                    }
                    slot.cleanIn.push_back(member);
                } else if (!slot.hasClean && (slot.pending.empty() || track[i].full())) {
                    slot.pending.push_back({member, track[i]});
                }
            }
        }
    }

    MergedDisk merge() {
        MergedDisk merged;
        merged.disk.head = head;
        merged.fromMember.assign(members.size(), 0);
        for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
            const int t = static_cast<int>(ti);
            Track& track = tracks[ti];
            // A track that gained sectors, or whose first read ended before
            // the count its headers give (the dump ended or failed there),
            // counts its sectors anew in every header, so that a walk of it
            // ends where the sectors written do.
            const std::vector<std::uint16_t>& firstCounts = track.firstCounts;
            const bool recount = track.order.size() > firstCounts.size() ||
                                 (!firstCounts.empty() && firstCounts.back() != firstCounts.size());
            std::vector<SectorRead>& out = merged.disk.tracks[ti];
            out.reserve(track.order.size());
            for (const std::uint64_t key : track.order) {
                SectorSource source;
                out.push_back(choose(track.slots.at(key), source));
                merged.sources[ti].push_back(source);
                if (source.how == SectorSource::How::kVoted) {
                    ++merged.voted;
                } else {
                    ++merged.fromMember[static_cast<std::size_t>(source.member)];
                }
                // Else the counts stay the first read's, so that a read taken
                // from another dump does not end the track early.
                const std::uint16_t count = recount ? static_cast<std::uint16_t>(track.order.size())
                                                    : firstCounts[out.size() - 1];
                out.back().header.sectorCount = count;
                out.back().raw[kSectorCountOffset] = static_cast<std::uint8_t>(count & 0xFF);
                out.back().raw[kSectorCountOffset + 1] = static_cast<std::uint8_t>(count >> 8);
            }
            track = Track();
            const std::vector<IdPlace> places = idPlaces(out);
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (!isClean(out[i], places[i])) {
                    merged.stillBad.push_back({t, out[i].header.id, merged.sources[ti][i].how});
                }
            }
        }
        return merged;
    }
};

DiskMerger::DiskMerger() = default;
DiskMerger::~DiskMerger() = default;

void DiskMerger::add(const DiskSectors& disk) {
    const int index = added_++;
    if (disk.budgetReached) {
        outcome_.overBudget.push_back(index);
        return;
    }
    for (std::size_t t = 0; t < places_.size(); ++t) {
        places_[t] = idPlaces(disk.tracks[t]);
    }
    KeptApart apart;
    apart.disk = index;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (groups_[g]->media != disk.mediaType()) {
            continue;
        }
        int member = 0;
        const Comparison why = groups_[g]->compare(disk, places_, member);
        if (why.oneDisk()) {
            groups_[g]->add(disk, places_, index);
            outcome_.grouping.groups[g].push_back(index);
            return;
        }
        apart.against.push_back({static_cast<int>(g), member, why});
    }
    groups_.push_back(std::make_unique<Group>());
    groups_.back()->media = disk.mediaType();
    groups_.back()->head = disk.head;
    groups_.back()->add(disk, places_, index);
    outcome_.grouping.groups.push_back({index});
    if (!apart.against.empty()) {
        outcome_.grouping.apart.push_back(std::move(apart));
    }
}

MergeOutcome DiskMerger::finish() {
    MergeOutcome outcome = std::move(outcome_);
    if (!outcome.tooManyGroups()) {
        for (const std::unique_ptr<Group>& group : groups_) {
            outcome.merged.push_back(group->merge());
        }
    }
    groups_.clear();
    outcome_ = MergeOutcome();
    added_ = 0;
    return outcome;
}

MergeOutcome mergeAll(const std::vector<DiskSectors>& disks) {
    DiskMerger merger;
    for (const DiskSectors& disk : disks) {
        merger.add(disk);
    }
    return merger.finish();
}

}  // namespace d88
