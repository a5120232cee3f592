#include "d88info/image_analysis.h"

#include <algorithm>

#include "cutter/disk_plans.h"
#include "d88/disk_header_check.h"
#include "platform/file_identity.h"
#include "d88info/disk_analysis.h"
#include "d88info/disk_map.h"
#include "d88info/join_plan.h"

namespace d88info {

namespace {

// What a disk's header says, and how it is, or is not, one of the set.
DiskReport diskReport(d88::D88Image& image, const cutter::DiskVerdict& verdict,
                      const cutter::DiskRecord& record) {
    DiskReport d;
    d.index = verdict.index;
    d.offset = image.diskOffset(verdict.index);
    d.headerRead = verdict.selected;
    if (!verdict.selected) {
        return d;
    }
    d.name = image.diskName();
    d.media = image.mediaType();
    d.writeProtect = image.writeProtect();
    d.size = image.diskSize();
    d.check = d88::checkHeader(image);
    // Every entry that is not 0 either names a track a read searches or
    // points outside the disk.
    d.tracksPresent = image.tracksInImage();
    d.tracksOutside = d.check.trackEntries - d.tracksPresent;
    d.recognitionShown = true;
    d.recognition.why = verdict.why;
    d.recognition.idByte = verdict.idByte;
    d.recognition.idBytes = verdict.idRead.bytes;
    d.recognition.idTrackNotInImage = verdict.idRead.status == d88::ReadStatus::kTrackNotInImage;
    if (verdict.disk != nullptr) {
        d.recognition.label = verdict.disk->label;
    }
    // A header that is no disk's has said so already; for a disk of
    // another system, what it holds tells that it is not damage; a dump
    // cut short lacks its tracks for that reason.
    if (verdict.disk == nullptr && record.likeADisk && record.cutShortBy == 0) {
        d.foreignLayout = foreignLayout(image);
    }
    return d;
}

// A disk whose size field is negative, or leads past 2 GiB, ends the scan.
std::optional<Ignored> badSize(d88::D88Image& image) {
    const std::int64_t size = image.imageSize();
    Ignored ignored;
    ignored.disk = image.diskCount() - 1;
    const std::int64_t base = image.diskOffset(ignored.disk);
    // Changes the image's selected disk, because diskSize() speaks of the selected one. It runs
    // before the walk, which reaches each disk anew.
    image.selectDisk(ignored.disk);
    ignored.sizeField = image.diskSize();
    if (ignored.sizeField < 0) {
        ignored.why = Ignored::Why::kNegativeSize;
        // A negative size cannot say where the disk ends, so everything after its header counts as
        // ignored, or 0 bytes if the image stops within the header.
        ignored.offset = base + static_cast<std::int64_t>(d88::kDiskHeaderSize);
        ignored.bytes = std::max<std::int64_t>(size - ignored.offset, 0);
        return ignored;
    }
    // The sum is made in 64 bits, so it may pass 2 GiB. With base 1000, a size field of 3000 and
    // an image of 10000 bytes, 6000 bytes are ignored from offset 4000. A disk that reaches the
    // end of the image leaves nothing out.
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
            // Without any disk there is nothing for the data to trail after; looksLikeD88 is false
            // for such an image.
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
            // Reported whatever the byte count, unlike the cases above, which need data left after
            // the scan's end.
            ignored.why = Ignored::Why::kReadError;
            ignored.failure = image.readFailure();
            return ignored;
    }
    return std::nullopt;
}

// Output names that are the image itself, by any name it is reached by:
// d88cut does not write over the image it reads.
void namesOfImage(const platform::FileIdentity& self, ImageReport& report) {
    for (const SetFileReport& file : cutter::setFiles()) {
        if (platform::identityOf(file.name.c_str()) == self) {
            report.namesOfImage.push_back(file.name);
        }
    }
}

// An image that holds one piece of the joined file alone is to be joined
// with an image of the other piece's disk.
JoinPlan lonePieceJoin(const ImageReport& report, const platform::FileIdentity& identity) {
    const cutter::KnownDisk& need = cutter::pieceDisk(
        report.record.diskAPiece ? cutter::JoinPart::kDiskC : cutter::JoinPart::kDiskA);
    NameChooser names({report.path}, {identity});
    JoinInput self = inputForCommands(report.path, report.fromPipe, names, "image");
    JoinInput other;
    other.path = std::string(need.standInStem) + ".d88";
    other.standIn = JoinInput::StandIn::kNotGiven;
    other.disk = need.label;
    return planJoin({self, other}, names);
}

void startReport(const std::string& path, d88::D88Image& image, ImageReport& report) {
    report.disks.clear();
    report.disks.reserve(static_cast<std::size_t>(image.diskCount()));
    report.namesOfImage.clear();
    report.lonePieceJoin.reset();
    report.openError.reset();
    report.path = path;
    report.size = image.imageSize();
    report.diskCount = image.diskCount();
    report.ignored = ignoredData(image);
    report.scanEnd = image.scanEnd();
    report.scanEndOffset = image.scanEndOffset();
    report.fromPipe = !image.fromFile();
}

}  // namespace

void ImageAnalyser::analyse(const std::string& path, d88::D88Image& image, bool otherImages,
                            ImageReport& report) {
    state_.reset();
    startReport(path, image, report);
    platform::FileIdentity identity;
    if (!report.fromPipe) {
        identity = image.fileIdentity();
        namesOfImage(identity, report);
    }
    cutter::Recorder recorder(image, report.record);
    recorder.start(report.namesOfImage);
    SectorLister lister;
    for (int index = 0; index < image.diskCount(); ++index) {
        const cutter::DiskVerdict verdict = cutter::reachDisk(image, state_, index);
        recorder.reached(verdict);
        report.disks.push_back(diskReport(image, verdict, report.record.disks.back()));
        if (verdict.disk != nullptr) {
            cutter::walkPlan(image, state_, verdict.disk->steps, recorder);
        }
        // The sector IDs of the disk's tracks, once its plan has read what
        // it needs: a listing that runs into the reader's budget takes
        // nothing from the plan.
        if (listSectors_ && verdict.selected) {
            lister.list(image, index, report.disks.back().tracks);
        }
    }
    recorder.finish();
    if (report.record.diskAPiece != report.record.diskCPiece && !otherImages) {
        report.lonePieceJoin = lonePieceJoin(report, identity);
    }
    report.maps = mapDisks_ ? mapDisks(image, report.record) : std::vector<DiskMap>{};
}

}  // namespace d88info
