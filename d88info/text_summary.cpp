// The summaries of the text report: of each image, and of the images
// joined, with the commands that join images.

#include "cutter/disk_plans.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"
#include "platform/command_words.h"
#include "platform/shown_text.h"

namespace d88info::text {

namespace {

void unprintableCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent) {
    const bool one = plan.unshowable.size() == 1;
    wrap(out, indent,
         std::string("no command to join them is printed: ") +
             (one ? "this name holds" : "these names hold") +
             " control characters or bytes that are not UTF-8 (shown escaped), which a "
             "command on the screen would not show as they are:");
    // One name a line, never broken: the user is to find it by it.
    const std::string pad(indent + 2, ' ');
    for (const std::string& path : plan.unshowable) {
        out << pad << quotedName(path) << '\n';
    }
    wrap(out, indent, std::string("Rename ") + (one ? "it" : "them") + " and run d88info again.");
}

// A pipe's bytes are saved to a file first, and a line says so.
void standInLine(std::ostream& out, const JoinInput& input) {
    std::string text = platform::escapedForDisplay(input.piped) +
                       " is a pipe: save what it gives to a file first, here " + input.path;
    if (!input.passedOver.empty()) {
        text += " (" + passedOverText(input.passedOver) + ')';
    }
    wrap(out, 4, text + '.');
}

void lonePiece(std::ostream& out, const ImageReport& image) {
    const std::string needs = cutter::joinedFileName() +
                              " needs Disk A and Disk C in one image; this image holds only " +
                              (image.diskAPiece ? "Disk A" : "Disk C") + "'s piece of it";
    if (!image.lonePieceJoin) {
        wrap(out, 2, needs + ": see the images joined, below");
        return;
    }
    const JoinInput& other = image.lonePieceJoin->images.back();
    wrap(out, 2,
         needs + ". Join it with an image of " + other.disk + " (here " + other.path +
             ") and cut the result:");
    joinCommands(out, *image.lonePieceJoin, 4);
}

// Where the reader gave up on each disk whose headers run on.
void runOnLines(std::ostream& out, const ImageReport& image) {
    for (const DiskReport& disk : image.disks) {
        for (const PlanRead& read : disk.reads) {
            if (read.stopped && read.stop.status == d88::ReadStatus::kHeadersRunOn) {
                wrap(out, 2,
                     "disk " + std::to_string(disk.index) +
                         " is not read to the end: its sector headers run on further than any "
                         "real disk's, so d88cut stops reading it at " +
                         sectorId(read.stop.at.id) + " on track " +
                         std::to_string(read.stop.at.track) + '.');
                break;
            }
        }
    }
}

}  // namespace

// The commands that join the images, where they can be printed so that
// what shows on the screen is what runs: "cat a.d88 b.d88 > set.d88" and
// "copy /b a.d88+b.d88 set.d88", then d88cut on the joined image.
void joinCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent) {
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
                 ':');
    }
    std::string sh = "cat";
    std::string cmd = "copy /b ";
    for (std::size_t i = 0; i < plan.images.size(); ++i) {
        sh += ' ' + platform::shellWord(plan.images[i].path);
        cmd += (i > 0 ? "+" : "") + platform::cmdWord(plan.images[i].path);
    }
    const std::string pad(indent, ' ');
    const std::string targetWord = platform::shellWord(target.name);
    out << pad << sh << " > " << targetWord << '\n';
    if (plan.cmdRefusedPath.empty()) {
        out << pad << cmd << ' ' << platform::cmdWord(target.name) << "    (Windows)\n";
    } else {
        wrap(out, indent,
             "(no copy /b command for Windows: " + quotedName(plan.cmdRefusedPath) + ' ' +
                 plan.cmdTrouble + ")");
    }
    out << pad << "d88cut " << targetWord << '\n';
}

void imageSummary(std::ostream& out, const ImageReport& image, const std::string& shownPath) {
    const Tally t = tally(image.files);
    out << "\nsummary: the image yields "
        << yieldText(t, static_cast<long long>(image.files.size())) << '\n'
        << nameList("short", t.incomplete) << nameList("missing", t.missing)
        << nameList("doubtful", t.doubtful);
    runOnLines(out, image);
    if (!image.namesOfImage.empty()) {
        wrap(out, 2,
             "d88cut would not write " + joined(image.namesOfImage, " ") +
                 ": it is the image being read (" + shownPath +
                 "); it says so and ends with status 1. Rename the image, or run d88cut in "
                 "another directory.");
    }
    if (image.diskAPiece != image.diskCPiece) {
        lonePiece(out, image);
    }
}

void printImage(std::ostream& out, const ImageReport& image) {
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
