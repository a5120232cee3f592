/*
 * Works out which files come out better from merged dumps than from any single dump. Disks and
 * their records are added in step, the merger groups the dumps, and each merged disk is written to
 * memory and walked again with a recorder in place of the file writer. The new record is then
 * compared, file by file, with those of the group's members. No output files are written.
 */
#include "cutter/merge_gain.h"

#include <algorithm>

#include "cutter/plan_walk.h"
#include "d88/d88_writer.h"

namespace cutter {

FileState stateOf(const StepRecord& step) {
    if (step.outcome == Outcome::kNotWritten) {
        return FileState::kMissing;
    }
    // A file of full length still counts as damaged when its step lists sectors.
    return step.outcome == Outcome::kShort || !step.sectors.empty() ? FileState::kDamaged
                                                                    : FileState::kComplete;
}

FileState stateOn(const DiskRecord& disk, const std::string& name) {
    FileState state = FileState::kMissing;
    for (const StepRecord& step : disk.steps) {
        if (step.kind == StepRecord::Kind::kFile && step.name == name) {
            // If a name occurs in more than one step, the last one decides.
            state = stateOf(step);
        }
    }
    return state;
}

std::vector<FileGain> mergeGains(const std::vector<const DiskRecord*>& members,
                                 const DiskRecord& merged) {
    std::vector<FileGain> gains;
    // Besides skipping single disks, this keeps an empty list out of all_of, which is true for no
    // elements.
    if (members.size() < 2) {
        return gains;
    }
    for (const StepRecord& step : merged.steps) {
        // Only files cut from this disk alone are compared; other kinds of step are passed over.
        if (step.kind != StepRecord::Kind::kFile) {
            continue;
        }
        FileGain gain;
        gain.name = step.name;
        gain.after = stateOf(step);
        for (const DiskRecord* member : members) {
            gain.before.push_back(stateOn(*member, step.name));
        }
        // States are ordered best first, so less means better. Complete after {damaged, missing}
        // is a gain, but after {complete, damaged} it is not, because one dump already had the
        // file whole.
        if (std::all_of(gain.before.begin(), gain.before.end(),
                        [&](FileState s) { return gain.after < s; })) {
            gains.push_back(std::move(gain));
        }
    }
    return gains;
}

YieldRecord recordOf(d88::D88Image& image) {
    YieldRecord record;
    Recorder recorder(image, record);
    recorder.start();
    // One walk state serves all the disks, as in cutImage, so the result matches a real cut.
    WalkState state;
    for (int i = 0; i < image.diskCount(); ++i) {
        const DiskVerdict verdict = reachDisk(image, state, i);
        recorder.reached(verdict);
        if (verdict.disk != nullptr) {
            walkPlan(image, state, verdict.disk->steps, recorder);
        }
    }
    recorder.finish();
    return record;
}

YieldRecord recordAlone(const d88::DiskSectors& disk, std::vector<std::uint8_t>& bytes) {
    // If the disk cannot be written as an image, the record comes back empty, which finish checks
    // for.
    if (!d88::writeImage({&disk}, bytes)) {
        return YieldRecord();
    }
    d88::D88Image image;
    // The image reads from the caller's buffer, which must stay unchanged until the walk is done.
    image.open(d88::memorySource(bytes.data(), bytes.size()));
    return recordOf(image);
}

bool holdsADiskTwice(const std::vector<const YieldRecord*>& records) {
    std::vector<const KnownDisk*> seen;
    for (const YieldRecord* record : records) {
        for (const DiskRecord& disk : record->disks) {
            // Unrecognised disks are skipped, so two of them do not count as a repeat. Disks A, C,
            // A return true at the third.
            if (disk.verdict.disk == nullptr) {
                continue;
            }
            if (std::find(seen.begin(), seen.end(), disk.verdict.disk) != seen.end()) {
                return true;
            }
            seen.push_back(disk.verdict.disk);
        }
    }
    return false;
}

std::vector<FileGain> gainsOfMerging(d88::D88Image& image, const YieldRecord& record) {
    // This check needs only the record, so an image without a repeated disk is never read again.
    if (!holdsADiskTwice({&record})) {
        return {};
    }
    MergeAdvisor advisor;
    d88::DiskSectors sectors;
    // The smaller count keeps each disk paired with a record that exists.
    const std::size_t disks =
        std::min(static_cast<std::size_t>(image.diskCount()), record.disks.size());
    for (std::size_t i = 0; i < disks; ++i) {
        d88::readDiskSectors(image, static_cast<int>(i), sectors);
        advisor.add(sectors, record.disks[i]);
    }
    return advisor.finish();
}

// Both lists must grow together: the merger's member numbers are used as indexes into records_.
void MergeAdvisor::add(const d88::DiskSectors& disk, const DiskRecord& record) {
    merger_.add(disk);
    records_.push_back(record);
}

std::vector<FileGain> MergeAdvisor::finish() {
    const d88::MergeOutcome outcome = merger_.finish();
    std::vector<FileGain> gains;
    std::vector<std::uint8_t> bytes;
    for (std::size_t g = 0; g < outcome.merged.size(); ++g) {
        const std::vector<int>& members = outcome.grouping.groups[g];
        if (members.size() < 2) {
            continue;
        }
        std::vector<const DiskRecord*> records;
        for (int member : members) {
            // These pointers are taken only after the adding is over, since a growing vector could
            // move its elements.
            records.push_back(&records_[static_cast<std::size_t>(member)]);
        }
        // For groups {0, 2} and {1}, only the first gets here, compared with records 0 and 2. The
        // buffer is reused from group to group.
        const YieldRecord merged = recordAlone(outcome.merged[g].disk, bytes);
        if (merged.disks.empty()) {
            continue;
        }
        for (FileGain& gain : mergeGains(records, merged.disks.front())) {
            gains.push_back(std::move(gain));
        }
    }
    return gains;
}

}  // namespace cutter
