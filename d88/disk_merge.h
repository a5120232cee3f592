// Several dumps of one disk made one: which disks are dumps of one disk,
// and each sector of a group taken from the read most likely to be right.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "d88/disk_sectors.h"

namespace d88 {

// So many sectors must be read clean and alike in two disks, each of more
// than one byte value, before they are taken for dumps of one disk: fill
// bytes alone never make two disks one.
constexpr int kLeastAlike = 32;

// Whether two disks are dumps of one disk, and if not, why.
struct Comparison {
    enum class Verdict { kOneDisk, kMediaDiffers, kSectorDiffers, kTooFewAlike };
    Verdict verdict = Verdict::kOneDisk;
    int track = 0;  // kSectorDiffers: the first sector read clean in both that differs
    SectorId id;
    // Sectors read clean and alike: before the difference, or in the member
    // with the fewest.
    int alike = 0;
    bool oneDisk() const { return verdict == Verdict::kOneDisk; }
};

// A disk that started a group of its own although earlier groups of its
// media type were there, and why it joined none of them.
struct KeptApart {
    int disk = 0;  // index into the disks grouped
    struct Against {
        int group = 0;
        int member = 0;  // the disk of that group it does not agree with
        Comparison why;
    };
    std::vector<Against> against;
};

struct Grouping {
    std::vector<std::vector<int>> groups;  // indices of the disks, in order
    std::vector<KeptApart> apart;
};

// Where a sector of a merged disk came from.
struct SectorSource {
    enum class How { kClean, kVoted, kFirstFull, kFirstRead };
    How how = How::kClean;
    int member = 0;  // the read taken, or whose header a vote took
};

// A sector of a merged disk that is still not read clean.
struct BadSector {
    int track = 0;
    SectorId id;
    SectorSource::How how = SectorSource::How::kFirstRead;
};

struct MergedDisk {
    DiskSectors disk;
    // For each track, where each of its sectors came from, in its order.
    std::array<std::vector<SectorSource>, kTrackCount> sources;
    std::vector<int> fromMember;  // sectors taken from each member
    int voted = 0;
    std::vector<BadSector> stillBad;
};

// What the merge of every disk of some dumps comes to.
struct MergeOutcome {
    std::vector<int> overBudget;  // disks set apart: their walks reached the budget
    Grouping grouping;            // of the others, by their index in the disks given
    // One disk a group, in the order of each group's first disk; none when
    // there are more groups than an image holds (kMaxDisks).
    std::vector<MergedDisk> merged;
    bool tooManyGroups() const {
        return grouping.groups.size() > static_cast<std::size_t>(kMaxDisks);
    }
};
// Groups disks, taken one at a time in the order of the dumps, and merges
// each group. Each disk joins the first group with every member of which it
// agrees; else it starts one of its own. Each sector of a group is the first
// clean read; else, of three or more full reads whose every byte has a
// strict majority, that majority under the first full read's header; else
// the first full read; else the first read. A sector some members lack
// comes from those that hold it, after the sector that precedes it there.
// Every field stays as read but the sector counts of a track that gained
// sectors or whose first read ended before its count.
//
// Of a disk added it keeps only the reads the merge may still take, so that
// the dumps need not all be held at once.
class DiskMerger {
  public:
    DiskMerger();
    ~DiskMerger();
    DiskMerger(const DiskMerger&) = delete;
    DiskMerger& operator=(const DiskMerger&) = delete;

    void add(const DiskSectors& disk);
    MergeOutcome finish();

  private:
    struct Group;
    std::vector<std::unique_ptr<Group>> groups_;
    MergeOutcome outcome_;
    int added_ = 0;
    std::array<std::vector<IdPlace>, kTrackCount> places_;  // of the disk being added
};

// Groups `disks` (every disk of every dump, in order) and merges each group.
MergeOutcome mergeAll(const std::vector<DiskSectors>& disks);

}  // namespace d88
