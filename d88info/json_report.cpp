// The JSON of an image as a whole, and of the commands that join images.
#include "d88info/json_words.h"

namespace d88info::json {

namespace {

void writePassedOver(JsonWriter& w, const std::vector<PassedOver>& list) {
    w.array();
    for (const PassedOver& p : list) {
        const char* why = p.why == PassedOver::Why::kNamedAlready  ? "named_already"
                          : p.why == PassedOver::Why::kImageJoined ? "image_being_joined"
                                                                   : "exists";
        w.object().key("path").text(p.name).field("why", why).end();
    }
    w.end();
}

void writeJoinInput(JsonWriter& w, const JoinInput& input) {
    w.object()
        .textField("path", input.path)
        .field("stand_in", input.standIn != JoinInput::StandIn::kNone);
    if (input.standIn == JoinInput::StandIn::kSavedPipe) {
        w.field("stand_in_for", "pipe").textField("pipe", input.piped).key("passed_over");
        writePassedOver(w, input.passedOver);
    } else if (input.standIn == JoinInput::StandIn::kNotGiven) {
        w.field("stand_in_for", "disk_not_given").key("disk").text(input.disk);
    }
    w.end();
}

void writeIgnored(JsonWriter& w, const Ignored& ig) {
    static const char* const why[] = {"trailing", "past_max_disks", "negative_size", "past_2gib",
                                      "read_error"};
    w.object()
        .field("why", why[static_cast<int>(ig.why)])
        .field("bytes", static_cast<long long>(ig.bytes))
        .field("offset", static_cast<long long>(ig.offset));
    if (ig.why == Ignored::Why::kPastMaxDisks || ig.why == Ignored::Why::kNegativeSize) {
        w.field("disk", ig.disk);
    }
    if (ig.why == Ignored::Why::kNegativeSize || ig.why == Ignored::Why::kPast2GiB) {
        w.field("size_field", static_cast<long long>(ig.sizeField));
    }
    if (ig.why == Ignored::Why::kReadError) {
        w.textField("reason", ig.failure);
    }
    w.end();
}

void writeDisksOf(JsonWriter& w, const FileResult& r) {
    w.key("disks").array();
    if (r.outcome != Outcome::kNotWritten) {
        w.number(r.disk);
        if (r.otherDisk >= 0) {
            w.number(r.otherDisk);
        }
    }
    w.end();
}

// A file of the set: what the run leaves of it, and the step that decided
// it, with the doubtful sectors of the pieces of a joined file.
void writeFile(JsonWriter& w, const ImageReport& image, const SetFileReport& f) {
    w.object()
        .field("length", f.length)
        .field("disk_of_set", f.disk.empty() ? nullptr : f.disk.c_str())
        .field("outcome", outcomeName(f.result.outcome))
        .field("bytes", f.result.bytes);
    writeDisksOf(w, f.result);
    w.field("doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful);
    std::vector<DoubtfulSector> sectors;
    const PlanRead* decided = nullptr;
    w.key("reads").array();
    for (std::size_t i = 0; i < f.reads.size(); ++i) {
        const auto [disk, index] = f.reads[i];
        const PlanRead& read =
            image.disks[static_cast<std::size_t>(disk)].reads[static_cast<std::size_t>(index)];
        w.object().field("disk", disk).field("read", index).end();
        if (static_cast<int>(i) == f.decidedBy || read.state == PlanRead::State::kSupplied) {
            decided = static_cast<int>(i) == f.decidedBy ? &read : decided;
            sectors.insert(sectors.end(), read.sectors.begin(), read.sectors.end());
        }
    }
    w.end().key("decided_by");
    if (f.decidedBy >= 0) {
        const auto [disk, index] = f.reads[static_cast<std::size_t>(f.decidedBy)];
        w.object().field("disk", disk).field("read", index).end();
    } else {
        w.null();
    }
    w.key("stopped");
    decided != nullptr && decided->stopped ? writeStop(w, decided->stop)
                                           : static_cast<void>(w.null());
    w.key("doubtful_sectors");
    writeSectors(w, sectors);
    w.end();
}

void writeSummary(JsonWriter& w, const ImageReport& image) {
    const Tally t = tally(image.files);
    w.object()
        .field("yields", t.complete + t.shortFiles)
        .field("complete", t.complete)
        .field("short", t.shortFiles)
        .field("set_size", static_cast<long long>(image.files.size()))
        .names("short_files", t.incomplete)
        .names("missing", t.missing)
        .names("doubtful", t.doubtful)
        .names("names_of_image", image.namesOfImage)
        .key("lone_piece");
    if (image.diskAPiece == image.diskCPiece) {
        w.null().end();
        return;
    }
    w.object()
        .field("has", image.diskAPiece ? "Disk A" : "Disk C")
        .field("needs", image.diskAPiece ? "Disk C" : "Disk A")
        .key("join");
    image.lonePieceJoin ? writeJoinPlan(w, *image.lonePieceJoin) : static_cast<void>(w.null());
    w.end().end();
}

void writeOpenError(JsonWriter& w, const OpenError& e) {
    const char* kind = e.status == d88::OpenStatus::kTooLarge    ? "too_large"
                       : e.status == d88::OpenStatus::kReadError ? "read_error"
                                                                 : "cannot_open";
    w.object().field("kind", kind).textField("reason", e.reason).end();
}

void writeDisks(JsonWriter& w, const ImageReport& image, bool listSectors) {
    w.key("disks").array();
    for (const DiskReport& disk : image.disks) {
        writeDisk(w, disk, listSectors);
    }
    w.end().key("files").object();
    for (const SetFileReport& f : image.files) {
        w.key(f.name.c_str());
        writeFile(w, image, f);
    }
    w.end();
}

}  // namespace

void writeJoinPlan(JsonWriter& w, const JoinPlan& plan) {
    w.object().key("images").array();
    for (const JoinInput& input : plan.images) {
        writeJoinInput(w, input);
    }
    w.end().key("target").object().key("path").text(plan.target.name).key("passed_over");
    writePassedOver(w, plan.target.passedOver);
    w.end().field("commands_printed", plan.printable()).key("unshowable").array();
    for (const std::string& path : plan.unshowable) {
        writePath(w, path);
    }
    w.end().key("copy_refused");
    if (plan.cmdRefusedPath.empty()) {
        w.null();
    } else {
        w.object().textField("path", plan.cmdRefusedPath).key("reason").text(plan.cmdTrouble).end();
    }
    w.end();
}

void writeImage(JsonWriter& w, const ImageReport& image, bool listSectors) {
    w.object()
        .textField("path", image.path)
        .field("standard_input", image.standardInput)
        .key("error");
    if (image.openError) {
        writeOpenError(w, *image.openError);
        w.end();
        return;
    }
    w.null()
        .field("pipe", image.fromPipe)
        .field("size", static_cast<long long>(image.size))
        .field("disk_count", image.diskCount)
        .field("verdict", image.diskCount == 0 ? "no_disk"
                          : image.looksLikeD88 ? "d88"
                                               : "not_d88")
        .key("ignored");
    image.ignored ? writeIgnored(w, *image.ignored) : static_cast<void>(w.null());
    w.key("scan_end")
        .object()
        .field("why", scanEndName(image.scanEnd))
        .field("offset", static_cast<long long>(image.scanEndOffset))
        .end();
    writeDisks(w, image, listSectors);
    w.key("summary");
    writeSummary(w, image);
    image.readFailed ? w.textField("read_error", image.readFailure) : w.key("read_error").null();
    w.end();
}

}  // namespace d88info::json
