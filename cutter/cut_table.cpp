#include "cutter/cut_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cutter/cut_run.h"
#include "cutter/disk_plans.h"
#include "cutter/plan_walk.h"
#include "platform/utf8_path.h"

namespace cutter {

namespace {

class CurrentDirectory : public OutputTarget {
  public:
    // A file that could not be written in full is removed: a truncated file
    // would pass for a good one.
    bool write(const std::string& name, const std::uint8_t* data, std::size_t size,
               std::string* reason) override {
        errno = 0;
        std::FILE* file = platform::openForWriting(name.c_str());
        if (file == nullptr) {
            *reason = describe(errno);
            return false;
        }
        // Unbuffered: the one fwrite becomes one write to the file.
        std::setvbuf(file, nullptr, _IONBF, 0);
        errno = 0;
        const bool written = std::fwrite(data, 1, size, file) == size;
        int error = errno;
        const bool closed = std::fclose(file) == 0;
        if (written && closed) {
            return true;
        }
        if (error == 0) {
            error = errno;
        }
        std::remove(name.c_str());
        *reason = describe(error);
        return false;
    }

  private:
    static std::string describe(int error) {
        return error != 0 ? std::strerror(error) : "write failed";
    }
};

// d88cut's side of the walk: the console lines, and the files themselves.
class FileWriter final : public ImageSink {
  public:
    explicit FileWriter(CutRun& run) : run_(run) {}

    void recognised(int, const DiskVerdict& verdict) override {
        if (verdict.disk != nullptr) {
            run_.out << verdict.disk->message;
        }
    }

    void file(const FileRead& f) override {
        if (f.run.bytes == 0) {
            return;  // nothing of the run could be read: passed over silently
        }
        if (f.usable > 0) {
            write(f.name, f.data, f.usable);
        }
        if (f.usable < f.length) {
            run_.err << f.name << ": only " << f.usable << " of " << f.length
                     << " bytes could be read\n";
        }
    }

    void piece(const PieceRead& p) override {
        if (p.alreadyHeld || p.captured) {
            return;
        }
        run_.err << joinedFileName() << ": the piece on " << pieceDiskLabel(p.piece.part)
                 << " could not be read in full (only " << p.run.bytes << " of "
                 << p.piece.runBytes << " bytes)\n";
    }

    void joined(const JoinedFile& j) override { write(j.name, j.data, j.length); }

    bool write(const std::string& name, const std::uint8_t* data, int length) {
        run_.out << "cutting ... " << name << '\n';
        std::string reason;
        if (length < 0 ||
            !run_.output->write(name, data, static_cast<std::size_t>(length), &reason)) {
            run_.err << name << ": cannot be written: " << reason << '\n';
            run_.outputFailed = true;
            return false;
        }
        return true;
    }

  private:
    CutRun& run_;
};

}  // namespace

std::unique_ptr<OutputTarget> currentDirectory() {
    return std::make_unique<CurrentDirectory>();
}

CutRun::CutRun(std::ostream& out, std::ostream& err) : CutRun(out, err, currentDirectory()) {}

CutRun::CutRun(std::ostream& out, std::ostream& err, std::unique_ptr<OutputTarget> output)
    : out(out), err(err), output(std::move(output)) {}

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
