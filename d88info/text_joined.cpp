// The text summary of the images joined: file by file, against each image
// alone, why joining loses files, and the commands when it gains.
#include "d88info/text_printer.h"
#include "d88info/text_words.h"
#include "platform/shown_text.h"

namespace d88info::text {

namespace {

std::string causeText(const JoinedFileReport::Cause& cause) {
    using Kind = JoinedFileReport::Cause::Kind;
    const std::string& disk = cause.disks.front();
    switch (cause.kind) {
        case Kind::kNoImageHolds:
            return "no image holds " + joined(cause.disks, " or ");
        case Kind::kNotFoundJoined:
            return disk + " is not found in the images joined";
        case Kind::kPieceUnreadable:
            return disk + "'s piece cannot be read";
        case Kind::kNotYielded:
            break;
    }
    return disk + " does not yield it";
}

std::string shownImage(const JoinedReport& joined, int image) {
    return platform::escapedForDisplay(joined.paths[static_cast<std::size_t>(image)]);
}

// What the images joined give of the file, and where from.
std::string resultText(const JoinedReport& joined, const JoinedFileReport& f) {
    if (f.result.outcome == Outcome::kNotWritten) {
        std::vector<std::string> causes;
        for (const JoinedFileReport::Cause& cause : f.missing) {
            causes.push_back(causeText(cause));
        }
        return "missing: " + text::joined(causes, "; ");
    }
    const std::string from = shownImage(joined, f.fromImage);
    std::string text = outcomeText(f.result) + ", from " + from;
    if (f.otherFromImage >= 0) {
        const std::string other = shownImage(joined, f.otherFromImage);
        if (other != from) {
            text += " and " + other;
        }
    }
    return text;
}

std::string fileState(const JoinedReport& joined, const JoinedFileReport& f) {
    const std::string result = resultText(joined, f);
    switch (f.against) {
        case JoinedFileReport::Against::kSame:
            break;
        case JoinedFileReport::Against::kGainNoneAlone:
            return result + "; no image yields it alone";
        case JoinedFileReport::Against::kGainMore:
            return result + "; more than any image alone";
        case JoinedFileReport::Against::kLoss:
            return result + "; " + shownImage(joined, f.bestImage) + " alone yields it " +
                   outcomeText(f.alone);
    }
    return result;
}

std::string lossCause(const JoinedReport& joined, const JoinLoss& loss) {
    const std::string image = shownImage(joined, loss.image);
    switch (loss.kind) {
        case JoinLoss::Kind::kTrailingBytes:
            return image + " ends in " + plural(loss.bytes, "byte", "bytes") +
                   " that are no disk: joined, they are taken for the start of the next disk, "
                   "and every disk after them is misread";
        case JoinLoss::Kind::kCutShort:
            return image + " is cut short: its last disk's size field reaches " +
                   plural(loss.bytes, "byte", "bytes") +
                   " past its end, so joined, the next image's first disk is taken for part of "
                   "it";
        case JoinLoss::Kind::kEndsSearch:
            break;
    }
    return image +
           " ends the search for disks (see its report), so the images after it are not read";
}

void lossLines(std::ostream& out, const JoinedReport& joined) {
    wrap(out, 0, "joined, the images yield less than alone: " + text::joined(joined.losses, " "));
    for (const JoinLoss& loss : joined.lossCauses) {
        wrap(out, 2, lossCause(joined, loss));
    }
    if (joined.tooManyDisks) {
        const std::string most = std::to_string(d88::kMaxDisks);
        wrap(out, 2,
             "together the images hold more than " + most +
                 " disks, and d88cut reads only the first " + most);
    }
}

}  // namespace

void printJoined(std::ostream& out, const JoinedReport& joined) {
    out << '\n';
    wrap(out, 0,
         "joined summary: the " + std::to_string(joined.paths.size()) +
             " images, joined in the order given into one image, would yield " +
             yieldText(joined.tally, joined.setSize));
    for (const JoinedFileReport& f : joined.files) {
        out << fileHead(f.name, "", f.length) << fileState(joined, f) << '\n';
    }
    if (!joined.losses.empty()) {
        lossLines(out, joined);
    }
    if (joined.join) {
        wrap(out, 0,
             "joining yields " + text::joined(joined.gains, " ") +
                 ", more than any image alone. To join the images and cut the result:");
        joinCommands(out, *joined.join, 4);
    } else {
        wrap(out, 0,
             "joining yields nothing more than the images do alone: run d88cut on each "
             "image.");
    }
}

}  // namespace d88info::text
