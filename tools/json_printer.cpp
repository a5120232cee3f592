/*
 * Streams the d88info JSON document in pieces: the head, the images array, the "joined" value and
 * the closing brace. The punctuation between the pieces is written by hand, so the calls must come
 * in order: image() for each image, then joined() at most once, then finish() once. Each of them
 * calls start(), which opens the document on the first call alone, so a run without images still
 * yields a whole document. joined_ tells finish() whether the images array is closed already.
 */
#include "tools/json_printer.h"

#include "d88cut_version.h"
#include "tools/json_words.h"

namespace d88info {

namespace json {

namespace {

// Both gain kinds share one word. A loss leaves the switch, so the return after it also serves a
// value outside the enumerators.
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

Json causesJson(const std::vector<JoinedFileReport::Cause>& causes) {
    using Kind = JoinedFileReport::Cause::Kind;
    Json list = Json::array();
    for (const JoinedFileReport::Cause& c : causes) {
        // Any kind not tested here comes out as "not_yielded", so a new kind needs its own test.
        const char* why = c.kind == Kind::kNoImageHolds      ? "no_image_holds"
                          : c.kind == Kind::kNotFoundJoined  ? "not_found_joined"
                          : c.kind == Kind::kPieceUnreadable ? "piece_unreadable"
                                                             : "not_yielded";
        list.push_back(Json{{"why", why}, {"disks", c.disks}});
    }
    return list;
}

Json joinedFileJson(const JoinedFileReport& f) {
    Json from = Json::array();
    if (f.fromImage >= 0) {
        from.push_back(f.fromImage);
    }
    // A negative index stands for no image, and an image that gave both pieces is listed once: 1
    // and 1 give [1], 0 and 2 give [0,2].
    if (f.otherFromImage >= 0 && f.otherFromImage != f.fromImage) {
        from.push_back(f.otherFromImage);
    }
    // "doubtful" is forced to false for a file that was not written, whatever its result's flag
    // holds.
    return Json{{"length", f.length},
                {"outcome", outcomeName(f.result.outcome)},
                {"bytes", f.result.bytes},
                {"from_images", std::move(from)},
                {"doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful},
                {"missing_because", causesJson(f.missing)},
                {"against_alone", againstName(f.against)},
                {"alone", Json{{"image", f.bestImage},
                               {"outcome", outcomeName(f.alone.outcome)},
                               {"bytes", f.alone.bytes}}}};
}

Json lossJson(const JoinLoss& loss) {
    const char* why = loss.kind == JoinLoss::Kind::kTrailingBytes ? "trailing_bytes"
                      : loss.kind == JoinLoss::Kind::kCutShort    ? "cut_short"
                                                                  : "ends_search";
    return Json{{"image", loss.image}, {"why", why}, {"bytes", loss.bytes}};
}

}  // namespace

Json joinedJson(const JoinedReport& joined) {
    Json images = Json::array();
    for (const std::string& path : joined.paths) {
        Json image = Json::object();
        putText(image, "path", path);
        images.push_back(std::move(image));
    }
    const Tally& t = joined.tally;
    // A short file counts as yielded: 5 complete and 2 short give "yields" 7.
    Json j{{"images", std::move(images)}, {"yields", t.complete + t.shortFiles},
           {"complete", t.complete},      {"short", t.shortFiles},
           {"set_size", joined.setSize}};
    Json files = Json::object();
    for (const JoinedFileReport& f : joined.files) {
        // Keyed by name: a second report of the same name would replace the first one's value.
        files[f.name] = joinedFileJson(f);
    }
    j["files"] = std::move(files);
    j["gains"] = joined.gains;
    j["losses"] = joined.losses;
    Json losses = Json::array();
    for (const JoinLoss& loss : joined.lossCauses) {
        losses.push_back(lossJson(loss));
    }
    j["loss_causes"] = std::move(losses);
    j["too_many_disks"] = joined.tooManyDisks;
    j["join"] = joined.join ? joinPlanJson(*joined.join) : Json();
    // Set to null first, so the key is there without a failure too; putText() then overwrites it
    // in place and may add "read_error_hex".
    j["read_error"] = Json();
    if (joined.readFailed) {
        putText(j, "read_error", joined.readFailure);
    }
    return j;
}

}  // namespace json

void JsonPrinter::start() {
    if (started_) {
        return;
    }
    started_ = true;
    // The document is written as it grows: its keys by hand, every value
    // by the library.
    const json::Json head{{"format", 1},
                          {"program", "d88info"},
                          {"version", D88CUT_VERSION},
                          {"sectors_listed", listSectors_}};
    // The dumped head ends in '}', which is cut off so that "images" can follow inside the same
    // object.
    const std::string text = json::dump(head);
    out_ << text.substr(0, text.size() - 1) << ",\"images\":[";
}

void JsonPrinter::image(const ImageReport& image) {
    start();
    // The count is raised after the test, so the first image gets no comma before it.
    out_ << (images_++ > 0 ? "," : "") << json::dump(json::imageJson(image, listSectors_));
}

void JsonPrinter::joined(const JoinedReport& joined) {
    start();
    // The leading bracket closes the images array, so no image() may follow.
    out_ << "],\"joined\":" << json::dump(json::joinedJson(joined));
    joined_ = true;
}

void JsonPrinter::finish() {
    start();
    // Without joined() the array is still open: it is closed here and "joined" becomes null.
    out_ << (joined_ ? "" : "],\"joined\":null") << "}\n";
}

}  // namespace d88info
