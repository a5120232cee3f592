// The summaries of the text report: of each image, and of the images
// joined, with the commands that join images.

#include "platform/command_words.h"
#include "platform/shown_text.h"
#include "cutter/disk_plans.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

void unprintableCommands(std::ostream& out, const Wording& w, const JoinPlan& plan,
                         std::size_t indent) {
    const bool one = plan.unshowable.size() == 1;
    wrap(out, w, indent,
         w(Text::kNoCommand, {w(one ? Text::kNoCommandOne : Text::kNoCommandMany)}));
    // One name a line, never broken: the user is to find it by it.
    const std::string pad(indent + 2, ' ');
    for (const std::string& path : plan.unshowable) {
        out << pad << quotedName(path) << '\n';
    }
    wrap(out, w, indent, w(one ? Text::kRenameOne : Text::kRenameMany));
}

// A pipe's bytes are saved to a file first, and a line says so.
void standInLine(std::ostream& out, const Wording& w, const JoinInput& input) {
    const std::string pipe = platform::escapedForDisplay(input.piped);
    wrap(out, w, 4,
         input.passedOver.empty() ? w(Text::kSavePipe, {pipe, input.path})
                                  : w(Text::kSavePipePassedOver,
                                      {pipe, input.path, passedOverText(w, input.passedOver)}));
}

void lonePiece(std::ostream& out, const Wording& w, const ImageReport& image) {
    const std::string joinedFile = cutter::joinedFileName();
    const std::string has = cutter::pieceDiskLabel(image.record.diskAPiece
                                                       ? cutter::JoinPart::kDiskA
                                                       : cutter::JoinPart::kDiskC);
    const std::string diskA = cutter::pieceDiskLabel(cutter::JoinPart::kDiskA);
    const std::string diskC = cutter::pieceDiskLabel(cutter::JoinPart::kDiskC);
    if (!image.lonePieceJoin) {
        wrap(out, w, 2, w(Text::kLonePieceJoined, {joinedFile, has, diskA, diskC}));
        return;
    }
    if (w.forPage()) {
        const std::string need = cutter::pieceDiskLabel(image.record.diskAPiece
                                                            ? cutter::JoinPart::kDiskC
                                                            : cutter::JoinPart::kDiskA);
        wrap(out, w, 2, w(Text::kLonePiecePage, {joinedFile, has, need, diskA, diskC}));
        return;
    }
    const JoinInput& other = image.lonePieceJoin->images.back();
    const std::string here = other.passedOver.empty()
                                 ? other.path
                                 : w(Text::kStandInBecause,
                                     {other.path, passedOverText(w, other.passedOver, other.disk)});
    wrap(out, w, 2, w(Text::kLonePieceJoin, {joinedFile, has, other.disk, here, diskA, diskC}));
    joinCommands(out, w, *image.lonePieceJoin, 4);
}

// A name in the Windows command, always in double quotes: PowerShell reads
// the line first, and would take a bare name's parentheses, braces or
// typographic quotes for its own.
std::string windowsWord(const std::string& name) {
    const std::string word = platform::cmdWord(name);
    return word.front() == '"' ? word : '"' + word + '"';
}

// The line that joins the images, for the system the report is for. On
// Windows it is copy /b, run by cmd, and the same line in cmd and in
// PowerShell, where a bare copy is Copy-Item and > writes text: PowerShell
// hands cmd /c and the rest to cmd as words, a lone + too, and a name in
// double quotes as that name (quoted again where it holds a space); the
// names whose characters would not come through are refused
// (cmdRefusedPath).
std::string joinLine(const Wording& w, const JoinPlan& plan) {
    std::string line;
    if (!plan.mergeCommand.empty()) {
        line = plan.mergeCommand + ' ' + platform::commandWord(plan.target.name, w.system());
        for (const JoinInput& image : plan.images) {
            line += ' ' + platform::commandWord(image.path, w.system());
        }
        return line;
    }
    if (w.system() == platform::CommandSystem::kWindows) {
        line = "cmd /c copy /b";
        for (std::size_t i = 0; i < plan.images.size(); ++i) {
            line += (i > 0 ? " + " : " ") + windowsWord(plan.images[i].path);
        }
        return line + ' ' + windowsWord(plan.target.name);
    }
    line = "cat";
    for (const JoinInput& image : plan.images) {
        line += ' ' + platform::shellWord(image.path);
    }
    return line + " > " + platform::shellWord(plan.target.name);
}

// Where a disk's sector headers ran on, the reader gave up on it.
void runOnLines(std::ostream& out, const Wording& w, const ImageReport& image) {
    for (std::size_t i = 0; i < image.disks.size(); ++i) {
        const DiskReport& disk = image.disks[i];
        for (const PlanRead& read : image.steps(i)) {
            if (read.stopped && read.stop.status == d88::ReadStatus::kHeadersRunOn) {
                wrap(out, w, 2,
                     w(Text::kRunOn, {std::to_string(disk.index), sectorOnTrack(w, read.stop.at)}));
                break;
            }
        }
    }
}

}  // namespace

// The commands that join the images, where they can be printed so that
// what shows on the screen is what runs, then d88cut on the joined image.
void joinCommands(std::ostream& out, const Wording& w, const JoinPlan& plan, std::size_t indent) {
    for (const JoinInput& input : plan.images) {
        if (input.standIn == JoinInput::StandIn::kSavedPipe) {
            standInLine(out, w, input);
        }
    }
    if (!plan.printable()) {
        unprintableCommands(out, w, plan, indent);
        return;
    }
    const bool windows = w.system() == platform::CommandSystem::kWindows;
    if (windows && !plan.cmdRefusedPath.empty()) {
        wrap(out, w, indent,
             w(Text::kNoWindowsCommand,
               {quotedName(plan.cmdRefusedPath), plan.cmdRefusedCharacter}));
        return;
    }
    const ChosenName& target = plan.target;
    if (!target.passedOver.empty()) {
        wrap(out, w, indent,
             w(plan.mergeCommand.empty() ? Text::kTargetNamed : Text::kMergedNamed,
               {passedOverText(w, target.passedOver), target.name}));
    }
    const std::string pad(indent, ' ');
    out << pad << joinLine(w, plan) << '\n'
        << pad << plan.cutCommand << ' ' << platform::commandWord(target.name, w.system()) << '\n';
}

void imageSummary(std::ostream& out, const Wording& w, const ImageReport& image,
                  const std::string& shownPath) {
    const Tally t = image.record.tally();
    out << '\n';
    wrap(out, w, 0,
         w(Text::kSummary, {yieldText(w, t, static_cast<long long>(image.record.files.size()))}));
    out << nameList(w, Text::kShortList, t.incomplete) << nameList(w, Text::kMissingList, t.missing)
        << nameList(w, Text::kDoubtfulList, t.doubtful);
    runOnLines(out, w, image);
    if (!image.namesOfImage.empty()) {
        wrap(out, w, 2, w(Text::kNamesOfImage, {joined(image.namesOfImage, " "), shownPath}));
    }
    if (image.record.diskAPiece != image.record.diskCPiece) {
        lonePiece(out, w, image);
    }
}

void printImage(std::ostream& out, const Wording& w, const ImageReport& image) {
    if (image.openError) {
        return;
    }
    const std::string shown = platform::escapedForDisplay(image.path);
    imageHead(out, w, image, shown);
    for (std::size_t i = 0; i < image.disks.size(); ++i) {
        diskText(out, w, image.disks[i], image.steps(i), shown);
    }
    imageSummary(out, w, image, shown);
}

}  // namespace d88info::text
