/*
 * Turns the steps reported by a plan walk into a record that can be queried afterwards. Recorder
 * appends a disk for each verdict and a step for each file, piece or joined file, and links the
 * files of the set to their steps by (disk, step) pairs; the YieldRecord queries derive their
 * answers from those links. The calls must come in walk order: start, then each disk's verdict
 * before its steps, and finish at the end. replay feeds the steps of a finished record back
 * through the same methods, so that one set of rules decides which copy stands in both cases.
 */
#include "cutter/yield_record.h"

#include <algorithm>

#include "d88/disk_header_check.h"

namespace cutter {

namespace {

int rank(Outcome outcome) {
    switch (outcome) {
        case Outcome::kComplete:
            return 2;
        case Outcome::kShort:
            return 1;
        case Outcome::kNotWritten:
            break;
    }
    return 0;
}

// Goes through the plans of all the known disks without reading anything. A name met twice keeps
// the length and disk of its first mention, and the joined file gets an empty disk name.
std::vector<SetFileRecord> makeSetFiles() {
    std::vector<SetFileRecord> files;
    auto add = [&](const std::string& name, int length, const char* disk) {
        const bool known = std::any_of(files.begin(), files.end(),
                                       [&](const SetFileRecord& f) { return f.name == name; });
        if (!known) {
            SetFileRecord file;
            file.name = name;
            file.length = length;
            file.disk = disk != nullptr ? disk : "";
            files.push_back(file);
        }
    };
    for (const KnownDisk& disk : kKnownDisks) {
        for (const PlanStep* s = disk.steps; s->kind != StepKind::kEnd; ++s) {
            if (s->kind == StepKind::kWriteJoined) {
                add(joinedFileName(), kJoinedSize, nullptr);
            }
            for (const PlannedFile& f : filesOf(*s)) {
                add(f.name, f.row.length, disk.label);
            }
        }
    }
    return files;
}

RunStop stopOf(const d88::RunResult& run) {
    return RunStop{run.stoppedAt, run.status, run.stepBytes};
}

// The doubtful sectors a run took, as the reader noted them.
std::vector<DoubtfulSector> doubtfulSectors(const d88::RunResult& run) {
    std::vector<DoubtfulSector> sectors;
    for (const d88::SectorNote& note : run.notes) {
        sectors.push_back(DoubtfulSector{note.at, note.header.status, note.header.deleted,
                                         note.header.density, note.laterDuplicates});
    }
    return sectors;
}

// joined() relies on this order: slot 0, the Disk C piece, fills FileResult::disk and slot 1 fills
// otherDisk.
std::size_t pieceIndex(JoinPart part) {
    return part == JoinPart::kDiskA ? 1 : 0;
}

}  // namespace

// Of two short copies of 900 and 400 bytes the ranks tie at 1 and the 900 wins. Results equal in
// both outcome and bytes are not better than each other, whichever way they are passed.
bool better(const FileResult& a, const FileResult& b) {
    const int ra = rank(a.outcome), rb = rank(b.outcome);
    return ra != rb ? ra > rb : a.bytes > b.bytes;
}

// Built on the first call and shared from then on. Recorder::start copies it, so what a walk
// records does not show here.
const std::vector<SetFileRecord>& setFiles() {
    static const std::vector<SetFileRecord> files = makeSetFiles();
    return files;
}

// The pointer leads into `files` and is good until that vector is replaced, as Recorder::start
// does. It is null for a name outside the set.
const SetFileRecord* YieldRecord::file(const std::string& name) const {
    for (const SetFileRecord& f : files) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

std::set<std::string> YieldRecord::disksSeen() const {
    std::set<std::string> seen;
    for (const DiskRecord& disk : disks) {
        if (disk.verdict.disk != nullptr) {
            seen.insert(disk.verdict.disk->label);
        }
    }
    return seen;
}

std::vector<std::string> YieldRecord::disksMissing() const {
    const std::set<std::string> seen = disksSeen();
    std::vector<std::string> missing;
    for (const KnownDisk& disk : kKnownDisks) {
        if (seen.count(disk.label) == 0) {
            missing.push_back(disk.label);
        }
    }
    return missing;
}

bool YieldRecord::looksLikeD88() const {
    return std::any_of(disks.begin(), disks.end(), [](const DiskRecord& disk) {
        return (disk.verdict.selected && disk.likeADisk) || disk.verdict.disk != nullptr;
    });
}

std::vector<std::string> YieldRecord::passedOver() const {
    std::vector<std::string> names;
    for (const SetFileRecord& f : files) {
        if (f.result.outcome != Outcome::kNotWritten) {
            continue;
        }
        for (const auto& at : f.reads) {
            const StepRecord& s = step(at);
            const bool unread = s.state == StepRecord::State::kNotWritten ||
                                s.state == StepRecord::State::kUnreadable;
            // A run given up on the header budget is left to disksRunOn(). The break keeps a file
            // that failed on several disks from being listed more than once.
            if (unread && s.stop.status != d88::ReadStatus::kHeadersRunOn) {
                names.push_back(f.name);
                break;
            }
        }
    }
    return names;
}

std::vector<int> YieldRecord::disksRunOn() const {
    std::vector<int> indexes;
    for (const DiskRecord& disk : disks) {
        if (disk.ranOn) {
            indexes.push_back(disk.verdict.index);
        }
    }
    return indexes;
}

std::vector<DoubtfulSector> YieldRecord::doubtfulSectors(const SetFileRecord& file) const {
    std::vector<DoubtfulSector> sectors;
    for (std::size_t i = 0; i < file.reads.size(); ++i) {
        const StepRecord& s = step(file.reads[i]);
        // The joined file's deciding step has no sectors of its own; they are on the piece steps
        // that supplied it, hence the second test. For other files the deciding step alone counts,
        // so the doubts of a replaced copy drop out.
        if (static_cast<int>(i) == file.decidedBy || s.state == StepRecord::State::kSupplied) {
            sectors.insert(sectors.end(), s.sectors.begin(), s.sectors.end());
        }
    }
    return sectors;
}

Tally YieldRecord::tally() const {
    Tally t;
    for (const SetFileRecord& file : files) {
        const FileResult& r = file.result;
        if (r.outcome == Outcome::kComplete) {
            ++t.complete;
        } else if (r.outcome == Outcome::kShort) {
            ++t.shortFiles;
            t.incomplete.push_back(file.name);
        } else {
            t.missing.push_back(file.name);
        }
        if (r.outcome != Outcome::kNotWritten && r.doubtful) {
            t.doubtful.push_back(file.name);
            // Adds 1 for a complete file and 0 for a short one. With 10 complete files, 2 of them
            // doubtful, and one doubtful short file, `doubtful` has three names, completeDoubtful
            // is 2 and completeClean() gives 8.
            t.completeDoubtful += r.outcome == Outcome::kComplete;
        }
    }
    return t;
}

bool looksLikeD88(d88::D88Image& image) {
    YieldRecord record;
    Recorder recorder(image, record);
    recorder.start();
    WalkState state;
    for (int index = 0; index < image.diskCount(); ++index) {
        // The verdict is recorded before the next disk is reached, because reached() checks the
        // header of whichever disk the image has selected.
        recorder.reached(reachDisk(image, state, index));
    }
    return record.looksLikeD88();
}

void Recorder::start(std::vector<std::string> namesOfImage) {
    record_.disks.clear();
    record_.files = setFiles();
    record_.diskAPiece = record_.diskCPiece = false;
    record_.readFailed = false;
    record_.readFailure.clear();
    namesOfImage_ = std::move(namesOfImage);
    // It pointed into the list of files just replaced.
    current_ = nullptr;
    pieceDisk_ = {{-1, -1}};
    pieceDoubtful_ = {{false, false}};
}

void Recorder::reached(const DiskVerdict& verdict) {
    DiskRecord& disk = record_.disks.emplace_back();
    disk.verdict = verdict;
    // A replaying recorder has no image; replay() copies the header findings from the other record
    // instead.
    if (verdict.selected && image_ != nullptr) {
        const d88::HeaderCheck check = d88::checkHeader(*image_);
        disk.likeADisk = check.likeADisk();
        disk.cutShortBy = check.cutShortBy();
    }
    disk.ranOn = verdict.idRead.status == d88::ReadStatus::kHeadersRunOn;
}

bool Recorder::isImage(const std::string& name) const {
    return std::find(namesOfImage_.begin(), namesOfImage_.end(), name) != namesOfImage_.end();
}

// Adds a step to the last disk and points current_ at its file, or at nothing when the name is not
// in the set. The reference returned lies in the disk's vector of steps, so the caller must be
// done with it before another step is added.
StepRecord& Recorder::newStep(StepRecord::Kind kind, const std::string& name, int length) {
    if (record_.disks.empty()) {
        reached(DiskVerdict{});  // a step of a run that reached no disk first
    }
    DiskRecord& disk = record_.disks.back();
    StepRecord& step = disk.steps.emplace_back();
    step.kind = kind;
    step.name = name;
    step.length = length;
    current_ = nullptr;
    for (SetFileRecord& f : record_.files) {
        if (f.name == name) {
            current_ = &f;
        }
    }
    if (current_ != nullptr) {
        // The verdict's index is used as the disk's position in record_.disks, which is how step()
        // looks it up, so disks must be recorded in order from 0 without gaps.
        current_->reads.emplace_back(disk.verdict.index, static_cast<int>(disk.steps.size() - 1));
        // While no copy stands, decidedBy follows the latest attempt, so a file that is never
        // written still points at its last failure. Once one stands, decides() alone moves it. A
        // piece is a read of the joined file but not a copy of it, so it does not count.
        if (current_->result.outcome == Outcome::kNotWritten && kind != StepRecord::Kind::kPiece) {
            current_->decidedBy = static_cast<int>(current_->reads.size() - 1);
        }
    }
    return step;
}

// The sectors of the run from `start` that hold its bytes from `from` on,
// `bytes` of them, in run order.
void Recorder::take(StepRecord& step, const d88::SectorAddress& start, int from, int bytes) {
    if (bytes <= 0 || from < 0 || image_ == nullptr) {
        return;
    }
    // Widened before adding, so that the sum cannot overflow an int.
    const long long end = static_cast<long long>(from) + bytes;
    long long sectorEnd = 0;
    for (d88::SectorAddress at = start; sectorEnd < end; at = image_->nextInRun(at)) {
        if (at.id.n < 0 || at.id.n > 7) {
            return;  // no sector of such a size is on any track
        }
        sectorEnd += 128LL << at.id.n;
        // sectorEnd is the offset in the run just past this sector. With 1024-byte sectors, from
        // 1500 and bytes 1000, the ends are 1024, 2048 and 3072: the first sector ends too early
        // and is skipped, the next two are taken, and the loop stops because 3072 has passed the
        // end at 2500.
        if (sectorEnd > from) {
            step.covers.push_back(at);
        }
    }
}

// The step decides what the walk leaves of its file: the copy that stood
// before no longer does.
void Recorder::decides(StepRecord& step, const FileResult& result) {
    step.stands = true;
    if (current_ == nullptr) {
        return;
    }
    // The outcome has to be tested before it is overwritten below. While it is kNotWritten,
    // newStep() has already set decidedBy to this very step, and without the test the step would
    // clear its own `stands`.
    if (current_->result.outcome != Outcome::kNotWritten && current_->decidedBy >= 0) {
        const auto& before = current_->reads[static_cast<std::size_t>(current_->decidedBy)];
        record_.disks[static_cast<std::size_t>(before.first)]
            .steps[static_cast<std::size_t>(before.second)]
            .stands = false;
    }
    current_->result = result;
    current_->decidedBy = static_cast<int>(current_->reads.size() - 1);
}

void Recorder::file(const FileRead& f) {
    StepRecord& step = newStep(StepRecord::Kind::kFile, f.name, f.length);
    take(step, f.start, f.skip, f.length);
    step.outcome = f.outcome;
    step.run = f.run;
    // Or-ed in, so that a mark left by the identification sector or an earlier step is kept.
    record_.disks.back().ranOn |= f.run.status == d88::ReadStatus::kHeadersRunOn;
    // A failed read leaves the file's result as it was: a copy from an earlier disk still stands.
    if (f.run.status == d88::ReadStatus::kReadError) {
        step.state = StepRecord::State::kReadError;
        step.failure = f.failure;
        return;
    }
    step.bytes = f.outcome != Outcome::kNotWritten ? f.usable : 0;
    // Such a copy is noted but never reaches decides(), so it does not become the file's result.
    if (f.outcome != Outcome::kNotWritten && isImage(f.name)) {
        step.state = StepRecord::State::kIsImage;
        return;
    }
    step.sectors = doubtfulSectors(f.run);
    const int disk = record_.disks.back().verdict.index;
    const FileResult result{f.outcome, f.usable, disk, -1, !step.sectors.empty()};
    // A complete copy takes over even from an earlier complete one.
    if (f.outcome == Outcome::kComplete) {
        step.state = StepRecord::State::kComplete;
        decides(step, result);
        return;
    }
    step.stopped = true;
    step.stop = stopOf(f.run);
    // Taken before decides() can change it, since replaces() weighs this copy against the one
    // standing so far.
    const Outcome held = current_ != nullptr ? current_->result.outcome : Outcome::kNotWritten;
    if (f.outcome == Outcome::kNotWritten) {
        // Not written here; a file of that name from an earlier disk stays.
        step.state = StepRecord::State::kNotWritten;
    } else if (!replaces(f.outcome, held)) {
        step.state = StepRecord::State::kShortKeptEarlier;
    } else {
        step.state = StepRecord::State::kShort;
        decides(step, result);
    }
}

void Recorder::piece(const PieceRead& p) {
    StepRecord& step = newStep(StepRecord::Kind::kPiece, joinedFileName(), p.piece.takeBytes);
    // A piece an earlier disk gave still lies on this disk.
    take(step, p.piece.start, p.piece.takeFrom, p.piece.takeBytes);
    const std::size_t which = pieceIndex(p.piece.part);
    step.run = p.run;
    // Nothing was read here, so the step names the disk that gave the piece and leaves that disk's
    // doubts where they were recorded.
    if (p.alreadyHeld) {
        step.state = StepRecord::State::kAlreadyHeld;
        step.fromDisk = pieceDisk_[which];
        return;
    }
    record_.disks.back().ranOn |= p.run.status == d88::ReadStatus::kHeadersRunOn;
    step.sectors = doubtfulSectors(p.run);
    // Counts the whole run from its start, not just the part taken, so it is to be compared with
    // runBytes and not with length.
    step.bytes = p.run.bytes;
    step.runBytes = p.piece.runBytes;
    step.failure = p.failure;
    if (p.captured) {
        step.state = StepRecord::State::kSupplied;
        step.outcome = Outcome::kComplete;
        // Kept for joined(), which may come on a later disk. The joined file's own result does not
        // change until then.
        pieceDisk_[which] = record_.disks.back().verdict.index;
        pieceDoubtful_[which] = !step.sectors.empty();
        (which == 1 ? record_.diskAPiece : record_.diskCPiece) = true;
    } else {
        step.state = StepRecord::State::kUnreadable;
        step.stopped = true;
        step.stop = stopOf(p.run);
    }
}

void Recorder::joined(const JoinedFile& j) {
    StepRecord& step = newStep(StepRecord::Kind::kJoined, j.name, j.length);
    if (isImage(j.name)) {
        step.state = StepRecord::State::kIsImage;
        return;
    }
    step.state = StepRecord::State::kComplete;
    step.outcome = Outcome::kComplete;
    step.bytes = j.length;
    // With the Disk C piece from disk 0 and the Disk A piece from disk 2, `disk` is 0 and
    // otherDisk is 2. Doubt in either piece makes the joined file doubtful.
    decides(step, FileResult{Outcome::kComplete, j.length, pieceDisk_[0], pieceDisk_[1],
                             pieceDoubtful_[0] || pieceDoubtful_[1]});
}

void Recorder::finish() {
    if (image_ != nullptr) {
        record_.readFailed = image_->readFailed();
        record_.readFailure = image_->readFailure();
    }
}

void Recorder::replay(const YieldRecord& alone) {
    // With two disks recorded already, disk 0 of the other record becomes disk 2 here. The other
    // record must not be the one being filled, because its list of disks is walked while this one
    // grows.
    const int base = static_cast<int>(record_.disks.size());
    for (const DiskRecord& own : alone.disks) {
        DiskRecord& disk = record_.disks.emplace_back(own);
        disk.verdict.index += base;
        // The copied steps are dropped and added again through piece(), joined() and file(), so
        // that each is judged against the disks before it in this record.
        disk.steps.clear();
        if (own.verdict.disk == nullptr) {
            continue;
        }
        // The disk's own steps, in plan order; its joined file is written
        // here only if both pieces are held by then.
        auto next = own.steps.begin();
        for (const PlanStep* s = own.verdict.disk->steps; s->kind != StepKind::kEnd; ++s) {
            if (s->kind == StepKind::kCapture) {
                // The plan and the recorded steps advance together: a capture and each planned
                // file use up exactly one step. The record must hold them all in plan order, or
                // every later step would be matched to the wrong one.
                const StepRecord& was = *next++;
                const bool held = s->piece->part == JoinPart::kDiskA ? record_.diskAPiece
                                                                     : record_.diskCPiece;
                piece(PieceRead{*s->piece, held, !held && was.state == StepRecord::State::kSupplied,
                                was.run, was.failure});
                // take() finds no sectors without an image, so they are copied from the step's
                // first recording.
                disk.steps.back().covers = was.covers;
            } else if (s->kind == StepKind::kWriteJoined) {
                // The image alone has a joined step only if it held both pieces by then. With just
                // one of them there is none, and `next` must stay where it is.
                if (next != own.steps.end() && next->kind == StepRecord::Kind::kJoined) {
                    ++next;
                }
                if (record_.diskAPiece && record_.diskCPiece) {
                    // The data may be null because joined() uses the name and length alone.
                    joined(JoinedFile{joinedFileName(), nullptr, kJoinedSize});
                }
            }
            for (const PlannedFile& planned : filesOf(*s)) {
                const StepRecord& was = *next++;
                FileRead f;
                f.name = planned.name;
                f.length = planned.row.length;
                // The start and skip are left at their defaults: file() hands them to take() and
                // nothing else, and the covered sectors are filled in below.
                f.usable = was.bytes;
                f.outcome = was.outcome;
                f.run = was.run;
                f.failure = was.failure;
                file(f);
                disk.steps.back().covers = was.covers;
            }
        }
    }
}

}  // namespace cutter
