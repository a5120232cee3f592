// The JSON of an image as a whole, of the images joined, and of the
// commands that join images.
#include "tools/json_words.h"

namespace d88info::json {

namespace {

// The names go in as they are, with no "_hex" key beside them; bytes that are not UTF-8 are
// replaced when dump() writes the document.
Json names(const std::vector<std::string>& list) {
    Json j = Json::array();
    for (const std::string& name : list) {
        j.push_back(name);
    }
    return j;
}

// The start of an object for a path, to which callers add keys of their own. A path that is not
// valid UTF-8 also gets "path_hex", so its exact bytes can be recovered.
Json pathJson(const std::string& path) {
    Json j = Json::object();
    putText(j, "path", path);
    return j;
}

Json passedOverJson(const std::vector<PassedOver>& list) {
    Json j = Json::array();
    for (const PassedOver& p : list) {
        // Whatever is not one of the two tested reasons is reported as "exists".
        const char* why = p.why == PassedOver::Why::kNamedAlready  ? "named_already"
                          : p.why == PassedOver::Why::kImageJoined ? "image_being_joined"
                                                                   : "exists";
        j.push_back(Json{{"path", p.name}, {"why", why}});
    }
    return j;
}

Json joinInputJson(const JoinInput& input) {
    Json j = pathJson(input.path);
    j["stand_in"] = input.standIn != JoinInput::StandIn::kNone;
    if (input.standIn == JoinInput::StandIn::kSavedPipe) {
        j["stand_in_for"] = "pipe";
        putText(j, "pipe", input.piped);
        j["passed_over"] = passedOverJson(input.passedOver);
    } else if (input.standIn == JoinInput::StandIn::kNotGiven) {
        j["stand_in_for"] = "disk_not_given";
        j["disk"] = input.disk;
    }
    return j;
}

Json ignoredJson(const Ignored& ig) {
    // Indexed by the numeric value of Ignored::Why, so the words must stay in the order of the
    // enumerators, and a new enumerator needs a word here, or the lookup runs past the table.
    static const char* const why[] = {"trailing", "past_max_disks", "negative_size", "past_2gib",
                                      "read_error"};
    Json j{{"why", why[static_cast<int>(ig.why)]}, {"bytes", ig.bytes}, {"offset", ig.offset}};
    // The extra keys appear just for the reasons they belong to: a negative size has both "disk"
    // and "size_field", a start past 2 GiB has "size_field" alone, and a read error has "reason".
    if (ig.why == Ignored::Why::kPastMaxDisks || ig.why == Ignored::Why::kNegativeSize) {
        j["disk"] = ig.disk;
    }
    if (ig.why == Ignored::Why::kNegativeSize || ig.why == Ignored::Why::kPast2GiB) {
        j["size_field"] = ig.sizeField;
    }
    if (ig.why == Ignored::Why::kReadError) {
        putText(j, "reason", ig.failure);
    }
    return j;
}

// The disks a written file came from. A file not written gives an empty list even if its result
// names a disk, and a negative otherDisk means there was no second one: disk 0 with otherDisk 2
// gives [0,2], with -1 it gives [0].
Json disksOf(const FileResult& r) {
    Json disks = Json::array();
    if (r.outcome != Outcome::kNotWritten) {
        disks.push_back(r.disk);
        if (r.otherDisk >= 0) {
            disks.push_back(r.otherDisk);
        }
    }
    return disks;
}

// A file of the set: what the run leaves of it, and the step that decided
// it, with the doubtful sectors of the pieces of a joined file.
Json fileJson(const ImageReport& image, const SetFileReport& f) {
    // An empty disk name becomes null rather than an empty string.
    Json j{{"length", f.length},
           {"disk_of_set", f.disk.empty() ? Json() : Json(f.disk)},
           {"outcome", outcomeName(f.result.outcome)},
           {"bytes", f.result.bytes},
           {"disks", disksOf(f.result)},
           {"doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful}};
    Json reads = Json::array();
    std::vector<DoubtfulSector> sectors;
    const PlanRead* decided = nullptr;
    for (std::size_t i = 0; i < f.reads.size(); ++i) {
        // Each entry is a pair of indices, into image.disks and then into that disk's reads.
        // Neither is checked here, so the report must come from this same image with its disks and
        // reads in their original order.
        const auto [disk, index] = f.reads[i];
        const PlanRead& read = image.disks[static_cast<std::size_t>(disk)].reads[static_cast<std::size_t>(index)];
        reads.push_back(Json{{"disk", disk}, {"read", index}});
        // decidedBy counts within f.reads, not within the disk's reads; a negative value matches
        // no step. The deciding step gives its doubtful sectors whatever its state, the others
        // only if they supplied data. Being one if-else, it adds a step's sectors once even when
        // both hold.
        if (static_cast<int>(i) == f.decidedBy) {
            decided = &read;
            sectors.insert(sectors.end(), read.sectors.begin(), read.sectors.end());
        } else if (read.state == PlanRead::State::kSupplied) {
            sectors.insert(sectors.end(), read.sectors.begin(), read.sectors.end());
        }
    }
    j["reads"] = std::move(reads);
    // Taken from j, since the local list has been moved away by now. With decidedBy 1 this is a
    // copy of the second disk and read pair.
    j["decided_by"] = f.decidedBy >= 0 ? j["reads"][static_cast<std::size_t>(f.decidedBy)] : Json();
    // Null both when no step decided and when the deciding step did not stop.
    j["stopped"] = decided != nullptr && decided->stopped ? stopJson(decided->stop) : Json();
    j["doubtful_sectors"] = sectorsJson(sectors);
    return j;
}

Json summaryJson(const ImageReport& image) {
    const Tally t = tally(image.files);
    // "yields" includes the short files, while "set_size" counts every file report of the image,
    // the missing ones too.
    Json j{{"yields", t.complete + t.shortFiles},  {"complete", t.complete},
           {"short", t.shortFiles},                {"set_size", image.files.size()},
           {"short_files", names(t.incomplete)},   {"missing", names(t.missing)},
           {"doubtful", names(t.doubtful)},        {"names_of_image", names(image.namesOfImage)}};
    Json lone;
    // True when the image has exactly one of the two pieces; with both or neither, "lone_piece"
    // stays null. Given that, diskAPiece alone tells which piece is there and which is needed.
    if (image.diskAPiece != image.diskCPiece) {
        lone = Json{{"has", image.diskAPiece ? "Disk A" : "Disk C"},
                    {"needs", image.diskAPiece ? "Disk C" : "Disk A"},
                    {"join", image.lonePieceJoin ? joinPlanJson(*image.lonePieceJoin) : Json()}};
    }
    j["lone_piece"] = std::move(lone);
    return j;
}

Json openErrorJson(const OpenError& e) {
    // Any status besides the two tested is reported as "cannot_open"; the reason text carries the
    // detail.
    const char* kind = e.status == d88::OpenStatus::kTooLarge    ? "too_large"
                       : e.status == d88::OpenStatus::kReadError ? "read_error"
                                                                 : "cannot_open";
    Json j{{"kind", kind}};
    putText(j, "reason", e.reason);
    return j;
}

}  // namespace

Json joinPlanJson(const JoinPlan& plan) {
    Json images = Json::array();
    for (const JoinInput& input : plan.images) {
        images.push_back(joinInputJson(input));
    }
    Json unshowable = Json::array();
    for (const std::string& path : plan.unshowable) {
        unshowable.push_back(pathJson(path));
    }
    // Stays null unless a path was refused, so "copy_refused" can be tested for null.
    Json refused;
    if (!plan.cmdRefusedPath.empty()) {
        refused = pathJson(plan.cmdRefusedPath);
        refused["reason"] = plan.cmdTrouble;
    }
    return Json{{"images", std::move(images)},
                {"target", Json{{"path", plan.target.name},
                                {"passed_over", passedOverJson(plan.target.passedOver)}}},
                {"commands_printed", plan.printable()},
                {"unshowable", std::move(unshowable)},
                {"copy_refused", std::move(refused)}};
}

// An image that could not be opened ends after its path, "standard_input" and "error"; none of the
// later keys exist for it. For an opened image "error" is null and the rest follows, even if
// reading failed later, which is then told in "read_error".
Json imageJson(const ImageReport& image, bool listSectors) {
    Json j = pathJson(image.path);
    j["standard_input"] = image.standardInput;
    if (image.openError) {
        j["error"] = openErrorJson(*image.openError);
        return j;
    }
    j["error"] = Json();
    j["pipe"] = image.fromPipe;
    j["size"] = image.size;
    j["disk_count"] = image.diskCount;
    // The disk count is tested first: with no disk, looksLikeD88 has no say.
    j["verdict"] = image.diskCount == 0 ? "no_disk" : image.looksLikeD88 ? "d88" : "not_d88";
    j["ignored"] = image.ignored ? ignoredJson(*image.ignored) : Json();
    j["scan_end"] = Json{{"why", scanEndName(image.scanEnd)}, {"offset", image.scanEndOffset}};
    Json disks = Json::array();
    for (const DiskReport& disk : image.disks) {
        disks.push_back(diskJson(disk, listSectors));
    }
    j["disks"] = std::move(disks);
    Json files = Json::object();
    for (const SetFileReport& f : image.files) {
        // The whole image is passed along because a file's steps are indices into the image's
        // disks.
        files[f.name] = fileJson(image, f);
    }
    j["files"] = std::move(files);
    j["summary"] = summaryJson(image);
    j["read_error"] = Json();
    if (image.readFailed) {
        putText(j, "read_error", image.readFailure);
    }
    return j;
}

}  // namespace d88info::json
