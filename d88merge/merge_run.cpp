/*
 * Merges the disks that several dumps have in common into one D88 image, and reports what each
 * disk and file gained by it. run sorts the arguments into OUT and the dumps; Run::merge then
 * reads the dumps one after another, finishes the merger, lays the image out in memory, writes it,
 * and reads those same bytes back for the report. Disks are numbered from 0 across all the dumps
 * in the order they are read, and that number ties the merger's groups to the dumps' records.
 */
#include "d88merge/merge_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "cutter/merge_gain.h"
#include "cutter/output_target.h"
#include "cutter/plan_walk.h"
#include "d88/d88_writer.h"
#include "d88/disk_merge.h"
#include "d88/image_inputs.h"
#include "d88cut_version.h"
#include "d88merge/merge_texts.h"
#include "platform/command_words.h"
#include "platform/file_identity.h"
#include "platform/folder_access.h"
#include "platform/shown_text.h"
#include "platform/wildcards.h"

namespace d88merge {

namespace {

const char kUsage[] =
    "Usage: d88merge OUT.d88 DUMP.d88 [DUMP.d88 ...]\n"
    "       d88merge -h | --help | --version\n";

// The figure of 32 sectors is typed out in this text, while the report prints d88::kLeastAlike: a
// change to that constant has to be made here by hand.
const char kHelp[] =
    "Merges several dumps of the same disks into one D88 image OUT: the disks of\n"
    "the dumps that are dumps of one disk become one disk, each sector taken from\n"
    "a read of it that passed its CRC; disks of different disks come out one after\n"
    "another, as a join would. A DUMP of - is read from standard input. The report\n"
    "says which sectors are still bad, so that only those tracks need reading again,\n"
    "and what the merge does to each file of the set; then d88cut OUT cuts them.\n"
    "\n"
    "Two disks are taken for dumps of one disk when their media types are the\n"
    "same, no sector read clean in both differs, and at least 32 sectors of more\n"
    "than one byte value are read clean and alike in both. Two versions of a disk\n"
    "whose every difference is read with an error in one of them are merged.\n"
    "\n"
    "  --          take every argument after it as a name\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when OUT was written, also from a dump cut short; 1 on a usage\n"
    "error, a dump that cannot be opened or read (OUT is then written from the\n"
    "others), or when OUT is not written. The manual is d88merge(1).\n";

// The name a drop of images writes its merge under, beside the first of
// them, and the names it tries when that one is taken.
const char kDropName[] = "merged";
const char kDropExtension[] = ".d88";

// A dump named on the command line, and what came of reading it.
struct Dump {
    std::string path;
    // Stays false for a dump that could not be opened. Such a dump is still listed, with no disks,
    // so that merge can tell "none opened" from "no disks found".
    bool opened = false;
    bool cutShort = false;
    // With diskCount this gives the half-open range of disk numbers that belong to the dump:
    // firstDisk 2 and diskCount 3 cover disks 2, 3 and 4.
    std::size_t firstDisk = 0;  // its disks, among all the dumps' disks
    std::size_t diskCount = 0;
    platform::FileIdentity identity;
    cutter::YieldRecord record;  // what d88cut would cut of it
};

std::string sectorWord(const d88::SectorId& id) {
    return "(" + std::to_string(id.c) + "," + std::to_string(id.h) + "," + std::to_string(id.r) +
           ")";
}

// Gives "(1,0,3) (1,0,4)": cylinder, head and record of each sector, without its size code N. An
// empty list gives an empty string.
std::string sectorList(const std::vector<d88::SectorId>& ids) {
    std::string list;
    for (const d88::SectorId& id : ids) {
        list += (list.empty() ? "" : " ") + sectorWord(id);
    }
    return list;
}

// The state of one merge, meant for a single call of merge. dumps_, disksRead_ and merger_ have to
// advance together, because the merger's results name disks only by number and dumpOf turns such a
// number back into a dump.
class Run {
  public:
    Run(std::ostream& out, std::ostream& err, platform::Language language)
        : out_(out), err_(err), words_(language) {}

    int merge(const std::string& outPath, const std::vector<std::string>& dumpPaths);

  private:
    void read(const std::string& path);
    bool write(const std::string& outPath, const std::vector<std::uint8_t>& bytes);
    void report(const std::string& outPath, const d88::MergeOutcome& outcome,
                const cutter::YieldRecord& written);
    void reportDisk(std::size_t number, const std::vector<int>& members,
                    const d88::MergedDisk& merged, const cutter::DiskRecord& record);
    void reportFiles(const std::vector<int>& members, const cutter::DiskRecord& merged);
    const cutter::DiskRecord& diskRecord(int disk) const;
    std::string diskName(int disk) const;
    std::string dumpName(const Dump& dump) const;
    const Dump& dumpOf(int disk) const;
    std::string stateWord(cutter::FileState state) const;

    std::ostream& out_;
    std::ostream& err_;
    Wording words_;
    d88::ImageInputs inputs_;
    // In reading order, those that failed to open included; dumpOf relies on firstDisk never going
    // down along the list.
    std::vector<Dump> dumps_;
    // The disks are merged as they are read, and not held: of each dump
    // only its record is kept, for the report.
    d88::DiskMerger merger_;
    // Also the number the next disk will get, so it goes up once for each disk handed to merger_.
    std::size_t disksRead_ = 0;
    d88::DiskSectors read_;             // the disk being read, its memory used again
    // Becomes 1 when a dump cannot be opened or read to its end. The merge goes on from the
    // others, so OUT may be written and the exit status still be 1.
    int status_ = 0;
};

// Takes each disk of the dump twice: once along its plan, to record what d88cut would cut of it,
// and once sector by sector for the merger. A failure is reported and noted in status_, and never
// ends the run.
void Run::read(const std::string& path) {
    Dump dump;
    dump.path = path;
    dump.firstDisk = disksRead_;
    d88::ImageFile file;
    std::shared_ptr<d88::ImageFile> held;
    if (const std::optional<d88::OpenOutcome> error = inputs_.open(path, file, held)) {
        d88::sayOpenError(err_, "d88merge", path, *error);
        status_ = 1;
        dumps_.push_back(dump);
        return;
    }
    dump.opened = true;
    d88::D88Image image;
    image.open(std::make_unique<d88::HeldSource>(held != nullptr ? *held : file));
    dump.identity = image.fileIdentity();
    // The recorder fills dump.record as the walk goes on: start comes before the first disk,
    // reached before the steps of each disk, and finish after the last.
    cutter::Recorder recorder(image, dump.record);
    recorder.start();
    cutter::WalkState state;
    for (int i = 0; i < image.diskCount(); ++i) {
        const cutter::DiskVerdict verdict = cutter::reachDisk(image, state, i);
        recorder.reached(verdict);
        // A disk that is not recognised has no steps to walk, but its sectors are merged below
        // like those of any other.
        if (verdict.disk != nullptr) {
            cutter::walkPlan(image, state, verdict.disk->steps, recorder);
        }
        d88::readDiskSectors(image, i, read_);
        // Once set it stays set: a later disk that is whole does not clear it.
        dump.cutShort = dump.cutShort || read_.cutShort;
        merger_.add(read_);
        ++disksRead_;
    }
    recorder.finish();
    dump.diskCount = disksRead_ - dump.firstDisk;
    // Bytes after the last disk too few for a header are a dump cut short
    // inside a disk's header.
    dump.cutShort = dump.cutShort || (image.scanEnd() == d88::ScanEnd::kNoHeader &&
                                      image.scanEndOffset() < image.imageSize());
    // Asked only after the loop, so the disks read before the error are already in the merger and
    // stay there.
    if (image.readFailed()) {
        err_ << "d88merge: " << platform::escapedForDisplay(path)
             << ": read error: " << image.readFailure()
             << "; its disks are merged as far as they were read\n";
        status_ = 1;
    }
    // The list gets a copy, so every field, the record included, has to be final by now.
    dumps_.push_back(dump);
}

// Enters OUT's folder and writes the file there by its bare name. The dumps must all have been
// read by then, as their paths are taken from the folder the program started in. Returns false,
// with the reason on err_, when OUT is not written.
bool Run::write(const std::string& outPath, const std::vector<std::uint8_t>& bytes) {
    const std::string shown = platform::escapedForDisplay(outPath);
    const std::string folder = platform::folderOf(outPath);
    const std::string name = platform::lastNameOf(outPath);
    if (name.empty() || name == "." || name == "..") {
        err_ << "d88merge: " << shown << " names a folder; OUT is the merged image's file\n";
        return false;
    }
    if (!folder.empty() && !platform::enterFolder(folder)) {
        err_ << "d88merge: cannot write " << shown << ": its folder cannot be entered\n";
        return false;
    }
    // Looked up by the bare name, so it has to follow enterFolder. Comparing identities and not
    // paths finds a dump that OUT names in another spelling.
    const platform::FileIdentity target = platform::identityOf(name.c_str());
    platform::FileIdentity keep;
    for (const Dump& dump : dumps_) {
        if (dump.identity == target) {
            err_ << "d88merge: " << shown << " is the dump "
                 << platform::escapedForDisplay(dump.path)
                 << "; name the merged image apart from the dumps. Nothing was written\n";
            return false;
        }
        // Holds on to the first identity that is known; the output target is told of this one as
        // the file to keep.
        keep = keep.known ? keep : dump.identity;
    }
    const std::unique_ptr<cutter::OutputTarget> directory = cutter::currentDirectory();
    directory->imageOpened(keep);
    const platform::WriteOutcome written = directory->write(name, bytes.data(), bytes.size());
    // Asked before the general failure below, so that the user reads which rule stopped the write
    // and not just a system reason.
    if (written.leadsToKept) {
        err_ << "d88merge: " << shown
             << " is one of the dumps; name the merged image apart from the dumps. Nothing was "
                "written\n";
        return false;
    }
    if (!written) {
        err_ << "d88merge: cannot write " << shown << ": " << written.reason << '\n';
        return false;
    }
    return true;
}

// All the checks and the layout of the image are done in memory before write is called, so each
// return of 1 above that call leaves OUT untouched.
int Run::merge(const std::string& outPath, const std::vector<std::string>& dumpPaths) {
    for (const std::string& path : dumpPaths) {
        read(path);
    }
    // An opened dump without disks and a dump that did not open both leave the count at 0; the
    // message tells the two cases apart.
    if (disksRead_ == 0) {
        const bool noneOpened =
            std::none_of(dumps_.begin(), dumps_.end(), [](const Dump& d) { return d.opened; });
        err_ << "d88merge: "
             << (noneOpened ? "no dump could be opened" : "the dumps hold no D88 disk")
             << "; nothing was written\n";
        return 1;
    }
    const d88::MergeOutcome outcome = merger_.finish();
    if (outcome.tooManyGroups()) {
        err_ << "d88merge: the dumps hold " << outcome.grouping.groups.size()
             << " different disks, more than the " << d88::kMaxDisks
             << " one image holds; nothing was written\n";
        return 1;
    }
    if (outcome.merged.empty()) {
        err_ << "d88merge: every disk of the dumps was set apart; nothing was written\n";
        // No report follows on this path, so the disks set apart are named on err_ here, where
        // report would name them on out_.
        for (int disk : outcome.overBudget) {
            err_ << words_(Text::kOverBudget, {diskName(disk)}) << '\n';
        }
        return 1;
    }
    // These point into outcome.merged, which must not change until writeImage has used them.
    std::vector<const d88::DiskSectors*> out;
    for (const d88::MergedDisk& merged : outcome.merged) {
        out.push_back(&merged.disk);
    }
    std::vector<std::uint8_t> bytes;
    if (!d88::writeImage(out, bytes)) {
        err_ << "d88merge: the merged image would pass the 2 GiB a D88 image reaches; nothing "
                "was written\n";
        return 1;
    }
    if (!write(outPath, bytes)) {
        return 1;
    }
    // What d88cut OUT cuts, from the bytes written.
    cutter::YieldRecord written;
    {
        // The image reads straight from `bytes`, so the inner block ends its life before that
        // memory is let go.
        d88::D88Image image;
        image.open(d88::memorySource(bytes.data(), bytes.size()));
        written = cutter::recordOf(image);
    }
    // Assigning an empty vector gives the memory back, which clear() would not do; the report
    // needs only the record.
    bytes = std::vector<std::uint8_t>();
    report(outPath, outcome, written);
    return status_;
}

// Finds the first dump whose range ends past the number. With ranges of 2 and then 3 disks, disk 3
// is not below 2 but is below 5, so it is in the second. A dump without disks ends where it begins
// and is passed by.
const Dump& Run::dumpOf(int disk) const {
    for (const Dump& dump : dumps_) {
        if (static_cast<std::size_t>(disk) < dump.firstDisk + dump.diskCount) {
            return dump;
        }
    }
    return dumps_.back();
}

std::string Run::dumpName(const Dump& dump) const {
    return dump.path == d88::kStandardInput ? words_(Text::kStandardInput)
                                            : platform::escapedForDisplay(dump.path);
}

std::string Run::diskName(int disk) const {
    const Dump& dump = dumpOf(disk);
    // Users count disks from 1 within their dump: disk 3 of a dump whose firstDisk is 2 is shown
    // as its disk 2.
    return words_(
        Text::kDiskOfDump,
        {std::to_string(static_cast<std::size_t>(disk) - dump.firstDisk + 1), dumpName(dump)});
}

const cutter::DiskRecord& Run::diskRecord(int disk) const {
    const Dump& dump = dumpOf(disk);
    // Needs one record for every disk of the dump, in order. read sees to that by calling reached
    // for unrecognised disks too.
    return dump.record.disks[static_cast<std::size_t>(disk) - dump.firstDisk];
}

std::string Run::stateWord(cutter::FileState state) const {
    switch (state) {
        case cutter::FileState::kComplete:
            return words_(Text::kComplete);
        case cutter::FileState::kDamaged:
            return words_(Text::kDamaged);
        case cutter::FileState::kMissing:
            break;
    }
    return words_(Text::kMissing);
}

void Run::report(const std::string& outPath, const d88::MergeOutcome& outcome,
                 const cutter::YieldRecord& written) {
    // Counts the dumps that were opened, which can be fewer than were named.
    std::size_t read = 0;
    for (const Dump& dump : dumps_) {
        read += dump.opened ? 1 : 0;
    }
    out_ << words_(Text::kWrote, {platform::escapedForDisplay(outPath),
                                  words_.disks(outcome.merged.size()), words_.dumps(read)})
         << '\n';
    for (std::size_t g = 0; g < outcome.merged.size(); ++g) {
        // One index picks the group, its merged disk and the record read back from OUT, so the
        // three lists must run in the same order. Shown numbers start at 1.
        reportDisk(g + 1, outcome.grouping.groups[g], outcome.merged[g], written.disks[g]);
    }
    for (int disk : outcome.overBudget) {
        out_ << words_(Text::kOverBudget, {diskName(disk)}) << '\n';
    }
    // A disk that joined no group is named once, against the group it came
    // nearest to: the one with the most sectors alike before they parted.
    for (const d88::KeptApart& apart : outcome.grouping.apart) {
        // The result is dereferenced at once, so `against` must hold at least one entry. Of equal
        // counts the first wins: with 10, 40 and 40 alike, the second entry is named.
        const d88::KeptApart::Against& nearest = *std::max_element(
            apart.against.begin(), apart.against.end(),
            [](const auto& a, const auto& b) { return a.why.alike < b.why.alike; });
        const d88::Comparison& why = nearest.why;
        // Two disks are kept apart either by one sector that differs, which is named, or by too
        // few alike, where the count is shown beside the least that is needed.
        if (why.verdict == d88::Comparison::Verdict::kSectorDiffers) {
            out_ << words_(Text::kApartDiffers, {diskName(apart.disk), diskName(nearest.member),
                                                 std::to_string(why.track), sectorWord(why.id)});
        } else {
            out_ << words_(Text::kApartTooFew, {diskName(apart.disk), diskName(nearest.member),
                                                words_.sectors(static_cast<std::size_t>(why.alike)),
                                                std::to_string(d88::kLeastAlike)});
        }
        out_ << '\n';
    }
    for (const Dump& dump : dumps_) {
        if (dump.cutShort) {
            out_ << words_(Text::kCutShort, {dumpName(dump)}) << '\n';
        }
    }
    // The name is quoted as a word of a command, not escaped for display, because the user is to
    // run this line. It is built from OUT as it was given, not from the bare name that write used.
    out_ << words_(Text::kCutCommand,
                   {"d88cut " + platform::commandWord(platform::commandPath(outPath))})
         << '\n';
}

void Run::reportDisk(std::size_t number, const std::vector<int>& members,
                     const d88::MergedDisk& merged, const cutter::DiskRecord& record) {
    // Null for a disk that is not recognised: its line then has no label, and no files are listed
    // for it.
    const cutter::KnownDisk* known = record.verdict.disk;
    std::string list;
    for (int member : members) {
        list += (list.empty() ? "" : words_(Text::kListSeparator)) + diskName(member);
    }
    out_ << words_(Text::kDiskLine,
                   {std::to_string(number),
                    known != nullptr ? std::string(" (") + known->label + ")" : "", list})
         << '\n';
    // Starts at 1 because member 0 is the dump the others add to. fromMember runs parallel to
    // members, and a dump that gave nothing gets no line.
    for (std::size_t m = 1; m < members.size(); ++m) {
        if (merged.fromMember[m] > 0) {
            out_ << words_(Text::kFromLater,
                           {diskName(members[m]),
                            words_.sectors(static_cast<std::size_t>(merged.fromMember[m]))})
                 << '\n';
        }
    }
    if (merged.voted > 0) {
        out_ << words_(Text::kVoted, {words_.sectors(static_cast<std::size_t>(merged.voted))})
             << '\n';
    }
    if (merged.stillBad.empty()) {
        out_ << words_(Text::kAllClean) << '\n';
    } else {
        out_ << words_(Text::kStillBad, {words_.sectors(merged.stillBad.size())}) << '\n';
        // The map puts the tracks in rising order and gathers each one's sectors on a line. Bad
        // sectors on tracks 6, 2 and 6 give a line for track 2, then one for track 6 with two
        // sectors.
        std::map<int, std::vector<d88::SectorId>> byTrack;
        for (const d88::BadSector& bad : merged.stillBad) {
            byTrack[bad.track].push_back(bad.id);
        }
        for (const auto& [track, ids] : byTrack) {
            out_ << words_(Text::kBadTrack, {std::to_string(track), sectorList(ids)}) << '\n';
        }
    }
    if (known != nullptr) {
        reportFiles(members, record);
    }
}

// The sectors that spoil a file's copy: its doubtful ones, and where its
// run stopped.
std::vector<d88::SectorId> spoiling(const cutter::StepRecord& step) {
    std::vector<d88::SectorId> ids;
    for (const cutter::DoubtfulSector& sector : step.sectors) {
        ids.push_back(sector.at.id);
    }
    // The sector where the run stopped may already be among the doubtful ones; it is listed once.
    if (step.stopped && std::find(ids.begin(), ids.end(), step.stop.at.id) == ids.end()) {
        ids.push_back(step.stop.at.id);
    }
    return ids;
}

// Compares each file's state in the separate dumps with its state in the merged disk. The records
// are gathered in the order of members, so that before[m] below belongs to members[m].
void Run::reportFiles(const std::vector<int>& members, const cutter::DiskRecord& merged) {
    std::vector<const cutter::DiskRecord*> records;
    for (int member : members) {
        records.push_back(&diskRecord(member));
    }
    const std::vector<cutter::FileGain> gains = cutter::mergeGains(records, merged);
    for (const cutter::StepRecord& step : merged.steps) {
        // Only whole files are reported; steps of other kinds are left out.
        if (step.kind != cutter::StepRecord::Kind::kFile) {
            continue;
        }
        const cutter::FileState state = cutter::stateOf(step);
        const auto gain = std::find_if(gains.begin(), gains.end(),
                                       [&](const cutter::FileGain& g) { return g.name == step.name; });
        // A file without an entry in gains gets no before-and-after line, but can still get the
        // line below that says it is bad.
        if (gain != gains.end()) {
            const std::vector<cutter::FileState>& states = gain->before;
            std::string before;
            // A state shared by all the dumps is said once. If a file is damaged in one and
            // missing in the other, each state is given with its disk.
            if (std::all_of(states.begin(), states.end(),
                            [&](cutter::FileState s) { return s == states.front(); })) {
                before = words_(Text::kInEachDump, {stateWord(states.front())});
            } else {
                for (std::size_t m = 0; m < states.size(); ++m) {
                    before += (m == 0 ? "" : words_(Text::kListSeparator)) +
                              words_(Text::kInDisk, {stateWord(states[m]), diskName(members[m])});
                }
            }
            out_ << words_(Text::kFileChanged, {step.name, before, stateWord(state)}) << '\n';
        }
        // Independent of the gain: a file that went from missing to damaged gets both lines.
        if (state != cutter::FileState::kComplete) {
            out_ << words_(Text::kFileStillBad,
                           {step.name, stateWord(state), sectorList(spoiling(step))})
                 << '\n';
        }
    }
}

// A name beside the first dump that nothing has yet.
std::string freeNameBeside(const std::string& dump) {
    const std::string folder = platform::folderOf(dump);
    std::string name = platform::pathIn(folder, std::string(kDropName) + kDropExtension);
    // Tries merged.d88, then merged-2.d88, merged-3.d88 and so on, until a name is free.
    for (int n = 2; platform::nameTaken(name); ++n) {
        name = platform::pathIn(folder,
                                std::string(kDropName) + "-" + std::to_string(n) + kDropExtension);
    }
    return name;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        platform::Language language, bool ownWindow) {
    std::vector<std::string> names;
    bool optionsEnded = false;
    // Starts at 1 to skip the program's own name. Options act as they are met, so --help ends the
    // run before a wrong option after it is seen.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone - is a name, as it stands for standard input. After -- everything is a name, even
        // -h. rfind with position 0 tests only the first character, so an empty argument counts as
        // a name too.
        if (optionsEnded || arg == d88::kStandardInput || arg.rfind('-', 0) != 0) {
            names.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            out << kUsage << '\n' << kHelp;
            return 0;
        } else if (arg == "--version") {
            out << "d88merge (d88cut) " D88CUT_VERSION "\n";
            return 0;
        } else {
            err << "d88merge: unknown option " << platform::escapedForDisplay(arg) << '\n'
                << kUsage;
            return 1;
        }
    }
    // Images dropped on the program name no OUT: every name is a dump.
    const bool dropped = ownWindow && !names.empty() &&
                         std::all_of(names.begin(), names.end(), [](const std::string& n) {
                             return n != d88::kStandardInput && platform::nameTaken(n);
                         });
    std::string outPath;
    std::vector<std::string> dumpNames;
    if (dropped) {
        // With no OUT given, the merge goes beside the first image under a free name, so no
        // dropped file is written over.
        outPath = freeNameBeside(names.front());
        dumpNames = names;
    } else if (names.size() >= 2) {
        outPath = names.front();
        dumpNames.assign(names.begin() + 1, names.end());
    } else {
        err << kUsage;
        return 1;
    }
    if (outPath == d88::kStandardInput) {
        err << "d88merge: OUT is a file to write the merged image to, not -\n" << kUsage;
        return 1;
    }
    std::vector<std::string> dumps;
    for (const std::string& name : dumpNames) {
        // One name may stand for several dumps, which keep the order of the expansion. OUT is not
        // expanded. The reference is not const so that each path can be moved out of the temporary
        // list.
        for (std::string& path : platform::expandWildcards(name)) {
            dumps.push_back(std::move(path));
        }
    }
    return Run(out, err, language).merge(outPath, dumps);
}

}  // namespace d88merge
