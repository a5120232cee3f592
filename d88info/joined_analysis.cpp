/*
 * Works out what several images yield laid end to end, compares that file by file with the best
 * one of them gives alone, and finds which files merging copies of a disk would help. The joined
 * record comes either from replaying the images' own records or from analysing a JoinedSource over
 * their bytes; the reports, gains, losses and commands are then built from that record. The merge
 * advice takes a separate path that reads the sectors again, image by image. Both depend on
 * Reported entries completed beforehand: size and scan end place an image in the join, and the
 * snapshot shows whether its file is still the one analysed. Images with held bytes are read from
 * those, the others are opened again by path.
 */
#include "d88info/joined_analysis.h"

#include <algorithm>
#include <set>

#include "d88/disk_sectors.h"
#include "platform/shown_text.h"
#include "d88info/image_analysis.h"
#include "d88info/join_plan.h"

namespace d88info {

namespace {

// The images laid end to end, as `cat` would join them. At most one of the
// files is open at a time; each is checked to be the file reported, as it
// was, when it is opened again.
class JoinedSource final : public d88::ByteSource {
  public:
    // Keeps a reference to `parts`, which must outlive the source and keep its order and sizes.
    // Each start is the sum of the sizes before it: sizes 100, 50 and 30 give starts 0, 100 and
    // 150, and a total of 180.
    explicit JoinedSource(std::vector<Reported>& parts) : parts_(parts) {
        for (const Reported& part : parts_) {
            starts_.push_back(size_);
            size_ += part.size;
        }
    }
    std::int64_t size() const override { return size_; }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override;
    std::string failure() const override { return failure_; }
    // Index of the part that holds `offset`.
    int partAt(std::int64_t offset) const {
        // Finds the last part that starts at or before `offset`: with starts 0, 100 and 150,
        // offset 99 is in part 0 and offset 100 in part 1. An empty part shares its start with the
        // next one, which wins. An offset past the end gives the last part.
        std::size_t part = 0;
        while (part + 1 < starts_.size() && starts_[part + 1] <= offset) {
            ++part;
        }
        return static_cast<int>(part);
    }

  private:
    d88::ImageFile* partFile(std::size_t i);

    std::vector<Reported>& parts_;
    std::vector<std::int64_t> starts_;
    std::int64_t size_ = 0;
    d88::ImageFile open_;
    // No index equals this value, so the first part asked for is opened.
    std::size_t openPart_ = static_cast<std::size_t>(-1);
    // Why partFile last returned nullptr; readAt puts it after the path in its message.
    std::string reopenFailure_;
    std::string failure_;
};

// Serves a read that may span parts. With sizes 100, 50 and 30, a read of 70 bytes at offset 90
// takes 10 from part 0, 50 from part 1 and 10 from part 2. A read past the end returns fewer bytes
// without being marked as failed.
d88::ByteRead JoinedSource::readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    d88::ByteRead total;
    for (std::size_t i = 0; i < parts_.size() && total.bytes < length; ++i) {
        const std::int64_t from = offset + static_cast<std::int64_t>(total.bytes);
        const std::int64_t end = starts_[i] + parts_[i].size;
        // `from` moves on with the bytes already read, so once a part is used up the next one
        // matches. An empty part never matches.
        if (from < starts_[i] || from >= end) {
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(end - from, static_cast<std::int64_t>(length - total.bytes)));
        d88::ImageFile* file = partFile(i);
        const d88::ByteRead got = file != nullptr
                                      ? file->readAt(from - starts_[i], out + total.bytes, want)
                                      : d88::ByteRead{0, true};
        total.bytes += got.bytes;
        // The part's recorded size promised these bytes, so a short read is a failure too. Going
        // on would put the next part's bytes where the lacking ones belong.
        if (got.failed || got.bytes < want) {
            total.failed = true;
            // The first failure is kept; later ones do not overwrite it.
            if (failure_.empty()) {
                failure_ = platform::escapedForDisplay(parts_[i].path) +
                           (file != nullptr ? ": " + file->failure() : " " + reopenFailure_);
            }
            break;
        }
    }
    return total;
}

// The open file of part `i`, opening it in place of the one open before;
// nullptr when it cannot be opened or is no longer what it was.
d88::ImageFile* JoinedSource::partFile(std::size_t i) {
    Reported& part = parts_[i];
    // Held bytes need neither opening nor checking, and leave the open file as it is.
    if (part.held != nullptr) {
        return part.held.get();
    }
    if (openPart_ == i) {
        return open_.isOpen() ? &open_ : nullptr;
    }
    // Set before the outcome is known, so that a part that failed is answered with nullptr from
    // then on, without another attempt, until a different file is asked for.
    openPart_ = i;
    const d88::OpenOutcome opened = open_.open(part.path.c_str());
    if (!opened) {
        reopenFailure_ = "cannot be opened again: " + opened.reason;
        open_.close();
        return nullptr;
    }
    // The starts were computed from the size first reported, so a changed file could put wrong
    // bytes at every later offset.
    if (!platform::sameContents(open_.fileSnapshot(), part.snapshot)) {
        reopenFailure_ = "is no longer the file reported above";
        open_.close();
        return nullptr;
    }
    return &open_;
}

// The joined image and the images it is made of, as a file's entry needs
// them.
struct Joining {
    const std::vector<Reported>& images;
    const cutter::YieldRecord& record;  // of the images joined
    // Indexed by disk number in the joined record; gives the index into `images`.
    const std::vector<int>& imageOfDisk;

    // Asks the images' own records, not the joined one, so a disk that the join loses is still
    // found here.
    bool anyHolds(const std::string& label) const {
        return std::any_of(images.begin(), images.end(), [&](const Reported& image) {
            return image.record.disksSeen().count(label) != 0;
        });
    }
    JoinedFileReport::Cause notFound(const std::string& label) const {
        using Kind = JoinedFileReport::Cause::Kind;
        // Tells a disk that some image shows alone, but the join does not, from one that none of
        // them has.
        return {anyHolds(label) ? Kind::kNotFoundJoined : Kind::kNoImageHolds, {label}};
    }
    // No range check: `disk` must be a disk of the joined record. joinedFile calls this only for
    // files that were written, and for a second disk only when its number is not negative.
    int imageOf(int disk) const { return imageOfDisk[static_cast<std::size_t>(disk)]; }
};

// Why the images joined do not yield a file.
std::vector<JoinedFileReport::Cause> whyMissing(const Joining& j, const SetFileReport& file) {
    using Kind = JoinedFileReport::Cause::Kind;
    const std::set<std::string> seen = j.record.disksSeen();
    // A file with a disk label depends on that one disk: either the disk is absent from the join,
    // or it is there and did not yield the file. An empty label means a file put together from
    // pieces on two disks, handled below.
    if (!file.disk.empty()) {
        if (seen.count(file.disk) == 0) {
            return {j.notFound(file.disk)};
        }
        return {{Kind::kNotYielded, {file.disk}}};
    }
    const std::string diskA = cutter::pieceDiskLabel(cutter::JoinPart::kDiskA);
    const std::string diskC = cutter::pieceDiskLabel(cutter::JoinPart::kDiskC);
    // With neither disk in any image, one cause names both instead of one cause for each.
    if (!j.anyHolds(diskA) && !j.anyHolds(diskC)) {
        return {{Kind::kNoImageHolds, {diskA, diskC}}};
    }
    std::vector<JoinedFileReport::Cause> why;
    for (const cutter::JoinPart part : {cutter::JoinPart::kDiskA, cutter::JoinPart::kDiskC}) {
        const std::string label = cutter::pieceDiskLabel(part);
        const bool have =
            part == cutter::JoinPart::kDiskA ? j.record.diskAPiece : j.record.diskCPiece;
        if (!have) {
            // A disk that was seen but gave no piece is unreadable in that place; one not seen
            // goes to notFound. Both pieces can be lacking, so up to two causes are listed, disk A
            // first.
            why.push_back(seen.count(label) != 0
                              ? JoinedFileReport::Cause{Kind::kPieceUnreadable, {label}}
                              : j.notFound(label));
        }
    }
    return why;
}

// `index` is a position in the set's file list, which must be the same file in the joined record
// and in each image's record, as results are compared by position.
JoinedFileReport joinedFile(const Joining& j, std::size_t index) {
    const SetFileReport& file = j.record.files[index];
    JoinedFileReport f;
    f.name = file.name;
    f.length = file.length;
    f.result = file.result;
    // The best any image gives alone: the first of the best.
    for (std::size_t i = 1; i < j.images.size(); ++i) {
        // The comparison is strict, so a tie keeps the earlier image: if images 1 and 2 are
        // equally good and both beat image 0, image 1 is named.
        if (better(j.images[i].record.files[index].result,
                   j.images[static_cast<std::size_t>(f.bestImage)].record.files[index].result)) {
            f.bestImage = static_cast<int>(i);
        }
    }
    f.alone = j.images[static_cast<std::size_t>(f.bestImage)].record.files[index].result;
    if (f.result.outcome == Outcome::kNotWritten) {
        f.missing = whyMissing(j, file);
    } else {
        f.sectors = j.record.doubtfulSectors(file);
        f.fromImage = j.imageOf(f.result.disk);
        f.otherFromImage = f.result.otherDisk >= 0 ? j.imageOf(f.result.otherDisk) : -1;
    }
    // When neither result is better than the other, `against` is left as constructed.
    if (better(f.result, f.alone)) {
        f.against = f.alone.outcome == Outcome::kNotWritten
                        ? JoinedFileReport::Against::kGainNoneAlone
                        : JoinedFileReport::Against::kGainMore;
    } else if (better(f.alone, f.result)) {
        f.against = JoinedFileReport::Against::kLoss;
    }
    return f;
}

// Why the images joined yield less than alone: how each image but the last
// ends.
std::vector<JoinLoss> lossCauses(const std::vector<Reported>& images) {
    std::vector<JoinLoss> causes;
    // The last image is passed over because nothing follows it that its ending could spoil.
    // Writing i + 1 < size() also keeps an empty list from wrapping round.
    for (std::size_t i = 0; i + 1 < images.size(); ++i) {
        const Reported& image = images[i];
        JoinLoss loss;
        loss.image = static_cast<int>(i);
        // Tested first: a scan that ended for another reason than a lacking header would end there
        // in the join too, whatever the offsets say.
        if (image.scanEnd != d88::ScanEnd::kNoHeader) {
            loss.kind = JoinLoss::Kind::kEndsSearch;
        } else if (image.scanEndOffset < image.size) {
            // For a size of 1000 and a scan end of 900, 100 bytes lie between the last disk and
            // the next image.
            loss.kind = JoinLoss::Kind::kTrailingBytes;
            loss.bytes = image.size - image.scanEndOffset;
        } else if (image.scanEndOffset > image.size) {
            // For a size of 1000 and a scan end of 1100, the last disk claims 100 bytes more than
            // the image has, and in the join these are taken from the next image.
            loss.kind = JoinLoss::Kind::kCutShort;
            loss.bytes = image.scanEndOffset - image.size;
        } else {
            continue;
        }
        causes.push_back(loss);
    }
    return causes;
}

JoinPlan joinPlan(const std::vector<Reported>& images) {
    std::vector<std::string> paths;
    std::vector<platform::FileIdentity> identities;
    for (const Reported& image : images) {
        paths.push_back(image.path);
        identities.push_back(image.snapshot.identity);
    }
    NameChooser names(paths, identities);
    std::vector<JoinInput> inputs;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The stem counts from 1 by position and is used only for an image that came from a pipe:
        // the second image becomes "image-2".
        inputs.push_back(inputForCommands(images[i].path, images[i].held != nullptr, names,
                                          "image-" + std::to_string(i + 1)));
    }
    return planJoin(std::move(inputs), names);
}

}  // namespace

// Copies the values instead of referring to `report`, whose memory the next image reuses. The
// caller sets path, held and snapshot itself.
void Reported::keep(const ImageReport& report) {
    record = report.record;
    scanEnd = report.scanEnd;
    scanEndOffset = report.scanEndOffset;
    size = report.size;
}

namespace {

// Whether each image holds whole disks and nothing else, no more of them
// together than a scan counts: laid end to end, each disk is where its own
// image put it, and reads alike.
bool wholeDisks(const std::vector<Reported>& images) {
    std::size_t disks = 0;
    for (const Reported& image : images) {
        // Trailing bytes or a cut-short disk would change how the scan reaches the next image, and
        // a record with a read error is incomplete, so none of these can be replayed in place of
        // reading.
        if (image.scanEnd != d88::ScanEnd::kNoHeader || image.scanEndOffset != image.size ||
            image.record.readFailed) {
            return false;
        }
        disks += image.record.disks.size();
    }
    // Past this limit a scan would stop, while a replay would go on counting disks.
    return disks <= static_cast<std::size_t>(d88::kMaxDisks);
}

// The record of the images joined: from the images' own records where
// each holds whole disks, else by reading them laid end to end; and the
// image each disk of it is in.
void recordJoined(std::vector<Reported>& images, ImageAnalyser& analyser, JoinedReport& out,
                  cutter::YieldRecord& record, std::vector<int>& imageOfDisk) {
    if (wholeDisks(images)) {
        cutter::Recorder recorder(record);
        recorder.start();
        for (std::size_t i = 0; i < images.size(); ++i) {
            recorder.replay(images[i].record);
            // resize fills only the new places, so the disks just replayed get this image's index
            // and earlier ones keep theirs: images of 2 disks and 1 disk give 0, 0, 1.
            imageOfDisk.resize(record.disks.size(), static_cast<int>(i));
        }
        return;
    }
    auto owned = std::make_unique<JoinedSource>(images);
    // Ownership passes to `joined` below; this reference stays valid as long as `joined` lives,
    // which covers the partAt calls.
    const JoinedSource& source = *owned;
    d88::D88Image joined;
    joined.open(std::move(owned));
    ImageReport report;
    analyser.analyse("joined", joined, true, report);
    record = std::move(report.record);
    for (int disk = 0; disk < joined.diskCount(); ++disk) {
        imageOfDisk.push_back(source.partAt(joined.diskOffset(disk)));
    }
    // Reaching the limit exactly at the end of the bytes leaves nothing unscanned, so it does not
    // count.
    out.tooManyDisks =
        joined.scanEnd() == d88::ScanEnd::kMaxDisks && joined.scanEndOffset() < joined.imageSize();
}

}  // namespace

JoinedReport analyseJoined(std::vector<Reported>& images, ImageAnalyser& analyser) {
    JoinedReport out;
    for (const Reported& image : images) {
        out.paths.push_back(image.path);
    }
    cutter::YieldRecord record;
    std::vector<int> imageOfDisk;
    // Must come first: the tally, the file reports and the read failure below are all taken from
    // the record it fills.
    recordJoined(images, analyser, out, record, imageOfDisk);
    out.tally = record.tally();
    out.setSize = static_cast<int>(record.files.size());
    // Holds references only, so `record` and `imageOfDisk` must stay unchanged while the files are
    // reported.
    const Joining j{images, record, imageOfDisk};
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        out.files.push_back(joinedFile(j, i));
        const JoinedFileReport::Against against = out.files.back().against;
        if (against == JoinedFileReport::Against::kLoss) {
            out.losses.push_back(out.files.back().name);
        } else if (against != JoinedFileReport::Against::kSame) {
            out.gains.push_back(out.files.back().name);
        }
    }
    if (!out.losses.empty()) {
        out.lossCauses = lossCauses(images);
    } else {
        // A disk limit that cost no file is not reported.
        out.tooManyDisks = false;
    }
    // The commands are worked out only when joining gains at least one file.
    if (!out.gains.empty()) {
        out.join = joinPlan(images);
    }
    out.readFailed = record.readFailed;
    out.readFailure = record.readFailure;
    return out;
}

MergeAdvice mergeAdvice(const std::vector<Reported>& images) {
    MergeAdvice advice;
    std::vector<const Reported*> dumps;
    std::vector<const cutter::YieldRecord*> records;
    for (const Reported& image : images) {
        if (image.record.looksLikeD88()) {
            dumps.push_back(&image);
            records.push_back(&image.record);
        }
    }
    // Decided from the records alone, so no file is opened again unless some disk is there twice.
    if (!cutter::holdsADiskTwice(records)) {
        return advice;
    }
    cutter::MergeAdvisor advisor;
    d88::DiskSectors sectors;
    for (const Reported* image : dumps) {
        d88::ImageFile file;
        d88::ImageFile* source = image->held.get();
        if (source == nullptr) {
            // A file that cannot be opened again as it was reported gives
            // no advice: what it would be merged from is not what was read.
            if (!file.open(image->path.c_str()) ||
                !platform::sameContents(file.fileSnapshot(), image->snapshot)) {
                // `advice` is still empty here, so what the advisor has gathered from earlier
                // images is dropped with it.
                return advice;
            }
            source = &file;
        }
        d88::D88Image reader;
        reader.open(std::make_unique<SharedSource>(*source));
        // Sectors and recorded disks are paired by index, so the smaller count bounds both: 3
        // disks read against 2 recorded pairs the first 2.
        const std::size_t disks = std::min(static_cast<std::size_t>(reader.diskCount()),
                                           image->record.disks.size());
        for (std::size_t i = 0; i < disks; ++i) {
            d88::readDiskSectors(reader, static_cast<int>(i), sectors);
            advisor.add(sectors, image->record.disks[i]);
        }
    }
    // Asked for only after the disks of all the dumps were added, since copies of a disk can be in
    // different images.
    advice.files = advisor.finish();
    if (advice.files.empty()) {
        return advice;
    }
    std::vector<std::string> paths;
    std::vector<platform::FileIdentity> identities;
    for (const Reported* image : dumps) {
        paths.push_back(image->path);
        identities.push_back(image->snapshot.identity);
    }
    NameChooser names(paths, identities);
    std::vector<JoinInput> inputs;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        // Numbered by place among the D88 images, not among all those given: if the second of
        // three is left out, a piped third one becomes "image-2".
        inputs.push_back(inputForCommands(dumps[i]->path, dumps[i]->held != nullptr, names,
                                          "image-" + std::to_string(i + 1)));
    }
    advice.merge = planMerge(std::move(inputs), names);
    return advice;
}

}  // namespace d88info
