// The text summary of the images joined: file by file, against each image
// alone, why joining loses files, and the commands when it gains.
#include "platform/shown_text.h"
#include "tools/text_printer.h"
#include "tools/text_words.h"

namespace d88info::text {

namespace {

// Only the first case names every disk of the cause, joined with "or"; the others speak of the
// first disk alone. The list must hold at least one disk, since front() is read before the kind is
// looked at.
std::string causeText(const JoinedFileReport::Cause& cause) {
    using Kind = JoinedFileReport::Cause::Kind;
    const std::string& disk = cause.disks.front();
    switch (cause.kind) {
        case Kind::kNoImageHolds:
            return "no image holds " + joinWith(cause.disks, " or ");
        case Kind::kNotFoundJoined:
            return disk + " is not found in the images joined";
        case Kind::kPieceUnreadable:
            return disk + "'s piece cannot be read";
        case Kind::kNotYielded:
            return disk + " does not yield it";
    }
    return "";
}

// The line's text is built in two steps: what the joined images give and from which image, or the
// reasons the file is missing, and then how that compares with each image alone. A full result
// reads "complete, from a.d88 and b.d88; no image yields it alone".
std::string fileState(const JoinedReport& joined, const JoinedFileReport& f) {
    // The index must be a valid position in joined.paths: a negative one would turn into a huge
    // index, which is why otherFromImage is tested for being at least 0 before it is passed here.
    auto from = [&](int image) {
        return platform::escapedForDisplay(joined.paths[static_cast<std::size_t>(image)]);
    };
    std::string state;
    if (f.result.outcome == Outcome::kNotWritten) {
        std::vector<std::string> why;
        for (const JoinedFileReport::Cause& cause : f.missing) {
            why.push_back(causeText(cause));
        }
        state = "missing: " + joinWith(why, "; ");
    } else {
        state = outcomeText(f.result) + ", from " + from(f.fromImage);
        // The shown names are compared, not the indexes, so one path given twice does not read
        // "a.d88 and a.d88".
        if (f.otherFromImage >= 0 && from(f.otherFromImage) != from(f.fromImage)) {
            state += " and " + from(f.otherFromImage);
        }
    }
    // The comparison is added after a missing file's reasons too, so a loss can read "missing:
    // ...; b.d88 alone yields it complete".
    switch (f.against) {
        case JoinedFileReport::Against::kSame:
            break;
        case JoinedFileReport::Against::kGainNoneAlone:
            return state + "; no image yields it alone";
        case JoinedFileReport::Against::kGainMore:
            return state + "; more than any image alone";
        case JoinedFileReport::Against::kLoss:
            return state + "; " + from(f.bestImage) + " alone yields it " + outcomeText(f.alone);
    }
    return state;
}

// The lost files come first at the margin, then one indented paragraph for each known cause. With
// no causes listed, the heading stands by itself.
void lossLines(std::ostream& out, const JoinedReport& joined) {
    wrap(out, 0, "joined, the images yield less than alone: " + joinWith(joined.losses, " "));
    for (const JoinLoss& loss : joined.lossCauses) {
        const std::string shown =
            platform::escapedForDisplay(joined.paths[static_cast<std::size_t>(loss.image)]);
        switch (loss.kind) {
            case JoinLoss::Kind::kTrailingBytes:
                wrap(out, 2,
                     shown + " ends in " + plural(loss.bytes, "byte", "bytes") +
                         " that are no disk: joined, they are taken for the start of the "
                         "next disk, and every disk after them is misread");
                break;
            case JoinLoss::Kind::kCutShort:
                wrap(out, 2,
                     shown + " is cut short: its last disk's size field reaches " +
                         plural(loss.bytes, "byte", "bytes") +
                         " past its end, so joined, the next image's first disk is taken "
                         "for part of it");
                break;
            case JoinLoss::Kind::kEndsSearch:
                wrap(out, 2,
                     shown +
                         " ends the search for disks (see its report), so the images after "
                         "it are not read");
                break;
        }
    }
    // Tested apart from the listed causes because it belongs to the images together, not to one of
    // them; it can follow any number of cause lines, or none.
    if (joined.tooManyDisks) {
        wrap(out, 2,
             "together the images hold more than " + std::to_string(d88::kMaxDisks) +
                 " disks, and d88cut reads only the first " + std::to_string(d88::kMaxDisks));
    }
}

}  // namespace

void printJoined(std::ostream& out, const JoinedReport& joined) {
    const Tally& t = joined.tally;
    out << '\n';
    // A short file counts as yielded: 5 complete and 1 short give "6 of the ... files of the set,
    // 5 complete, 1 short". With none short, the last part is left out.
    wrap(out, 0,
         "joined summary: the " + std::to_string(joined.paths.size()) +
             " images, joined in the order given into one image, would yield " +
             std::to_string(t.complete + t.shortFiles) + " of the " +
             std::to_string(joined.setSize) + " files of the set, " + std::to_string(t.complete) +
             " complete" +
             (t.shortFiles > 0 ? ", " + std::to_string(t.shortFiles) + " short" : ""));
    for (const JoinedFileReport& f : joined.files) {
        // This line is not wrapped, so a file with long paths or many reasons may run past 79
        // columns but stays on one line.
        out << fileHead(f.name, f.length) << fileState(joined, f) << '\n';
    }
    if (!joined.losses.empty()) {
        lossLines(out, joined);
    }
    // The join plan is read only when there is one. Losses and gains are tested separately, so a
    // loss printed above does not hold back the commands here.
    if (joined.join) {
        wrap(out, 0,
             "joining yields " + joinWith(joined.gains, " ") +
                 ", more than any image alone. To join the images and cut the result:");
        joinCommands(out, *joined.join, 4);
    } else {
        wrap(out, 0,
             "joining yields nothing more than the images do alone: run d88cut on each "
             "image.");
    }
}

}  // namespace d88info::text
