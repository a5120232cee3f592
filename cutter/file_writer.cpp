/*
 * Turns the events of a walk into console lines and output files. Each event goes to the recorder
 * first, and its verdict on the step then decides whether a file is written, so the record must be
 * updated before it is consulted. A disk is announced before its files, because later messages use
 * its index. Two flags keep a read error or an overlong disk from being reported again, and finish
 * hands over the record and the write log.
 */
#include "cutter/file_writer.h"

#include <cerrno>
#include <cstring>

#include "cutter/disk_plans.h"

namespace cutter {

void FileWriter::setImage(const std::string& shown) {
    image_ = shown;
    recorder_.start();
}

void FileWriter::diskReached(const DiskVerdict& verdict) {
    disk_ = verdict.index;
    recorder_.reached(verdict);
    // A disk whose headers ran on gets that message alone, not a read error as well.
    if (!ranOn(verdict.idRead.status) && !verdict.failure.empty()) {
        readError(verdict.failure, "the disk could not be recognised");
    }
    if (verdict.disk != nullptr) {
        out_ << verdict.disk->message;
    }
}

void FileWriter::file(const FileRead& f) {
    recorder_.file(f);
    // The step just recorded tells whether this copy stands against one held from an earlier disk.
    const StepRecord& step = recorder_.last();
    if (ranOn(f.run.status)) {
        return;
    }
    if (step.state == StepRecord::State::kReadError) {
        // What came may be anything but the file: its old copy stays.
        readError(f.failure, f.name + " not written");
        return;
    }
    if (f.run.bytes == 0) {
        return;  // nothing of the run could be read: passed over silently
    }
    if (step.stands && write(f.name, f.data, f.usable)) {
        writes_.written.insert(f.name);
    }
    // This follows the write, so a short file that was written is still reported, for example as
    // 300 of 512 bytes.
    if (f.outcome != Outcome::kComplete) {
        err_ << f.name << ": only " << f.usable << " of " << f.length << " bytes could be read";
        if (step.state == StepRecord::State::kShortKeptEarlier) {
            err_ << "; the complete copy from an earlier disk is kept";
        }
        err_ << '\n';
    }
}

void FileWriter::piece(const PieceRead& p) {
    recorder_.piece(p);
    // A piece already held or just captured needs no message, and ranOn has given its own.
    if (p.alreadyHeld || p.captured || ranOn(p.run.status)) {
        return;
    }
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
    recorder_.joined(j);
    if (recorder_.last().stands && write(j.name, j.data, j.length)) {
        writes_.written.insert(j.name);
    }
}

void FileWriter::imageFailed(const std::string& failure) {
    // An error already reported by a step or a disk is not repeated when the whole image is found
    // to have failed.
    if (!saidReadError_) {
        // The scan or a disk header met the error: disks may have been missed.
        err_ << image_ << ": read error: " << failure << "; the image was not read in full\n";
        saidReadError_ = true;
    }
}

// Returns true only when the target took the file. The callers add the name to the written set
// themselves, so a direct call leaves it out.
bool FileWriter::write(const std::string& name, const std::uint8_t* data, int length) {
    const platform::WriteOutcome outcome =
        length < 0 ? platform::WriteOutcome{false, EINVAL, std::strerror(EINVAL)}
                   : output_.write(name, data, static_cast<std::size_t>(length));
    if (outcome.leadsToKept) {
        err_ << name << ": not written: it is the image being read (" << image_ << ")\n";
        // Zero is logged because the refusal comes from the name leading to the image, not from a
        // system error.
        writes_.errors.push_back(0);
        return false;
    }
    // Said once the file is tried: a progress line on standard output, and
    // after it, on standard error, why it could not be written.
    out_ << "cutting ... " << name << '\n';
    if (!outcome) {
        err_ << name << ": cannot be written: " << outcome.reason << '\n';
        writes_.errors.push_back(outcome.error);
        // Once one write has met an append-only folder, the flag stays set for the run.
        writes_.appendOnly = writes_.appendOnly || outcome.appendOnlyFolder;
        return false;
    }
    return true;
}

CutResult FileWriter::finish() {
    // The recorder works on record_, so it is closed before the record is copied. The exit status
    // is left to the caller.
    recorder_.finish();
    CutResult result;
    result.record = record_;
    result.writes = writes_;
    return result;
}

void FileWriter::readError(const std::string& failure, const std::string& consequence) {
    err_ << image_ << ": read error: " << failure << "; " << consequence << '\n';
    saidReadError_ = true;
}

bool FileWriter::ranOn(d88::ReadStatus status) {
    if (status != d88::ReadStatus::kHeadersRunOn) {
        return false;
    }
    // Starting at -1 lets disk 0 be reported. Later calls for the same disk print nothing but
    // still return true, so callers stop there.
    if (saidRunOn_ != disk_) {
        err_ << image_ << ": disk " << disk_ << ": its " << d88::describe(status)
             << "; the rest of the disk is not read\n";
        saidRunOn_ = disk_;
    }
    return true;
}

}  // namespace cutter
