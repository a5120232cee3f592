#include "d88info/json_printer.h"

#include "d88cut_version.h"
#include "d88info/json_words.h"

namespace d88info {

namespace json {

namespace {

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

void writeCauses(JsonWriter& w, const std::vector<JoinedFileReport::Cause>& causes) {
    using Kind = JoinedFileReport::Cause::Kind;
    w.array();
    for (const JoinedFileReport::Cause& c : causes) {
        const char* why = c.kind == Kind::kNoImageHolds      ? "no_image_holds"
                          : c.kind == Kind::kNotFoundJoined  ? "not_found_joined"
                          : c.kind == Kind::kPieceUnreadable ? "piece_unreadable"
                                                             : "not_yielded";
        w.object().field("why", why).names("disks", c.disks).end();
    }
    w.end();
}

void writeJoinedFile(JsonWriter& w, const JoinedFileReport& f) {
    w.object()
        .field("length", f.length)
        .field("outcome", outcomeName(f.result.outcome))
        .field("bytes", f.result.bytes)
        .key("from_images")
        .array();
    if (f.fromImage >= 0) {
        w.number(f.fromImage);
    }
    if (f.otherFromImage >= 0 && f.otherFromImage != f.fromImage) {
        w.number(f.otherFromImage);
    }
    w.end()
        .field("doubtful", f.result.outcome != Outcome::kNotWritten && f.result.doubtful)
        .key("missing_because");
    writeCauses(w, f.missing);
    w.field("against_alone", againstName(f.against))
        .key("alone")
        .object()
        .field("image", f.bestImage)
        .field("outcome", outcomeName(f.alone.outcome))
        .field("bytes", f.alone.bytes)
        .end()
        .end();
}

void writeLosses(JsonWriter& w, const std::vector<JoinLoss>& losses) {
    w.key("loss_causes").array();
    for (const JoinLoss& loss : losses) {
        const char* why = loss.kind == JoinLoss::Kind::kTrailingBytes ? "trailing_bytes"
                          : loss.kind == JoinLoss::Kind::kCutShort    ? "cut_short"
                                                                      : "ends_search";
        w.object()
            .field("image", loss.image)
            .field("why", why)
            .field("bytes", static_cast<long long>(loss.bytes))
            .end();
    }
    w.end();
}

}  // namespace

void writeJoined(JsonWriter& w, const JoinedReport& joined) {
    const Tally& t = joined.tally;
    w.object().key("images").array();
    for (const std::string& path : joined.paths) {
        writePath(w, path);
    }
    w.end()
        .field("yields", t.complete + t.shortFiles)
        .field("complete", t.complete)
        .field("short", t.shortFiles)
        .field("set_size", joined.setSize)
        .key("files")
        .object();
    for (const JoinedFileReport& f : joined.files) {
        w.key(f.name.c_str());
        writeJoinedFile(w, f);
    }
    w.end().names("gains", joined.gains).names("losses", joined.losses);
    writeLosses(w, joined.lossCauses);
    w.field("too_many_disks", joined.tooManyDisks).key("join");
    joined.join ? writeJoinPlan(w, *joined.join) : static_cast<void>(w.null());
    joined.readFailed ? w.textField("read_error", joined.readFailure) : w.key("read_error").null();
    w.end();
}

}  // namespace json

// The document is one object whose "images" and "joined" are written as
// the run reaches them.
void JsonPrinter::start() {
    if (started_) {
        return;
    }
    started_ = true;
    json::JsonWriter w(buffer_);
    buffer_.clear();
    w.object()
        .field("format", 1)
        .field("program", "d88info")
        .key("version")
        .text(D88CUT_VERSION)
        .field("sectors_listed", listSectors_);
    buffer_ += ",\"images\":[";
    out_ << buffer_;
}

void JsonPrinter::image(const ImageReport& image) {
    start();
    buffer_.clear();
    if (images_++ > 0) {
        buffer_ += ',';
    }
    json::JsonWriter w(buffer_);
    json::writeImage(w, image, listSectors_);
    out_ << buffer_;
}

void JsonPrinter::joined(const JoinedReport& joined) {
    start();
    buffer_ = "],\"joined\":";
    json::JsonWriter w(buffer_);
    json::writeJoined(w, joined);
    out_ << buffer_;
    joined_ = true;
}

void JsonPrinter::finish() {
    start();
    out_ << (joined_ ? "" : "],\"joined\":null") << "}\n";
}

}  // namespace d88info
