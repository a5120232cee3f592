// The text summary of the images joined: file by file, against each image
// alone, why joining loses files, and the commands when it gains.
#include "platform/shown_text.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

// Every cause must name at least one disk, because front() on an empty list is undefined. Only
// kNoImageHolds tells all of its disks, as alternatives; the other kinds speak of the first.
std::string causeText(const Wording& w, const JoinedFileReport::Cause& cause) {
    using Kind = JoinedFileReport::Cause::Kind;
    const std::string& disk = cause.disks.front();
    switch (cause.kind) {
        case Kind::kNoImageHolds:
            return w(Text::kNoImageHolds, {joined(cause.disks, w(Text::kOr))});
        case Kind::kNotFoundJoined:
            return w(Text::kNotFoundJoined, {disk});
        case Kind::kPieceUnreadable:
            return w(Text::kPieceUnreadable, {disk});
        case Kind::kNotYielded:
            break;
    }
    return w(Text::kNotYielded, {disk});
}

// `image` must be a valid index into `paths`. A negative one, which some fields use for "none",
// would turn into a huge index here, so callers test for it first.
std::string shownImage(const JoinedReport& joined, int image) {
    return platform::escapedForDisplay(joined.paths[static_cast<std::size_t>(image)]);
}

// What the images joined give of the file, and where from.
std::string resultText(const Wording& w, const JoinedReport& joined, const JoinedFileReport& f) {
    // A file that was not written has no source to name, so this returns before `fromImage` is
    // used as an index.
    if (f.result.outcome == Outcome::kNotWritten) {
        std::vector<std::string> causes;
        for (const JoinedFileReport::Cause& cause : f.missing) {
            causes.push_back(causeText(w, cause));
        }
        // The namespace is spelled out because the parameter `joined` hides the function of that
        // name.
        return w(Text::kMissing, {text::joined(causes, w(Text::kCauseSeparator))});
    }
    std::string from = shownImage(joined, f.fromImage);
    // Negative when there is no second image. The shown names are compared, not the indexes, so
    // two images that would read the same are named once.
    if (f.otherFromImage >= 0) {
        const std::string other = shownImage(joined, f.otherFromImage);
        if (other != from) {
            from = w(Text::kFromTwo, {from, other});
        }
    }
    return w(Text::kFrom, {outcomeText(w, f.result), from});
}

std::string fileState(const Wording& w, const JoinedReport& joined, const JoinedFileReport& f) {
    const std::string result = resultText(w, joined, f);
    // Adds how the joined result compares with the best of the images alone. kSame adds nothing; a
    // loss also names the best image and what it yields by itself.
    switch (f.against) {
        case JoinedFileReport::Against::kSame:
            break;
        case JoinedFileReport::Against::kGainNoneAlone:
            return result + w(Text::kNoneAlone);
        case JoinedFileReport::Against::kGainMore:
            return result + w(Text::kMoreThanAlone);
        case JoinedFileReport::Against::kLoss:
            return result + w(Text::kAloneYields,
                              {shownImage(joined, f.bestImage), outcomeText(w, f.alone)});
    }
    return result;
}

std::string lossCause(const Wording& w, const JoinedReport& joined, const JoinLoss& loss) {
    const std::string image = shownImage(joined, loss.image);
    // Used by the first two kinds; an image that ends the search is told by its name alone.
    const std::string bytes = w.counted(loss.bytes, Text::kByteOne, Text::kByteMany);
    switch (loss.kind) {
        case JoinLoss::Kind::kTrailingBytes:
            return w(Text::kTrailingBytes, {image, bytes});
        case JoinLoss::Kind::kCutShort:
            return w(Text::kCutShortJoined, {image, bytes});
        case JoinLoss::Kind::kEndsSearch:
            break;
    }
    return w(Text::kEndsSearch, {image});
}

// First all the lost files in one paragraph, then each cause indented beneath it. On the page
// every cause is followed by its advice, two columns deeper.
void lossLines(std::ostream& out, const Wording& w, const JoinedReport& joined) {
    wrap(out, w, 0, w(Text::kLosses, {text::joined(joined.losses, " ")}));
    for (const JoinLoss& loss : joined.lossCauses) {
        wrap(out, w, 2, lossCause(w, joined, loss));
        if (w.forPage()) {
            wrap(out, w, 4, w(Text::kMoveLastPage, {shownImage(joined, loss.image)}));
        }
    }
    // This cause belongs to the join as a whole and to no single image, so it stands after the
    // loop.
    if (joined.tooManyDisks) {
        wrap(out, w, 2, w(Text::kTooManyDisks, {std::to_string(d88::kMaxDisks)}));
    }
}

}  // namespace

void printJoined(std::ostream& out, const Wording& w, const JoinedReport& joined) {
    out << '\n';
    // Worked out ahead of the branch because both forms of the opening sentence quote the yield
    // and the number of images joined.
    const std::string yields = yieldText(w, joined.tally, joined.setSize);
    const std::string count = std::to_string(joined.paths.size());
    if (joined.leftOut.empty()) {
        wrap(out, w, 0, w(Text::kJoinedHead, {count, yields}));
    } else {
        std::vector<std::string> names;
        for (const std::string& path : joined.leftOut) {
            names.push_back(platform::escapedForDisplay(path));
        }
        // Picks the singular or plural sentence by the number of images left out, not by the
        // number joined.
        const bool one = names.size() == 1;
        wrap(out, w, 0,
             w(one ? Text::kJoinedLeftOutOne : Text::kJoinedLeftOutMany,
               {text::joined(names, w(Text::kPassedOverLast)), count, yields}));
    }
    for (const JoinedFileReport& f : joined.files) {
        // Kept in a variable because troublesText needs the very head that starts this line, to
        // set any further lines under the state.
        const std::string head = fileHead(w, f.name, "", f.length);
        out << head << fileState(w, joined, f) << troublesText(w, f.sectors, head) << '\n';
    }
    // Losses and gains are tested separately, so a report can tell of both.
    if (!joined.losses.empty()) {
        lossLines(out, w, joined);
    }
    // The page's case has to come first: it lists the gains and gives no commands. Without a page
    // the same gains are followed by the commands, and `join` is dereferenced only where it is
    // known to be set.
    if (joined.join && w.forPage()) {
        wrap(out, w, 0, w(Text::kGainsPage, {text::joined(joined.gains, " ")}));
    } else if (joined.join) {
        wrap(out, w, 0, w(Text::kGains, {text::joined(joined.gains, " ")}));
        joinCommands(out, w, *joined.join, 4);
    } else {
        wrap(out, w, 0, w(w.forPage() ? Text::kNothingMorePage : Text::kNothingMore));
    }
}

void printMerge(std::ostream& out, const Wording& w, const MergeAdvice& advice) {
    // Returning here also guards the dereference of `merge` below.
    if (!advice.merge || w.forPage()) {
        return;
    }
    wrap(out, w, 0, w(Text::kMergeGains, {text::joined(advice.names(), " ")}));
    joinCommands(out, w, *advice.merge, 4);
}

}  // namespace d88info::text
