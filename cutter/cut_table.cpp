#include "cutter/cut_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cutter/cut_run.h"
#include "cutter/disk_plans.h"
#include "cutter/plan_walk.h"
#include "d88/header_check.h"
#include "platform/output_file.h"

namespace cutter {

namespace {

class CurrentDirectory : public OutputTarget {
  public:
    void imageOpened(const d88::D88Image& image) override {
        image_ = image.stream() != nullptr ? platform::identityOf(image.stream())
                                           : platform::FileIdentity{};
    }
    bool isImage(const std::string& name) override {
        return platform::identityOf(name.c_str()) == image_;
    }
    // Under a temporary name first, then renamed: the name holds its old
    // content or the complete new one at every moment, and a symlink of
    // that name is replaced rather than written through.
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override {
        // Once a run, before its first file: what killed runs left here goes.
        if (!cleaned_) {
            platform::removeStaleTemporaries(image_);
            cleaned_ = true;
        }
        return platform::replaceFile(name.c_str(), data, size);
    }

  private:
    platform::FileIdentity image_;
    bool cleaned_ = false;
};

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

// d88cut's side of the walk: the console lines, and the files themselves.
class FileWriter final : public ImageSink {
  public:
    explicit FileWriter(CutRun& run) : run_(run) {}

    void diskReached(int index, bool selected) override {
        if (index == 0) {
            run_.tally.looksLikeD88 = selected && d88::checkHeader(run_.image).likeADisk();
        }
        // The scan read this header whole; failing now, the image failed.
        // Said here, since an error already reported for an earlier disk
        // keeps the driver from saying that the image was read only in part.
        if (!selected && run_.image.readFailed()) {
            readError("the disk could not be recognised");
        }
    }

    void recognised(int, const DiskVerdict& verdict) override {
        if (verdict.idRead.status == d88::ReadStatus::kReadError) {
            readError("the disk could not be recognised");
        }
        if (verdict.disk != nullptr) {
            run_.out << verdict.disk->message;
            run_.tally.disksFound.insert(verdict.disk->label);
        }
    }

    void file(const FileRead& f) override {
        if (f.run.status == d88::ReadStatus::kReadError) {
            // What came may be anything but the file: its old copy stays.
            readError(f.name + " not written");
            return;
        }
        if (f.run.bytes == 0) {
            run_.tally.notRead(f.name);
            return;  // nothing of the run could be read: passed over silently
        }
        const bool kept = f.usable < f.length && run_.completeFiles.count(f.name) != 0;
        if (f.usable == 0) {
            run_.tally.notRead(f.name);
        } else if (!kept && write(f.name, f.data, f.usable)) {
            run_.tally.wrote(f.name, f.usable < f.length, dumpedWithErrors(f.run));
            if (f.usable >= f.length) {
                run_.completeFiles.insert(f.name);
            }
        }
        if (f.usable < f.length) {
            run_.err << f.name << ": only " << f.usable << " of " << f.length
                     << " bytes could be read";
            if (kept) {
                run_.err << "; the complete copy from an earlier disk is kept";
            }
            run_.err << '\n';
        }
    }

    void piece(const PieceRead& p) override {
        if (p.captured && dumpedWithErrors(p.run)) {
            run_.tally.doubtfulPieces.insert(pieceDiskLabel(p.piece.part));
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

    void joined(const JoinedFile& j) override {
        if (write(j.name, j.data, j.length)) {
            run_.completeFiles.insert(j.name);
            run_.tally.wrote(j.name, false, !run_.tally.doubtfulPieces.empty());
        }
    }

    bool write(const std::string& name, const std::uint8_t* data, int length) {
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

  private:
    void readError(const std::string& consequence) {
        run_.err << run_.shown(run_.imagePath) << ": read error: " << run_.image.readFailure()
                 << "; " << consequence << '\n';
        run_.readFailed = true;
    }

    CutRun& run_;
};

}  // namespace

std::unique_ptr<OutputTarget> currentDirectory() {
    return std::make_unique<CurrentDirectory>();
}

CutRun::CutRun(std::ostream& out, std::ostream& err) : CutRun(out, err, currentDirectory()) {}

CutRun::CutRun(std::ostream& out, std::ostream& err, std::unique_ptr<OutputTarget> output)
    : out(out), err(err), output(std::move(output)) {}

void CutRun::reset() {
    WalkState::reset();
    tally = RunTally{};
    end = RunEnd{};
    outputFailed = false;
    readFailed = false;
    completeFiles.clear();
}

std::string fileName(const char* format, int index) {
    char name[32];
    const int length = std::snprintf(name, sizeof name, format, index);
    return length > 0 ? std::string(name) : std::string();
}

int rowCount(const CutEntry* table) {
    int rows = 0;
    while (table[rows].track != 0) {
        ++rows;
    }
    return rows;
}

bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length) {
    ImageReader reader(run.image);
    FileWriter writer(run);
    const FileRead f =
        readFile(reader, run, name, d88::SectorAddress{track, {c, h, r, n}}, skip, length);
    writer.file(f);
    return f.run.bytes > 0;
}

void cutTable(CutRun& run, const CutEntry* table, const char* format) {
    ImageReader reader(run.image);
    FileWriter writer(run);
    walkTable(reader, run, table, format, writer);
}

bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length) {
    return FileWriter(run).write(name, block, length);
}

void runPlan(CutRun& run, const PlanStep* plan) {
    ImageReader reader(run.image);
    FileWriter writer(run);
    walkPlan(reader, run, plan, writer);
}

void cutImage(CutRun& run) {
    ImageReader reader(run.image);
    cutImage(run, reader);
}

void cutImage(CutRun& run, SectorReader& reader) {
    FileWriter writer(run);
    walkImage(reader, run, writer);
}

}  // namespace cutter
