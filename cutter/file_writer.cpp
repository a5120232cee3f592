#include "cutter/file_writer.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "cutter/plan_tables.h"
#include "d88/disk_header_check.h"

namespace cutter {

namespace {

// Whether a sector the run took was dumped with an error: its bytes may be
// anything.
bool dumpedWithErrors(const d88::RunResult& run) {
    for (const d88::SectorNote& note : run.notes) {
        if (note.header.status != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void FileWriter::diskReached(int index, bool selected) {
    if (index == 0) {
        const std::optional<d88::HeaderCheck> header = reader_.headerCheck();
        run_.tally.looksLikeD88 = selected && (!header || header->likeADisk());
    }
    // The scan read this header whole; failing now, the image failed.
    // Said here, since an error already reported for an earlier disk
    // keeps the driver from saying that the image was read only in part.
    if (!selected && !reader_.readFailure().empty()) {
        readError("the disk could not be recognised");
    }
}

void FileWriter::recognised(int, const DiskVerdict& verdict) {
    if (verdict.idRead.status == d88::ReadStatus::kReadError) {
        readError("the disk could not be recognised");
    }
    if (verdict.disk != nullptr) {
        run_.out << verdict.disk->message;
        run_.tally.disksFound.insert(verdict.disk->label);
    }
}

void FileWriter::file(const FileRead& f) {
    if (f.run.status == d88::ReadStatus::kReadError) {
        // What came may be anything but the file: its old copy stays.
        readError(f.name + " not written");
        return;
    }
    if (f.run.bytes == 0) {
        run_.tally.notRead(f.name);
        return;  // nothing of the run could be read: passed over silently
    }
    const bool kept = f.usable < f.length && run_.tally.complete(f.name);
    if (f.usable == 0) {
        run_.tally.notRead(f.name);
    } else if (!kept && write(f.name, f.data, f.usable)) {
        run_.tally.wrote(f.name, f.usable < f.length, dumpedWithErrors(f.run));
    }
    if (f.usable < f.length) {
        run_.err << f.name << ": only " << f.usable << " of " << f.length << " bytes could be read";
        if (kept) {
            run_.err << "; the complete copy from an earlier disk is kept";
        }
        run_.err << '\n';
    }
}

void FileWriter::piece(const PieceRead& p) {
    if (p.captured && dumpedWithErrors(p.run)) {
        run_.tally.doubtfulPiece = true;
    }
    if (p.alreadyHeld || p.captured) {
        return;
    }
    if (p.run.status == d88::ReadStatus::kReadError) {
        readError(std::string("the piece of ") + joinedFileName() + " on " +
                  pieceDiskLabel(p.piece.part) + " not taken");
        return;
    }
    run_.err << joinedFileName() << ": the piece on " << pieceDiskLabel(p.piece.part)
             << " could not be read in full (only " << p.run.bytes << " of " << p.piece.runBytes
             << " bytes)\n";
}

void FileWriter::joined(const JoinedFile& j) {
    if (write(j.name, j.data, j.length)) {
        run_.tally.wrote(j.name, false, run_.tally.doubtfulPiece);
    }
}

bool FileWriter::write(const std::string& name, const std::uint8_t* data, int length) {
    if (run_.output->isImage(name)) {
        run_.err << name << ": not written: it is the image being read ("
                 << run_.shown(run_.imagePath) << ")\n";
        run_.outputFailed = true;
        run_.tally.writeErrors.push_back(0);
        return false;
    }
    run_.out << "cutting ... " << name << '\n';
    const platform::WriteOutcome outcome =
        length < 0 ? platform::WriteOutcome{false, EINVAL, std::strerror(EINVAL)}
                   : run_.output->write(name, data, static_cast<std::size_t>(length));
    if (!outcome) {
        run_.err << name << ": cannot be written: " << outcome.reason << '\n';
        run_.outputFailed = true;
        run_.tally.writeErrors.push_back(outcome.error);
        return false;
    }
    return true;
}

void FileWriter::readError(const std::string& consequence) {
    run_.err << run_.shown(run_.imagePath) << ": read error: " << reader_.readFailure() << "; "
             << consequence << '\n';
    run_.readFailed = true;
}

}  // namespace cutter
