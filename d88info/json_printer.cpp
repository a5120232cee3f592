/*
 * Builds the JSON of the joined images and of the merge advice, and writes the whole document to
 * the stream piece by piece. Each JsonPrinter method has a json function build a value, dumps it
 * and writes the punctuation around it by hand, so no value ever holds the entire document. The
 * flags of the printer record what has been written, and so which brackets, commas and nulls are
 * still owed. The calls have to come as images, then joined, then merge, then finish, with finish
 * once at the end. The first three may be left out: the list is then empty, or the key null.
 */
#include "d88info/json_printer.h"

#include "d88cut_version.h"
#include "d88info/json_words.h"

namespace d88info {

namespace json {

namespace {

// Both kinds of gain share one word, so the document does not tell them apart here. A value
// without a case comes out as "loss".
const char* againstName(JoinedFileReport::Against against) {
    switch (against) {
        case JoinedFileReport::Against::kSame:
            return "same";
        case JoinedFileReport::Against::kGainNoneAlone:
        case JoinedFileReport::Against::kGainMore:
            return "gain";
        case JoinedFileReport::Against::kLoss:
            break;
    }
    return "loss";
}

Json causesOf(const std::vector<JoinedFileReport::Cause>& causes) {
    using Kind = JoinedFileReport::Cause::Kind;
    Json array = Json::array();
    for (const JoinedFileReport::Cause& c : causes) {
        // The last word also takes any kind not tested before it, so a new kind needs its own test
        // here.
        const char* why = c.kind == Kind::kNoImageHolds      ? "no_image_holds"
                          : c.kind == Kind::kNotFoundJoined  ? "not_found_joined"
                          : c.kind == Kind::kPieceUnreadable ? "piece_unreadable"
                                                             : "not_yielded";
        array.push_back({{"why", why}, {"disks", names(c.disks)}});
    }
    return array;
}

Json joinedFileOf(const JoinedFileReport& f) {
    Json from = Json::array();
    if (f.fromImage >= 0) {
        from.push_back(f.fromImage);
    }
    // A file may draw on two images; a negative number stands for none, and the same image is
    // listed once. So 0 and 1 give [0,1], 2 and 2 give [2], and -1 with -1 gives an empty list.
    if (f.otherFromImage >= 0 && f.otherFromImage != f.fromImage) {
        from.push_back(f.otherFromImage);
    }
    // "doubtful" is forced to false for a file that is not written, whatever the flag in its
    // result says.
    return {{"length", f.length},
            {"outcome", outcomeName(f.result.outcome)},
            {"bytes", f.result.bytes},
            {"from_images", from},
            {"doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful},
            {"doubtful_sectors", sectorsOf(f.sectors)},
            {"missing_because", causesOf(f.missing)},
            {"against_alone", againstName(f.against)},
            {"alone",
             {{"image", f.bestImage},
              {"outcome", outcomeName(f.alone.outcome)},
              {"bytes", f.alone.bytes}}}};
}

Json lossesOf(const std::vector<JoinLoss>& losses) {
    Json array = Json::array();
    for (const JoinLoss& loss : losses) {
        const char* why = loss.kind == JoinLoss::Kind::kTrailingBytes ? "trailing_bytes"
                          : loss.kind == JoinLoss::Kind::kCutShort    ? "cut_short"
                                                                      : "ends_search";
        array.push_back({{"image", loss.image}, {"why", why}, {"bytes", loss.bytes}});
    }
    return array;
}

}  // namespace

Json joinedOf(const JoinedReport& joined) {
    const Tally& t = joined.tally;
    Json images = Json::array();
    for (const std::string& path : joined.paths) {
        images.push_back(pathOf(path));
    }
    // Starts as an object so that no files gives {} and not null. The names are the keys, so they
    // have to differ within the set; their order is that of `joined.files`.
    Json files = Json::object();
    for (const JoinedFileReport& f : joined.files) {
        files[f.name] = joinedFileOf(f);
    }
    Json leftOut = Json::array();
    for (const std::string& path : joined.leftOut) {
        leftOut.push_back(pathOf(path));
    }
    // "yields" counts short files as well as complete ones: 20 complete and 2 short give 22.
    // "join" is null when there is no plan for joining.
    Json object = {{"images", images},
                   {"left_out", leftOut},
                   {"yields", t.complete + t.shortFiles},
                   {"complete", t.complete},
                   {"complete_clean", t.completeClean()},
                   {"complete_doubtful", t.completeDoubtful},
                   {"short", t.shortFiles},
                   {"set_size", joined.setSize},
                   {"files", files},
                   {"gains", names(joined.gains)},
                   {"losses", names(joined.losses)},
                   {"loss_causes", lossesOf(joined.lossCauses)},
                   {"too_many_disks", joined.tooManyDisks},
                   {"join", joined.join ? joinPlanOf(*joined.join) : Json()}};
    // "read_error" is put in either way, so a consumer tests it for null and not for presence.
    if (joined.readFailed) {
        putText(object, "read_error", joined.readFailure);
    } else {
        object["read_error"] = nullptr;
    }
    return object;
}

const char* stateName(cutter::FileState state) {
    switch (state) {
        case cutter::FileState::kComplete:
            return "complete";
        case cutter::FileState::kDamaged:
            return "damaged";
        case cutter::FileState::kMissing:
            break;
    }
    return "missing";
}

Json mergeOf(const MergeAdvice& advice) {
    // With no files to report the whole value is null, and a merge plan, if there is one, is not
    // looked at.
    if (advice.files.empty()) {
        return nullptr;
    }
    Json files = Json::array();
    for (const cutter::FileGain& f : advice.files) {
        Json before = Json::array();
        // Keeps the order of `before`, so a file may read ["damaged","missing"] before and
        // "complete" after.
        for (cutter::FileState s : f.before) {
            before.push_back(stateName(s));
        }
        files.push_back({{"name", f.name}, {"before", before}, {"after", stateName(f.after)}});
    }
    return {{"files", files}, {"merge", advice.merge ? joinPlanOf(*advice.merge) : Json()}};
}

}  // namespace json

namespace {

std::string dumped(const json::Json& value) {
    // An indent of -1 puts the value on one line, and non-ASCII text stays as UTF-8. The `replace`
    // handler writes U+FFFD for invalid UTF-8, where the library's default would throw halfway
    // through the document.
    return value.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

}  // namespace

// The document is one object: its head, then "images", each dumped when
// the run reaches it, then "joined". The head is the object as dumped with
// "images" empty, up to the opening of that list.
void JsonPrinter::start() {
    // Every public method calls start() first, so the head goes out exactly once, even in a run
    // that reports no image.
    if (started_) {
        return;
    }
    started_ = true;
    // "images" has to stay the last key: start() cuts the last two characters, so `"images":[]}`
    // goes out as `"images":[`. A key added after it would break the document.
    const json::Json head = {{"format", 1},
                             {"program", "d88info"},
                             {"version", json::textOf(D88CUT_VERSION)},
                             {"sectors_listed", listSectors_},
                             {"images", json::Json::array()}};
    const std::string text = dumped(head);
    out_ << text.substr(0, text.size() - 2);  // without "]}"
}

void JsonPrinter::image(const ImageReport& image) {
    start();
    // The comma goes before each image but the first, since it is not known here whether another
    // will follow.
    out_ << (firstImage_ ? "" : ",") << dumped(json::imageOf(image, listSectors_));
    firstImage_ = false;
}

void JsonPrinter::joined(const JoinedReport& joined) {
    start();
    // The leading bracket closes the list of images, so no image may be written after this.
    out_ << "],\"joined\":" << dumped(json::joinedOf(joined));
    joined_ = true;
}

void JsonPrinter::merge(const MergeAdvice& advice) {
    start();
    // If joined() was not called, the list of images is still open: it is closed here and "joined"
    // written as null.
    out_ << (joined_ ? "" : "],\"joined\":null") << ",\"merge\":" << dumped(json::mergeOf(advice));
    // Set even when only the null was written, so that finish() does not close the list a second
    // time.
    joined_ = true;
    merged_ = true;
}

void JsonPrinter::finish() {
    start();
    // Supplies whatever was skipped. A run with no calls before this ends as
    // `"images":[],"joined":null,"merge":null}`.
    out_ << (joined_ ? "" : "],\"joined\":null") << (merged_ ? "" : ",\"merge\":null") << "}\n";
}

}  // namespace d88info
