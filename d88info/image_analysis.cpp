#include "d88info/image_analysis.h"

#include <algorithm>
#include <map>

#include "cutter/disk_plans.h"
#include "d88/disk_header_check.h"
#include "platform/output_file.h"
#include "d88info/disk_analysis.h"
#include "d88info/disk_map.h"
#include "d88info/join_plan.h"

namespace d88info {

namespace {

using cutter::PlanStep;
using cutter::StepKind;

std::vector<SetFileReport> makeSetFiles() {
    std::vector<SetFileReport> files;
    auto add = [&](const std::string& name, int length, const char* disk) {
        for (const SetFileReport& f : files) {
            if (f.name == name) {
                return;
            }
        }
        SetFileReport file;
        file.name = name;
        file.length = length;
        file.disk = disk != nullptr ? disk : "";
        files.push_back(file);
    };
    for (const cutter::KnownDisk& disk : cutter::kKnownDisks) {
        for (const PlanStep* s = disk.steps; s->kind != StepKind::kEnd; ++s) {
            if (s->kind == StepKind::kWriteJoined) {
                add(cutter::joinedFileName(), cutter::kJoinedSize, nullptr);
            }
            for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
                add(f.name, f.row.length, disk.label);
            }
        }
    }
    return files;
}

const std::map<std::string, std::size_t>& setIndex() {
    static const std::map<std::string, std::size_t> index = [] {
        std::map<std::string, std::size_t> byName;
        for (std::size_t i = 0; i < setFiles().size(); ++i) {
            byName[setFiles()[i].name] = i;
        }
        return byName;
    }();
    return index;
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

// Fills the report of one image from its walk.
class WalkSink final : public cutter::PlanSink {
  public:
    WalkSink(d88::D88Image& image, ImageReport& report) : image_(image), report_(report) {}

    void reached(const cutter::DiskVerdict& verdict);
    // The sector IDs of the disk's tracks, once its plan has read what it
    // needs: a listing that runs into the reader's budget takes nothing
    // from the plan.
    void listSectors(int index);
    void file(const cutter::FileRead& f) override;
    void piece(const cutter::PieceRead& p) override;
    void joined(const cutter::JoinedFile& j) override;

  private:
    DiskReport& disk() { return report_.disks.back(); }
    // A new step of the current disk's plan, noted with the file it names.
    PlanRead& newRead(PlanRead::Kind kind, const std::string& name, int length);
    // The step just added decides what the run leaves of its file.
    void decides(const FileResult& result);
    bool isImage(const std::string& name) const {
        const auto& names = report_.namesOfImage;
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    void recognised(const cutter::DiskVerdict& verdict);

    d88::D88Image& image_;
    ImageReport& report_;
    SectorLister lister_;
    bool selected_ = false;
    int index_ = 0;
    bool noDiskHeader_ = false;    // the header of the disk reached can be no disk's
    int pieceDisk_[2] = {-1, -1};  // disk of the Disk C and Disk A pieces
    bool pieceDoubtful_[2] = {false, false};
    SetFileReport* current_ = nullptr;  // the file of the step just added
};

void WalkSink::reached(const cutter::DiskVerdict& verdict) {
    selected_ = verdict.selected;
    index_ = verdict.index;
    DiskReport& d = report_.disks.emplace_back();
    d.index = verdict.index;
    d.offset = image_.diskOffset(verdict.index);
    d.headerRead = verdict.selected;
    if (!verdict.selected) {
        return;
    }
    d.name = image_.diskName();
    d.media = image_.mediaType();
    d.writeProtect = image_.writeProtect();
    d.size = image_.diskSize();
    d.check = d88::checkHeader(image_);
    // Every entry that is not 0 either names a track a read searches or
    // points outside the disk.
    d.tracksPresent = image_.tracksInImage();
    d.tracksOutside = d.check.trackEntries - d.tracksPresent;
    noDiskHeader_ = !d.check.likeADisk();
    recognised(verdict);
}

void WalkSink::listSectors(int index) {
    if (selected_) {
        lister_.list(image_, index, disk().tracks);
    }
}

void WalkSink::recognised(const cutter::DiskVerdict& verdict) {
    DiskReport& d = disk();
    d.recognitionShown = true;
    d.recognition.why = verdict.why;
    d.recognition.idByte = verdict.idByte;
    d.recognition.idBytes = verdict.idRead.bytes;
    d.recognition.idTrackNotInImage = verdict.idRead.status == d88::ReadStatus::kTrackNotInImage;
    if (verdict.disk != nullptr) {
        d.recognition.label = verdict.disk->label;
        report_.disksSeen.insert(verdict.disk->label);
    }
    // A header that is no disk's has said so already; for a disk of
    // another system, what it holds tells that it is not damage.
    if (verdict.disk == nullptr && !noDiskHeader_) {
        d.foreignLayout = foreignLayout(image_);
    }
}

PlanRead& WalkSink::newRead(PlanRead::Kind kind, const std::string& name, int length) {
    std::vector<PlanRead>& reads = disk().reads;
    PlanRead& read = reads.emplace_back();
    read.kind = kind;
    read.name = name;
    read.length = length;
    const auto at = setIndex().find(name);
    current_ = at != setIndex().end() ? &report_.files[at->second] : nullptr;
    if (current_ != nullptr) {
        current_->reads.emplace_back(index_, static_cast<int>(reads.size() - 1));
        if (current_->result.outcome == Outcome::kNotWritten && kind != PlanRead::Kind::kPiece) {
            current_->decidedBy = static_cast<int>(current_->reads.size() - 1);
        }
    }
    return read;
}

void WalkSink::decides(const FileResult& result) {
    if (current_ != nullptr) {
        current_->result = result;
        current_->decidedBy = static_cast<int>(current_->reads.size() - 1);
    }
}

void WalkSink::file(const cutter::FileRead& f) {
    PlanRead& read = newRead(PlanRead::Kind::kFile, f.name, f.length);
    if (f.run.status == d88::ReadStatus::kReadError) {
        read.state = PlanRead::State::kReadError;
        read.failure = f.failure;
        return;
    }
    read.bytes = f.outcome != Outcome::kNotWritten ? f.usable : 0;
    if (f.outcome != Outcome::kNotWritten && isImage(f.name)) {
        read.state = PlanRead::State::kIsImage;
        return;
    }
    read.sectors = doubtfulSectors(f.run);
    const FileResult result{f.outcome, f.usable, index_, -1, !read.sectors.empty()};
    if (f.outcome == Outcome::kComplete) {
        read.state = PlanRead::State::kComplete;
        decides(result);
        return;
    }
    read.stopped = true;
    read.stop = stopOf(f.run);
    const Outcome held = current_ != nullptr ? current_->result.outcome : Outcome::kNotWritten;
    if (f.outcome == Outcome::kNotWritten) {
        // Not written here; a file of that name from an earlier disk stays.
        read.state = PlanRead::State::kNotWritten;
    } else if (!cutter::replaces(f.outcome, held)) {
        read.state = PlanRead::State::kShortKeptEarlier;
    } else {
        read.state = PlanRead::State::kShort;
        decides(result);
    }
}

void WalkSink::piece(const cutter::PieceRead& p) {
    PlanRead& read = newRead(PlanRead::Kind::kPiece, cutter::joinedFileName(), p.piece.takeBytes);
    const std::size_t which = p.piece.part == cutter::JoinPart::kDiskA ? 1 : 0;
    if (p.alreadyHeld) {
        read.state = PlanRead::State::kAlreadyHeld;
        read.fromDisk = pieceDisk_[which];
        return;
    }
    read.sectors = doubtfulSectors(p.run);
    read.bytes = p.run.bytes;
    read.runBytes = p.piece.runBytes;
    if (p.captured) {
        read.state = PlanRead::State::kSupplied;
        pieceDisk_[which] = index_;
        pieceDoubtful_[which] = !read.sectors.empty();
        (which == 1 ? report_.diskAPiece : report_.diskCPiece) = true;
    } else {
        read.state = PlanRead::State::kUnreadable;
        read.stopped = true;
        read.stop = stopOf(p.run);
    }
}

void WalkSink::joined(const cutter::JoinedFile& j) {
    PlanRead& read = newRead(PlanRead::Kind::kJoined, j.name, j.length);
    if (isImage(j.name)) {
        read.state = PlanRead::State::kIsImage;
        return;
    }
    read.state = PlanRead::State::kComplete;
    read.bytes = j.length;
    decides(FileResult{Outcome::kComplete, j.length, pieceDisk_[0], pieceDisk_[1],
                       pieceDoubtful_[0] || pieceDoubtful_[1]});
}

// A disk whose size field is negative, or leads past 2 GiB, ends the scan.
std::optional<Ignored> badSize(d88::D88Image& image) {
    const std::int64_t size = image.imageSize();
    Ignored ignored;
    ignored.disk = image.diskCount() - 1;
    const std::int64_t base = image.diskOffset(ignored.disk);
    image.selectDisk(ignored.disk);
    ignored.sizeField = image.diskSize();
    if (ignored.sizeField < 0) {
        ignored.why = Ignored::Why::kNegativeSize;
        ignored.offset = base + static_cast<std::int64_t>(d88::kDiskHeaderSize);
        ignored.bytes = std::max<std::int64_t>(size - ignored.offset, 0);
        return ignored;
    }
    if (base + ignored.sizeField < size) {
        ignored.why = Ignored::Why::kPast2GiB;
        ignored.offset = base + ignored.sizeField;
        ignored.bytes = size - ignored.offset;
        return ignored;
    }
    return std::nullopt;
}

// What a scan left out.
std::optional<Ignored> ignoredData(d88::D88Image& image) {
    const int count = image.diskCount();
    const std::int64_t size = image.imageSize();
    const std::int64_t end = image.scanEndOffset();
    Ignored ignored;
    ignored.bytes = size - end;
    ignored.offset = end;
    switch (image.scanEnd()) {
        case d88::ScanEnd::kNoHeader:
            if (count > 0 && end < size) {
                return ignored;
            }
            break;
        case d88::ScanEnd::kMaxDisks:
            if (end < size) {
                ignored.why = Ignored::Why::kPastMaxDisks;
                ignored.disk = count - 1;
                return ignored;
            }
            break;
        case d88::ScanEnd::kBadSize:
            return badSize(image);
        case d88::ScanEnd::kReadError:
            ignored.why = Ignored::Why::kReadError;
            ignored.failure = image.readFailure();
            return ignored;
    }
    return std::nullopt;
}

// Output names that are the image itself, by any name it is reached by:
// d88cut does not write over the image it reads.
void namesOfImage(const platform::FileIdentity& self, ImageReport& report) {
    for (const SetFileReport& file : setFiles()) {
        if (platform::identityOf(file.name.c_str()) == self) {
            report.namesOfImage.push_back(file.name);
        }
    }
}

// An image that holds one piece of the joined file alone is to be joined
// with an image of the other piece's disk.
JoinPlan lonePieceJoin(const ImageReport& report, const platform::FileIdentity& identity) {
    const std::string need = report.diskAPiece ? "Disk C" : "Disk A";
    NameChooser names({report.path}, {identity});
    JoinInput self = inputForCommands(report.path, report.fromPipe, names, "image");
    JoinInput other;
    other.path = report.diskAPiece ? "disk-c.d88" : "disk-a.d88";
    other.standIn = JoinInput::StandIn::kNotGiven;
    other.disk = need;
    return planJoin({self, other}, names);
}

void startReport(const std::string& path, d88::D88Image& image, ImageReport& report) {
    report.disks.clear();
    report.disks.reserve(static_cast<std::size_t>(image.diskCount()));
    report.files = setFiles();
    report.namesOfImage.clear();
    report.disksSeen.clear();
    report.diskAPiece = report.diskCPiece = false;
    report.lonePieceJoin.reset();
    report.openError.reset();
    report.path = path;
    report.size = image.imageSize();
    report.diskCount = image.diskCount();
    report.looksLikeD88 =
        report.diskCount > 0 && !(image.selectDisk(0) && !d88::checkHeader(image).likeADisk());
    report.ignored = ignoredData(image);
    report.scanEnd = image.scanEnd();
    report.scanEndOffset = image.scanEndOffset();
    report.fromPipe = !image.fromFile();
}

}  // namespace

const std::vector<SetFileReport>& setFiles() {
    static const std::vector<SetFileReport> files = makeSetFiles();
    return files;
}

void ImageAnalyser::analyse(const std::string& path, d88::D88Image& image, bool otherImages,
                            ImageReport& report) {
    state_.reset();
    startReport(path, image, report);
    platform::FileIdentity identity;
    if (!report.fromPipe) {
        identity = image.fileIdentity();
        namesOfImage(identity, report);
    }
    WalkSink sink(image, report);
    for (int index = 0; index < image.diskCount(); ++index) {
        const cutter::DiskVerdict verdict = cutter::reachDisk(image, state_, index);
        sink.reached(verdict);
        if (verdict.disk != nullptr) {
            cutter::walkPlan(image, state_, verdict.disk->steps, sink);
        }
        if (listSectors_) {
            sink.listSectors(index);
        }
    }
    if (report.diskAPiece != report.diskCPiece && !otherImages) {
        report.lonePieceJoin = lonePieceJoin(report, identity);
    }
    report.maps = mapDisks_ ? mapDisks(image) : std::vector<DiskMap>{};
    report.readFailed = image.readFailed();
    report.readFailure = image.readFailure();
}

}  // namespace d88info
