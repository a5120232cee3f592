// d88cut: cuts the files of the four-disk set out of a D88 image into the
// current directory, and at a console says what came of it.
//
//   d88cut IMAGE
//   d88cut -h | --help | --version
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "cutter/merge_gain.h"
#include "d88cut/closing_lines.h"
#include "d88cut/console_texts.h"
#include "d88cut/drop_folder.h"
#include "d88cut/help.h"
#include "cutter/stand_in.h"
#include "d88/image_inputs.h"
#include "platform/command_words.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/folder_access.h"
#include "platform/low_memory.h"
#include "platform/utf8_path.h"

namespace {

// What the closing lines call the image of the disk the joined file still
// needs: a name of the current folder that is not the image read, by any
// of its names, and is free or holds that disk. Empty when the run lacks
// no piece.
std::string standInFor(const cutter::CutResult& run) {
    const cutter::YieldRecord& record = run.record;
    if (record.diskAPiece == record.diskCPiece) {
        return "";
    }
    const std::string& image = run.end.image;
    cutter::NameChooser names({image, std::filesystem::u8path(image).filename().u8string()},
                              {platform::identityOf(image.c_str())});
    const cutter::JoinPart need =
        record.diskAPiece ? cutter::JoinPart::kDiskC : cutter::JoinPart::kDiskA;
    return names.chooseFor(cutter::pieceDisk(need)).name;
}

// The files that merging the image's dumps of one disk makes better than
// any one copy, as names; the image is read again for it only when it
// holds a disk of the set twice. A pipe cannot be read again.
std::vector<std::string> mergeGains(const cutter::CutResult& run) {
    const std::string& path = run.end.image;
    if (run.end.kind != cutter::RunEnd::Kind::kCut || path == d88::kStandardInput ||
        !cutter::holdsADiskTwice({&run.record})) {
        return {};
    }
    d88::ImageFile file;
    if (!file.open(path.c_str())) {
        return {};
    }
    d88::D88Image image;
    image.open(std::make_unique<d88::HeldSource>(file));
    std::vector<std::string> names;
    for (const cutter::FileGain& gain : cutter::gainsOfMerging(image, run.record)) {
        names.push_back(gain.name);
    }
    return names;
}

// What the closing lines say of the folder the files went to and the
// window the run is in.
d88cut::Surroundings surroundings(const cutter::CutResult& run, const d88cut::DropFolder& drop,
                                  std::set<std::string> heldBefore) {
    d88cut::Surroundings around;
    around.heldBefore = std::move(heldBefore);
    if (!around.heldBefore.empty()) {
        around.heldNow = d88cut::setNamesHeld();
    }
    around.folder = platform::currentFolder();
    // Asked only when it may explain why nothing could be written.
    if (run.writes.written.empty() && !run.writes.errors.empty()) {
        around.folderWritable = platform::mayCreateIn(".");
    }
    around.ownWindow = platform::ownConsoleWindow();
    around.drop = drop;
    around.standIn = standInFor(run);
    around.cutCommand = platform::programCommand("d88cut");
    around.infoCommand = platform::programCommand("d88info");
    around.mergeGains = mergeGains(run);
    if (!around.mergeGains.empty()) {
        around.mergeCommand = platform::programCommand("d88merge");
        const std::string& image = run.end.image;
        cutter::NameChooser names({image}, {platform::identityOf(image.c_str())});
        around.mergedName = names.choose("merged").name;
    }
    return around;
}

// The whole run, from the arguments to the closing lines.
int cut(int argc, char** argv) {
    std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    // A dropped image is cut beside it, not into whatever folder Explorer
    // started the program in; the image is then named by its whole path.
    d88cut::DropFolder drop;
    if (args.size() == 2 && !d88cut::asksForHelp(args[1]) && platform::ownConsoleWindow()) {
        const std::string image = platform::absolutePath(args[1]);
        drop = d88cut::enterImageFolder(image);
        if (drop.kind == d88cut::DropFolder::Kind::kBesideImage) {
            args[1] = image;
        }
    }
    std::vector<const char*> pointers;
    for (const std::string& a : args) {
        pointers.push_back(a.c_str());
    }
    pointers.push_back(nullptr);
    platform::ConsoleStream out(platform::Stream::kOut, d88cut::kConsoleTexts);
    platform::ConsoleStream err(platform::Stream::kErr, d88cut::kConsoleTexts);
    // Progress written before a warning comes out before it, as with
    // std::cout and std::cerr.
    err.tie(&out);
    if (args.size() == 2 && d88cut::asksForHelp(args[1])) {
        // In Japanese where a person reads it so, as the closing lines are.
        out << d88cut::helpFor(args[1], platform::languageShownOn(out));
        return platform::finishConsole("d88cut", out, err, 0);
    }
    cutter::CutRun run(out, err);
    run.escapeNames = err.isTerminal();
    // Looked at only for a person, who is told what the folder holds.
    std::set<std::string> heldBefore;
    if (err.isTerminal()) {
        heldBefore = d88cut::setNamesHeld();
    }
    const cutter::CutResult result =
        cutter::runCutter(run, static_cast<int>(args.size()), pointers.data());
    // A person at a console is told what came of the run; a script reads
    // the exit status and the lines above, which stay as they are.
    const platform::Language language = platform::languageShownOn(err);
    if (err.isTerminal()) {
        for (const std::string& line :
             d88cut::closingLines(result, surroundings(result, drop, std::move(heldBefore)),
                                  language)) {
            err << line;
        }
    }
    // A run whose messages were lost is not a full run.
    const int exitStatus = platform::finishConsole("d88cut", out, err, result.status);
    platform::holdOwnConsoleWindow(err, language);
    return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (platform::setMemoryAside()) {
            return cut(argc, argv);
        }
    } catch (const std::bad_alloc&) {
    }
    // Every file is replaced whole or not at all, so what is written is
    // complete; what could not be held is the run itself.
    std::fputs("d88cut: not enough memory to go on; the files written so far are complete\n",
               stderr);
    return 1;
}
