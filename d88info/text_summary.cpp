// The summaries of the text report: of each image, and of the images
// joined, with the commands that join images.

#include "cutter/disk_plans.h"
#include "platform/command_words.h"
#include "platform/shown_text.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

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
    std::string text = platform::escapedForDisplay(input.piped);
    text += " is a pipe: save what it gives to a file first, here ";
    text += input.path;
    if (!input.passedOver.empty()) {
        text += " (";
        appendPassedOver(text, input.passedOver);
        text += ')';
    }
    text += '.';
    wrap(out, 4, text);
}

void lonePiece(std::ostream& out, const ImageReport& image, std::string& line) {
    line = cutter::joinedFileName();
    line += " needs Disk A and Disk C in one image; this image holds only ";
    line += image.diskAPiece ? "Disk A" : "Disk C";
    line += "'s piece of it";
    if (!image.lonePieceJoin) {
        line += ": see the images joined, below";
        wrap(out, 2, line);
        return;
    }
    const JoinInput& other = image.lonePieceJoin->images.back();
    line += ". Join it with an image of ";
    line += other.disk;
    line += " (here ";
    line += other.path;
    line += ") and cut the result:";
    wrap(out, 2, line);
    joinCommands(out, *image.lonePieceJoin, 4);
}

// "cat a.d88 b.d88" and "copy /b a.d88+b.d88", before the joined image's
// name.
void catAndCopy(const JoinPlan& plan, std::string& sh, std::string& cmd) {
    sh = "cat";
    cmd = "copy /b ";
    for (std::size_t i = 0; i < plan.images.size(); ++i) {
        sh += ' ';
        sh += platform::shellWord(plan.images[i].path);
        if (i > 0) {
            cmd += '+';
        }
        cmd += platform::cmdWord(plan.images[i].path);
    }
}

}  // namespace

// The commands that join the images, where they can be printed so that
// what shows on the screen is what runs.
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
        std::string text;
        appendPassedOver(text, target.passedOver);
        text += ", so the joined image is named ";
        text += target.name;
        text += ':';
        wrap(out, indent, text);
    }
    const std::string pad(indent, ' ');
    std::string sh, cmd;
    catAndCopy(plan, sh, cmd);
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

void imageSummary(std::ostream& out, const ImageReport& image, const std::string& shownPath,
                  std::string& line) {
    const Tally t = tally(image.files);
    line = "\nsummary: the image yields ";
    appendYield(line, t, static_cast<long long>(image.files.size()));
    line += '\n';
    appendNameList(line, "short", t.incomplete);
    appendNameList(line, "missing", t.missing);
    appendNameList(line, "doubtful", t.doubtful);
    out << line;
    if (!image.namesOfImage.empty()) {
        line = "d88cut would not write ";
        appendJoined(line, image.namesOfImage, " ");
        line += ": it is the image being read (";
        line += shownPath;
        line +=
            "); it says so and ends with status 1. Rename the image, or run d88cut in another "
            "directory.";
        wrap(out, 2, line);
    }
    if (image.diskAPiece != image.diskCPiece) {
        lonePiece(out, image, line);
    }
}

void printImage(std::ostream& out, const ImageReport& image) {
    if (image.openError) {
        return;
    }
    const std::string shown = platform::escapedForDisplay(image.path);
    // Lent to every part of the report; room for most lines, and for most
    // tracks' listings, from the start.
    std::string line;
    line.reserve(512);
    imageHead(out, image, shown, line);
    for (const DiskReport& disk : image.disks) {
        diskText(out, disk, shown, line);
    }
    imageSummary(out, image, shown, line);
}

}  // namespace d88info::text
