// libFuzzer target: arbitrary bytes as an image, merged with a copy of
// itself mutated as the input itself decides: bytes changed, and the copy
// cut short or put first. The merge must not crash, and the image it
// writes must read back to the disks it merged, each sector the read the
// merge chose: the member's own header and data (its sector count
// excepted where the track was counted anew), or a vote under the first
// full read's header. Any difference, crash or sanitizer report is a
// finding.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "d88/d88_writer.h"
#include "d88/disk_merge.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<d88::DiskSectors> disksOf(const Bytes& image) {
    d88::D88Image reader;
    reader.open(d88::memorySource(image.data(), image.size()));
    return d88::readAllDisks(reader);
}

// A sector's header as written: a sector the image cut short says how much
// of it came.
std::array<std::uint8_t, d88::kSectorHeaderSize> written(const d88::SectorRead& s) {
    std::array<std::uint8_t, d88::kSectorHeaderSize> raw = s.raw;
    raw[d88::kSectorDataSizeOffset] = static_cast<std::uint8_t>(s.data.size() & 0xFF);
    raw[d88::kSectorDataSizeOffset + 1] = static_cast<std::uint8_t>(s.data.size() >> 8);
    return raw;
}

bool sameBut(const std::array<std::uint8_t, d88::kSectorHeaderSize>& a,
             const std::array<std::uint8_t, d88::kSectorHeaderSize>& b, std::size_t from,
             std::size_t to) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((i < from || i >= to) && a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The fuzzer's own reading of the rule, pair by pair: whether `a` and `b`
// are dumps of one disk.
bool oneDisk(const d88::DiskSectors& a, const d88::DiskSectors& b) {
    if (a.mediaType() != b.mediaType()) {
        return false;
    }
    int alike = 0;
    for (std::size_t t = 0; t < a.tracks.size(); ++t) {
        std::map<std::uint64_t, const d88::SectorRead*> clean;
        const std::vector<d88::IdPlace> pb = d88::idPlaces(b.tracks[t]);
        for (std::size_t j = 0; j < b.tracks[t].size(); ++j) {
            if (d88::isClean(b.tracks[t][j], pb[j])) {
                clean[d88::sectorKey(b.tracks[t][j].header.id, pb[j].occurrence)] = &b.tracks[t][j];
            }
        }
        const std::vector<d88::IdPlace> pa = d88::idPlaces(a.tracks[t]);
        for (std::size_t i = 0; i < a.tracks[t].size(); ++i) {
            const d88::SectorRead& s = a.tracks[t][i];
            const auto other = clean.find(d88::sectorKey(s.header.id, pa[i].occurrence));
            if (!d88::isClean(s, pa[i]) || other == clean.end()) {
                continue;
            }
            if (other->second->data != s.data) {
                return false;
            }
            alike += std::any_of(s.data.begin(), s.data.end(),
                                 [&](std::uint8_t v) { return v != s.data.front(); });
        }
    }
    return alike >= d88::kLeastAlike;
}

// Each disk is in the first group every member of which it is one disk
// with, or starts its own when there is none.
std::string checkGroups(const std::vector<d88::DiskSectors>& disks,
                        const d88::MergeOutcome& outcome) {
    std::vector<std::vector<int>> groups;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        if (disks[i].budgetReached) {
            continue;
        }
        bool joined = false;
        for (std::vector<int>& group : groups) {
            joined = std::all_of(group.begin(), group.end(), [&](int m) {
                return oneDisk(disks[static_cast<std::size_t>(m)], disks[i]);
            });
            if (joined) {
                group.push_back(static_cast<int>(i));
                break;
            }
        }
        if (!joined) {
            groups.push_back({static_cast<int>(i)});
        }
    }
    return groups == outcome.grouping.groups ? std::string() : "the disks are grouped otherwise";
}

std::string check(const std::vector<d88::DiskSectors>& disks, const d88::MergeOutcome& outcome,
                  const Bytes& out) {
    const std::string grouped = checkGroups(disks, outcome);
    if (!grouped.empty()) {
        return grouped;
    }
    const std::vector<d88::DiskSectors> back = disksOf(out);
    if (back.size() != outcome.merged.size()) {
        return "OUT holds " + std::to_string(back.size()) + " disks, not " +
               std::to_string(outcome.merged.size());
    }
    for (std::size_t g = 0; g < back.size(); ++g) {
        const d88::MergedDisk& merged = outcome.merged[g];
        const std::string where = "disk " + std::to_string(g);
        if (back[g].budgetReached) {
            continue;  // more headers than a walk takes: nothing to read back
        }
        if (back[g].head != merged.disk.head) {
            return where + ": header";
        }
        for (int t = 0; t < d88::kTrackCount; ++t) {
            const std::size_t ti = static_cast<std::size_t>(t);
            const auto& got = back[g].tracks[ti];
            const auto& want = merged.disk.tracks[ti];
            const std::string track = where + " track " + std::to_string(t);
            if (got.size() != want.size()) {
                return track + ": " + std::to_string(got.size()) + " sectors read back, not " +
                       std::to_string(want.size());
            }
            const std::vector<d88::IdPlace> places = d88::idPlaces(want);
            // Each member's sectors of the track, by their key.
            const std::vector<int>& group = outcome.grouping.groups[g];
            std::vector<std::map<std::uint64_t, const d88::SectorRead*>> byKey(group.size());
            for (std::size_t m = 0; m < group.size(); ++m) {
                const auto& from = disks[static_cast<std::size_t>(group[m])].tracks[ti];
                const std::vector<d88::IdPlace> fromPlaces = d88::idPlaces(from);
                for (std::size_t j = 0; j < from.size(); ++j) {
                    byKey[m][d88::sectorKey(from[j].header.id, fromPlaces[j].occurrence)] =
                        &from[j];
                }
            }
            for (std::size_t i = 0; i < want.size(); ++i) {
                const std::string sector = track + " sector " + std::to_string(i);
                if (got[i].raw != written(want[i]) || got[i].data != want[i].data) {
                    return sector + ": read back otherwise than merged";
                }
                // The read chosen, found again in its member by its key.
                const d88::SectorSource& source = merged.sources[ti][i];
                const auto& reads = byKey[static_cast<std::size_t>(source.member)];
                const auto found =
                    reads.find(d88::sectorKey(want[i].header.id, places[i].occurrence));
                if (found == reads.end()) {
                    return sector + ": its member holds no such sector";
                }
                const d88::SectorRead* chosen = found->second;
                if (!sameBut(chosen->raw, want[i].raw, d88::kSectorCountOffset,
                             d88::kSectorCountOffset + 2)) {
                    return sector + ": header is not the chosen read's";
                }
                const bool voted = source.how == d88::SectorSource::How::kVoted;
                if (!voted && chosen->data != want[i].data) {
                    return sector + ": data is not the chosen read's";
                }
                if (voted && chosen->data.size() != want[i].data.size()) {
                    return sector + ": a vote changed the data's size";
                }
            }
        }
    }
    return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes image(data, data + size);
    // The mutation is the input's own: a hash of it drives it.
    std::uint64_t state = 1469598103934665603ull;
    for (std::uint8_t b : image) {
        state = (state ^ b) * 1099511628211ull;
    }
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    Bytes copy = image;
    if (!copy.empty()) {
        for (std::uint64_t n = 1 + next() % 8; n > 0; --n) {
            copy[next() % copy.size()] = static_cast<std::uint8_t>(next());
        }
        if (next() % 4 == 0) {
            copy.resize(next() % copy.size());
        }
    }
    const bool copyFirst = next() % 4 == 0;
    std::vector<d88::DiskSectors> disks = disksOf(copyFirst ? copy : image);
    for (d88::DiskSectors& disk : disksOf(copyFirst ? image : copy)) {
        disks.push_back(std::move(disk));
    }
    const d88::MergeOutcome outcome = d88::mergeAll(disks);
    if (outcome.tooManyGroups()) {
        return 0;
    }
    std::vector<const d88::DiskSectors*> merged;
    for (const d88::MergedDisk& disk : outcome.merged) {
        merged.push_back(&disk.disk);
    }
    Bytes out;
    if (!d88::writeImage(merged, out)) {
        return 0;
    }
    const std::string problem = check(disks, outcome, out);
    if (!problem.empty()) {
        std::fprintf(stderr, "finding: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
