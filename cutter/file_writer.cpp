/*
 * Turns the events of a disk walk into console lines, files and a running tally. Reaching a disk
 * comes first and sets the number that run-on messages use; the events of its files and of the
 * joined file's pieces follow. What the tally already holds for a name decides whether a later
 * copy may replace it. The tally that is handed out at the end is a completed copy.
 */
#include "cutter/file_writer.h"

#include <cerrno>
#include <cstring>

#include "cutter/disk_plans.h"

namespace cutter {

// The sets describe the copy written last: if a short copy is followed by a complete one, the name
// leaves shortOnes. Together with notRead this keeps a name out of passedOver once it has been
// written.
void RunTally::wrote(const std::string& name, bool isShort, bool fromDoubtfulSectors) {
    written.insert(name);
    passedOver.erase(name);
    if (isShort) {
        shortOnes.insert(name);
    } else {
        shortOnes.erase(name);
    }
    if (fromDoubtfulSectors) {
        doubtful.insert(name);
    } else {
        doubtful.erase(name);
    }
}

void RunTally::notRead(const std::string& name) {
    if (written.count(name) == 0) {
        passedOver.insert(name);
    }
}

void FileWriter::diskReached(const DiskVerdict& verdict, bool looksLikeADisk) {
    // Set before anything below calls ranOn, which prints this number and remembers it.
    disk_ = verdict.index;
    if (verdict.index == 0) {
        tally_.looksLikeD88 = verdict.selected && looksLikeADisk;
    }
    // ranOn goes first because it prints its own line; a disk whose headers ran on is then not
    // reported as a read error too.
    if (!ranOn(verdict.idRead.status) && !verdict.failure.empty()) {
        readError(verdict.failure, "the disk could not be recognised");
    }
    if (verdict.disk != nullptr) {
        out_ << verdict.disk->message;
        // Labels, not indexes, are recorded, so a second copy of a disk prints its message again
        // but adds no new label.
        tally_.disksFound.insert(verdict.disk->label);
    }
}

void FileWriter::file(const FileRead& f) {
    // A run-on file is not entered in passedOver; disksRunOn accounts for it.
    if (ranOn(f.run.status)) {
        return;
    }
    if (f.run.status == d88::ReadStatus::kReadError) {
        // What came may be anything but the file: its old copy stays.
        readError(f.failure, f.name + " not written");
        return;
    }
    if (f.run.bytes == 0) {
        tally_.notRead(f.name);
        return;  // nothing of the run could be read: passed over silently
    }
    // The tally stands in for the earlier file: absent from written means none, present in
    // shortOnes means short, otherwise complete.
    const Outcome held = tally_.written.count(f.name) == 0   ? Outcome::kNotWritten
                         : tally_.shortOnes.count(f.name) != 0 ? Outcome::kShort
                                                               : Outcome::kComplete;
    // True in one case, a short copy offered when a complete one is held. The second test excludes
    // kNotWritten, which replaces() also turns down but which has nothing to keep out.
    const bool kept = !replaces(f.outcome, held) && f.outcome != Outcome::kNotWritten;
    // Still reachable with bytes above 0: if 60 bytes came and the file starts 100 into the run,
    // usable is 0.
    if (f.outcome == Outcome::kNotWritten) {
        tally_.notRead(f.name);
    } else if (!kept && write(f.name, f.data, f.usable)) {
        tally_.wrote(f.name, f.outcome == Outcome::kShort, !f.run.notes.empty());
    }
    if (f.outcome != Outcome::kComplete) {
        err_ << f.name << ": only " << f.usable << " of " << f.length << " bytes could be read";
        if (kept) {
            err_ << "; the complete copy from an earlier disk is kept";
        }
        err_ << '\n';
    }
}

void FileWriter::piece(const PieceRead& p) {
    // Noted before the return below, since a captured piece goes no further; joined() uses it
    // later to mark the whole file doubtful.
    if (p.captured && !p.run.notes.empty()) {
        tally_.doubtfulPiece = true;
    }
    if (p.alreadyHeld || p.captured || ranOn(p.run.status)) {
        return;
    }
    // Both pieces' disks may be found, and the joined file still not made.
    tally_.notRead(joinedFileName());
    if (p.run.status == d88::ReadStatus::kReadError) {
        readError(p.failure, std::string("the piece of ") + joinedFileName() + " on " +
                                 pieceDiskLabel(p.piece.part) + " not taken");
        return;
    }
    err_ << joinedFileName() << ": the piece on " << pieceDiskLabel(p.piece.part)
         << " could not be read in full (only " << p.run.bytes << " of " << p.piece.runBytes
         << " bytes)\n";
}

void FileWriter::joined(const JoinedFile& j) {
    // Passed on as not short, because walkPlan reports this file only when both pieces came in
    // full.
    if (write(j.name, j.data, j.length)) {
        tally_.wrote(j.name, false, tally_.doubtfulPiece);
    }
}

void FileWriter::imageFailed(const std::string& failure) {
    // If a step already met the error, readError has reported it and set the flag, so it is not
    // said twice.
    if (!tally_.readFailed) {
        // The scan or a disk header met the error: disks may have been missed.
        err_ << image_ << ": read error: " << failure << "; the image was not read in full\n";
        tally_.readFailed = true;
    }
}

bool FileWriter::write(const std::string& name, const std::uint8_t* data, int length) {
    // A negative length would become a huge size_t, so it is turned into an EINVAL failure and the
    // output is not called.
    const platform::WriteOutcome outcome =
        length < 0 ? platform::WriteOutcome{false, EINVAL, std::strerror(EINVAL)}
                   : output_.write(name, data, static_cast<std::size_t>(length));
    if (outcome.leadsToKept) {
        err_ << name << ": not written: it is the image being read (" << image_ << ")\n";
        // Still counted as a failed write, with 0 where the branch below records the system's
        // error number.
        tally_.writeErrors.push_back(0);
        return false;
    }
    // Said once the file is tried: a progress line on standard output, and
    // after it, on standard error, why it could not be written.
    out_ << "cutting ... " << name << '\n';
    if (!outcome) {
        err_ << name << ": cannot be written: " << outcome.reason << '\n';
        tally_.writeErrors.push_back(outcome.error);
        tally_.appendOnly = tally_.appendOnly || outcome.appendOnlyFolder;
        return false;
    }
    return true;
}

RunTally FileWriter::finish(const WalkState& walk) const {
    // Working on a copy keeps this repeatable: disksMissing is appended to, and a second call on
    // the member itself would list the labels twice.
    RunTally tally = tally_;
    tally.setFiles = static_cast<int>(setFileCount());
    tally.haveDiskAPart = walk.haveDiskAPart;
    tally.haveDiskCPart = walk.haveDiskCPart;
    for (const KnownDisk& disk : kKnownDisks) {
        if (tally.disksFound.count(disk.label) == 0) {
            tally.disksMissing.push_back(disk.label);
        }
    }
    return tally;
}

void FileWriter::readError(const std::string& failure, const std::string& consequence) {
    err_ << image_ << ": read error: " << failure << "; " << consequence << '\n';
    tally_.readFailed = true;
}

bool FileWriter::ranOn(d88::ReadStatus status) {
    if (status != d88::ReadStatus::kHeadersRunOn) {
        return false;
    }
    // Comparing with the last entry is enough because disks are walked one after another. If ten
    // files of disk 2 run on, one line is printed, yet each call returns true so that its caller
    // stops.
    if (tally_.disksRunOn.empty() || tally_.disksRunOn.back() != disk_) {
        err_ << image_ << ": disk " << disk_ << ": its " << d88::describe(status)
             << "; the rest of the disk is not read\n";
        tally_.disksRunOn.push_back(disk_);
    }
    return true;
}

}  // namespace cutter
