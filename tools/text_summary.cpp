// The summaries of the text report: of each image, and of the images
// joined, with the commands that join images.

#include "cutter/plan_tables.h"
#include "platform/command_words.h"
#include "platform/shown_text.h"
#include "tools/text_printer.h"
#include "tools/text_words.h"

namespace d88info::text {

namespace {

// Takes the place of the commands when the plan is not printable. The count of names decides
// between "this name" and "these names", and between "it" and "them" at the end.
void unprintableCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent) {
    const bool one = plan.unshowable.size() == 1;
    wrap(out, indent,
         std::string("no command to join them is printed: ") +
             (one ? "this name holds" : "these names hold") +
             " control characters or bytes that are not UTF-8 (shown escaped), which a "
             "command on the screen would not show as they are:");
    // One name a line, never broken: the user is to find it by it.
    for (const std::string& path : plan.unshowable) {
        out << std::string(indent, ' ') << "  " << quotedName(path) << '\n';
    }
    wrap(out, indent, std::string("Rename ") + (one ? "it" : "them") + " and run d88info again.");
}

// A pipe's bytes are saved to a file first, and a line says so.
void standInLine(std::ostream& out, const JoinInput& input) {
    // The text shows both names: the pipe as the user gave it, and the file name that the commands
    // use in its stead.
    std::string text = platform::escapedForDisplay(input.piped) +
                       " is a pipe: save what it gives to a file first, here " + input.path;
    if (!input.passedOver.empty()) {
        text += " (" + passedOverText(input.passedOver) + ")";
    }
    // The indent is fixed at 4, the value both callers of joinCommands pass, so a caller with
    // another indent would see this line out of step with the commands.
    wrap(out, 4, text + ".");
}

// Called only when the image holds exactly one of the two pieces, so diskAPiece alone tells which
// one it has: if it is not Disk A's, it is Disk C's.
void lonePiece(std::ostream& out, const ImageReport& image) {
    const std::string have = image.diskAPiece ? "Disk A" : "Disk C";
    const std::string text = cutter::joinedFileName() +
                             " needs Disk A and Disk C in one image; this image holds only " +
                             have + "'s piece of it";
    // Without a join plan of its own the image has no commands here; the reader is sent to the
    // joined summary, and the plan is not touched.
    if (!image.lonePieceJoin) {
        wrap(out, 2, text + ": see the images joined, below");
        return;
    }
    // The last image of the plan is taken as the one that brings the missing piece, so the plan's
    // list must not be empty and must keep that image at its end.
    const JoinInput& other = image.lonePieceJoin->images.back();
    wrap(out, 2,
         text + ". Join it with an image of " + other.disk + " (here " + other.path +
             ") and cut the result:");
    joinCommands(out, *image.lonePieceJoin, 4);
}

}  // namespace

// The commands that join the images, where they can be printed so that
// what shows on the screen is what runs.
void joinCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent) {
    // Pipes come first, since the commands name the files they are saved to. They are listed even
    // when the commands then turn out not to be printable.
    for (const JoinInput& input : plan.images) {
        if (input.standIn == JoinInput::StandIn::kSavedPipe) {
            standInLine(out, input);
        }
    }
    if (!plan.printable()) {
        unprintableCommands(out, plan, indent);
        return;
    }
    const ChosenName& target = plan.target;
    if (!target.passedOver.empty()) {
        wrap(out, indent,
             passedOverText(target.passedOver) + ", so the joined image is named " + target.name +
                 ":");
    }
    const std::string pad(indent, ' ');
    // Both commands are built in one pass, so they join the images in the same order. For a.d88
    // and b.d88 the first lists them with a space between, the second as a.d88+b.d88, each name
    // quoted by its own shell's rules. The /b matters: without it, copy joins files as text and
    // stops at a 0x1A byte.
    std::string sh = "cat";
    std::string cmd = "copy /b ";
    for (std::size_t i = 0; i < plan.images.size(); ++i) {
        sh += ' ' + platform::shellWord(plan.images[i].path);
        cmd += (i > 0 ? "+" : "") + platform::cmdWord(plan.images[i].path);
    }
    out << pad << sh << " > " << platform::shellWord(target.name) << '\n';
    // A path that cmd cannot take drops only the Windows line, with the reason in its place; the
    // cat line above is printed either way.
    if (plan.cmdRefusedPath.empty()) {
        out << pad << cmd << ' ' << platform::cmdWord(target.name) << "    (Windows)\n";
    } else {
        wrap(out, indent,
             "(no copy /b command for Windows: " + quotedName(plan.cmdRefusedPath) + ' ' +
                 plan.cmdTrouble + ")");
    }
    out << pad << "d88cut " << platform::shellWord(target.name) << '\n';
}

// The total is the number of files in the report, and short files count as yielded. Doubtful files
// get a list of their own but no number in the first line.
void imageSummary(std::ostream& out, const ImageReport& image, const std::string& shownPath) {
    const Tally t = tally(image.files);
    out << "\nsummary: the image yields " << t.complete + t.shortFiles << " of the "
        << image.files.size() << " files of the set, " << t.complete << " complete";
    if (t.shortFiles > 0) {
        out << ", " << t.shortFiles << " short";
    }
    out << '\n';
    nameList(out, "short", t.incomplete);
    nameList(out, "missing", t.missing);
    nameList(out, "doubtful", t.doubtful);
    if (!image.namesOfImage.empty()) {
        wrap(out, 2,
             "d88cut would not write " + joinWith(image.namesOfImage, " ") +
                 ": it is the image being read (" + shownPath +
                 "); it says so and ends with status 1. Rename the image, or run d88cut "
                 "in another directory.");
    }
    // True when exactly one piece is there. An image with both needs no join for this file, and
    // one with neither has nothing to offer it.
    if (image.diskAPiece != image.diskCPiece) {
        lonePiece(out, image);
    }
}

void printImage(std::ostream& out, const ImageReport& image) {
    // An image that could not be opened prints nothing here, not even a head. For the others the
    // path is escaped once and that text is passed to every part.
    if (image.openError) {
        return;
    }
    const std::string shown = platform::escapedForDisplay(image.path);
    imageHead(out, image, shown);
    for (const DiskReport& disk : image.disks) {
        diskText(out, disk, shown);
    }
    imageSummary(out, image, shown);
}

}  // namespace d88info::text
