// What merging the disks that are dumps of one disk makes of the set's
// files, against each dump alone: the one account of it, which d88merge
// reports and d88info and d88cut advise from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cutter/yield_record.h"
#include "d88/disk_merge.h"

namespace cutter {

// What a disk yields of a file, best first.
enum class FileState { kComplete, kDamaged, kMissing };

// Of a file's step on a disk: missing when none of it came, damaged when
// it came short or from doubtful sectors.
FileState stateOf(const StepRecord& step);
// The state of `name` on a disk: missing where the disk's plan names no
// such file (or the disk is not one of the set).
FileState stateOn(const DiskRecord& disk, const std::string& name);

// A file whose merged copy is better than the copy of every disk merged.
struct FileGain {
    std::string name;
    std::vector<FileState> before;  // on each disk of the group, in order
    FileState after = FileState::kMissing;
};

// The files of a merged disk's plan that the merge makes better than each
// of `members` (the records of the disks merged, in order) yields alone.
// None for a group of one.
std::vector<FileGain> mergeGains(const std::vector<const DiskRecord*>& members,
                                 const DiskRecord& merged);

// The record of an open image as d88cut would cut it.
YieldRecord recordOf(d88::D88Image& image);
// The record of one disk as d88cut would cut it alone, from its sectors
// written into `bytes` (memory kept from one call to the next).
YieldRecord recordAlone(const d88::DiskSectors& disk, std::vector<std::uint8_t>& bytes);

// Whether the records together recognise a disk of the set more than
// once: only then can merging their disks make a file better.
bool holdsADiskTwice(const std::vector<const YieldRecord*>& records);

// What merging the disks of the open image `image` would make better, its
// walk recorded in `record`; none unless it holds a disk twice.
std::vector<FileGain> gainsOfMerging(d88::D88Image& image, const YieldRecord& record);

// For the tools that only advise: told every disk of the images in order,
// with its record, merges them and says which files merging makes better.
class MergeAdvisor {
  public:
    void add(const d88::DiskSectors& disk, const DiskRecord& record);
    // The files merging makes better, each once, in the order of the groups.
    std::vector<FileGain> finish();

  private:
    d88::DiskMerger merger_;
    std::vector<DiskRecord> records_;
};

}  // namespace cutter
