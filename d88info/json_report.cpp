// The JSON of an image as a whole, and of the commands that join images.
#include "d88info/json_words.h"

namespace d88info::json {

namespace {

Json passedOverOf(const std::vector<PassedOver>& list) {
    Json array = Json::array();
    for (const PassedOver& p : list) {
        // Any reason other than the two tested is written as "exists".
        const char* why = p.why == PassedOver::Why::kNamedAlready  ? "named_already"
                          : p.why == PassedOver::Why::kImageJoined ? "image_being_joined"
                                                                   : "exists";
        array.push_back({{"path", textOf(p.name)}, {"why", why}});
    }
    return array;
}

Json joinInputOf(const JoinInput& input) {
    Json object = Json::object();
    putText(object, "path", input.path);
    object["stand_in"] = input.standIn != JoinInput::StandIn::kNone;
    if (input.standIn == JoinInput::StandIn::kSavedPipe) {
        object["stand_in_for"] = "pipe";
        putText(object, "pipe", input.piped);
        // For a saved pipe the list is written even when empty; for a disk not given, the key
        // appears only when something was passed over.
        object["passed_over"] = passedOverOf(input.passedOver);
    } else if (input.standIn == JoinInput::StandIn::kNotGiven) {
        object["stand_in_for"] = "disk_not_given";
        object["disk"] = textOf(input.disk);
        if (!input.passedOver.empty()) {
            object["passed_over"] = passedOverOf(input.passedOver);
        }
    }
    return object;
}

Json ignoredOf(const Ignored& ig) {
    // Indexed by the number of the enumerator, so the words have to keep the order of Ignored::Why
    // and number as many. An enumerator added or moved there needs the same change here.
    static const char* const why[] = {"trailing", "past_max_disks", "negative_size", "past_2gib",
                                      "read_error"};
    Json object = {
        {"why", why[static_cast<int>(ig.why)]}, {"bytes", ig.bytes}, {"offset", ig.offset}};
    // The disk number and size field are written only for the reasons they belong to. A negative
    // size gets both; trailing bytes get neither.
    if (ig.why == Ignored::Why::kPastMaxDisks || ig.why == Ignored::Why::kNegativeSize) {
        object["disk"] = ig.disk;
    }
    if (ig.why == Ignored::Why::kNegativeSize || ig.why == Ignored::Why::kPast2GiB) {
        object["size_field"] = ig.sizeField;
    }
    if (ig.why == Ignored::Why::kReadError) {
        putText(object, "reason", ig.failure);
    }
    return object;
}

Json disksOf(const FileResult& r) {
    Json array = Json::array();
    // A file that was not written came from no disk, so the list is empty and the numbers in the
    // result are not looked at. A negative otherDisk means that one disk was enough: disk 0 with
    // other 1 gives [0,1], with other -1 it gives [0].
    if (r.outcome != Outcome::kNotWritten) {
        array.push_back(r.disk);
        if (r.otherDisk >= 0) {
            array.push_back(r.otherDisk);
        }
    }
    return array;
}

Json stepOf(const std::pair<int, int>& step) {
    return {{"disk", step.first}, {"read", step.second}};
}

// A file of the set: what the run leaves of it, and the step that decided
// it, with the doubtful sectors of the pieces of a joined file.
Json fileOf(const ImageReport& image, const SetFileReport& f) {
    // "disk_of_set" is null when the set names no disk for the file, and "doubtful" can be true
    // only for a file that is written.
    Json object = {{"length", f.length},
                   {"disk_of_set", f.disk.empty() ? Json() : Json(f.disk)},
                   {"outcome", outcomeName(f.result.outcome)},
                   {"bytes", f.result.bytes},
                   {"disks", disksOf(f.result)},
                   {"doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful}};
    Json& reads = object["reads"] = Json::array();
    for (const auto& step : f.reads) {
        reads.push_back(stepOf(step));
    }
    // decidedBy is a position in f.reads, not a step number, and is negative when no step decided.
    // With reads (0,2) and (1,0), a decidedBy of 1 means read 0 of disk 1. The pointer refers into
    // the record of `image` and is used only within this call.
    const PlanRead* decided =
        f.decidedBy >= 0 ? &image.record.step(f.reads[static_cast<std::size_t>(f.decidedBy)])
                         : nullptr;
    object["decided_by"] =
        f.decidedBy >= 0 ? stepOf(f.reads[static_cast<std::size_t>(f.decidedBy)]) : Json();
    // The null test has to come first, since a file that no step decided has no PlanRead to ask.
    object["stopped"] = decided != nullptr && decided->stopped ? stopOf(decided->stop) : Json();
    object["doubtful_sectors"] = sectorsOf(image.record.doubtfulSectors(f));
    return object;
}

Json summaryOf(const ImageReport& image) {
    const Tally t = image.record.tally();
    // "lone_piece" is put in as null here, so the key is present in each summary and keeps its
    // place when it is filled in below.
    Json object = {{"yields", t.complete + t.shortFiles},
                   {"complete", t.complete},
                   {"complete_clean", t.completeClean()},
                   {"complete_doubtful", t.completeDoubtful},
                   {"short", t.shortFiles},
                   {"set_size", image.record.files.size()},
                   {"short_files", names(t.incomplete)},
                   {"missing", names(t.missing)},
                   {"doubtful", names(t.doubtful)},
                   {"names_of_image", names(image.namesOfImage)},
                   {"lone_piece", nullptr}};
    // True when exactly one of the two pieces is there. With both or neither nothing is lacking
    // from a pair, and "lone_piece" stays null.
    if (image.record.diskAPiece != image.record.diskCPiece) {
        const cutter::JoinPart has =
            image.record.diskAPiece ? cutter::JoinPart::kDiskA : cutter::JoinPart::kDiskC;
        // With only diskAPiece set, "has" is the label of kDiskA and "needs" that of its
        // counterpart. "join" is null when the image carries no plan for joining.
        object["lone_piece"] = {
            {"has", cutter::pieceDiskLabel(has)},
            {"needs", cutter::pieceDiskLabel(cutter::otherPart(has))},
            {"join", image.lonePieceJoin ? joinPlanOf(*image.lonePieceJoin) : Json()}};
    }
    return object;
}

Json openErrorOf(const OpenError& e) {
    // Any status other than the two tested is written as "cannot_open".
    const char* kind = e.status == d88::OpenStatus::kTooLarge    ? "too_large"
                       : e.status == d88::OpenStatus::kReadError ? "read_error"
                                                                 : "cannot_open";
    Json object = {{"kind", kind}};
    putText(object, "reason", e.reason);
    return object;
}

}  // namespace

Json joinPlanOf(const JoinPlan& plan) {
    Json images = Json::array();
    for (const JoinInput& input : plan.images) {
        images.push_back(joinInputOf(input));
    }
    Json unshowable = Json::array();
    for (const std::string& path : plan.unshowable) {
        // pathOf keeps the raw bytes as hex where the text cannot carry them, which matters for
        // paths that could not be shown.
        unshowable.push_back(pathOf(path));
    }
    // Stays null unless a path was refused; then it becomes that path's object with the reason
    // added.
    Json refused;
    if (!plan.cmdRefusedPath.empty()) {
        refused = pathOf(plan.cmdRefusedPath);
        refused["reason"] = textOf(plan.cmdTrouble);
    }
    return {{"images", images},
            {"target",
             {{"path", textOf(plan.target.name)},
              {"passed_over", passedOverOf(plan.target.passedOver)}}},
            {"commands_printed", plan.printable()},
            {"unshowable", unshowable},
            {"copy_refused", refused}};
}

Json imageOf(const ImageReport& image, bool listSectors) {
    // The path's own keys form the start of the image's object, so "path" and any "path_hex" sit
    // beside the rest and not in an object within it.
    Json object = pathOf(image.path);
    object["standard_input"] = image.standardInput;
    // An image that did not open gets only its path, "standard_input" and "error". Every later key
    // is absent, so a consumer has to test "error" first.
    if (image.openError) {
        object["error"] = openErrorOf(*image.openError);
        return object;
    }
    object["error"] = nullptr;
    object["pipe"] = image.fromPipe;
    object["size"] = image.size;
    object["disk_count"] = image.diskCount;
    // The count is tested first, so looksLikeD88() is asked only when there is at least one disk.
    object["verdict"] = image.diskCount == 0 ? "no_disk" : image.record.looksLikeD88() ? "d88" : "not_d88";
    object["ignored"] = image.ignored ? ignoredOf(*image.ignored) : Json();
    object["scan_end"] = {{"why", scanEndName(image.scanEnd)}, {"offset", image.scanEndOffset}};
    // `disks` refers into `object`, whose entries may move when a key is added; it must not be
    // used once "files" is put in below.
    Json& disks = object["disks"] = Json::array();
    for (std::size_t i = 0; i < image.disks.size(); ++i) {
        // The same index picks the disk and its steps, so image.steps() has to number the disks as
        // image.disks does.
        disks.push_back(diskOf(image.disks[i], image.steps(i), listSectors));
    }
    Json& files = object["files"] = Json::object();
    for (const SetFileReport& f : image.record.files) {
        // Keyed by name, in the order of the record; a repeated name would replace the earlier
        // entry.
        files[f.name] = fileOf(image, f);
    }
    object["summary"] = summaryOf(image);
    if (image.record.readFailed) {
        putText(object, "read_error", image.record.readFailure);
    } else {
        object["read_error"] = nullptr;
    }
    return object;
}

}  // namespace d88info::json
