// The text summary of the images joined: file by file, against each image
// alone, why joining loses files, and the commands when it gains.
#include "platform/shown_text.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

void appendCause(std::string& text, const JoinedFileReport::Cause& cause) {
    using Kind = JoinedFileReport::Cause::Kind;
    const std::string& disk = cause.disks.front();
    switch (cause.kind) {
        case Kind::kNoImageHolds:
            text += "no image holds ";
            appendJoined(text, cause.disks, " or ");
            return;
        case Kind::kNotFoundJoined:
            text += disk;
            text += " is not found in the images joined";
            return;
        case Kind::kPieceUnreadable:
            text += disk;
            text += "'s piece cannot be read";
            return;
        case Kind::kNotYielded:
            text += disk;
            text += " does not yield it";
            return;
    }
}

std::string shownImage(const JoinedReport& joined, int image) {
    return platform::escapedForDisplay(joined.paths[static_cast<std::size_t>(image)]);
}

// What the images joined give of the file, and where from.
void appendResult(std::string& text, const JoinedReport& joined, const JoinedFileReport& f) {
    if (f.result.outcome == Outcome::kNotWritten) {
        text += "missing: ";
        const std::size_t start = text.size();
        for (const JoinedFileReport::Cause& cause : f.missing) {
            if (text.size() != start) {
                text += "; ";
            }
            appendCause(text, cause);
        }
        return;
    }
    appendOutcome(text, f.result);
    text += ", from ";
    const std::string from = shownImage(joined, f.fromImage);
    text += from;
    if (f.otherFromImage >= 0) {
        const std::string other = shownImage(joined, f.otherFromImage);
        if (other != from) {
            text += " and ";
            text += other;
        }
    }
}

void appendFileState(std::string& text, const JoinedReport& joined, const JoinedFileReport& f) {
    appendResult(text, joined, f);
    switch (f.against) {
        case JoinedFileReport::Against::kSame:
            break;
        case JoinedFileReport::Against::kGainNoneAlone:
            text += "; no image yields it alone";
            break;
        case JoinedFileReport::Against::kGainMore:
            text += "; more than any image alone";
            break;
        case JoinedFileReport::Against::kLoss:
            text += "; ";
            text += shownImage(joined, f.bestImage);
            text += " alone yields it ";
            appendOutcome(text, f.alone);
            break;
    }
}

void lossCauseLine(std::ostream& out, const JoinedReport& joined, const JoinLoss& loss,
                   std::string& line) {
    line = shownImage(joined, loss.image);
    switch (loss.kind) {
        case JoinLoss::Kind::kTrailingBytes:
            line += " ends in ";
            appendPlural(line, loss.bytes, "byte", "bytes");
            line +=
                " that are no disk: joined, they are taken for the start of the next disk, and "
                "every disk after them is misread";
            break;
        case JoinLoss::Kind::kCutShort:
            line += " is cut short: its last disk's size field reaches ";
            appendPlural(line, loss.bytes, "byte", "bytes");
            line += " past its end, so joined, the next image's first disk is taken for part of it";
            break;
        case JoinLoss::Kind::kEndsSearch:
            line +=
                " ends the search for disks (see its report), so the images after it are not "
                "read";
            break;
    }
    wrap(out, 2, line);
}

void lossLines(std::ostream& out, const JoinedReport& joined, std::string& line) {
    line = "joined, the images yield less than alone: ";
    appendJoined(line, joined.losses, " ");
    wrap(out, 0, line);
    for (const JoinLoss& loss : joined.lossCauses) {
        lossCauseLine(out, joined, loss, line);
    }
    if (joined.tooManyDisks) {
        line = "together the images hold more than ";
        appendNumber(line, d88::kMaxDisks);
        line += " disks, and d88cut reads only the first ";
        appendNumber(line, d88::kMaxDisks);
        wrap(out, 2, line);
    }
}

void joinedHead(std::ostream& out, const JoinedReport& joined, std::string& line) {
    const Tally& t = joined.tally;
    line = "joined summary: the ";
    appendNumber(line, static_cast<long long>(joined.paths.size()));
    line += " images, joined in the order given into one image, would yield ";
    appendYield(line, t, joined.setSize);
    out << '\n';
    wrap(out, 0, line);
}

}  // namespace

void printJoined(std::ostream& out, const JoinedReport& joined) {
    std::string line;
    line.reserve(256);
    joinedHead(out, joined, line);
    for (const JoinedFileReport& f : joined.files) {
        line.clear();
        appendFileHead(line, f.name, "", f.length);
        appendFileState(line, joined, f);
        line += '\n';
        out << line;
    }
    if (!joined.losses.empty()) {
        lossLines(out, joined, line);
    }
    if (joined.join) {
        line = "joining yields ";
        appendJoined(line, joined.gains, " ");
        line += ", more than any image alone. To join the images and cut the result:";
        wrap(out, 0, line);
        joinCommands(out, *joined.join, 4);
    } else {
        wrap(out, 0,
             "joining yields nothing more than the images do alone: run d88cut on each "
             "image.");
    }
}

}  // namespace d88info::text
