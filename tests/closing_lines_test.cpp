// The closing lines, from the record of a run: every line they can say, in
// both languages, wherever the run happens.
#include "d88cut/closing_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cutter::CutResult;
using cutter::RunEnd;
using cutter::StepRecord;
using platform::Language;

// Puts nothing between the lines, so each newline in an expected text has to come from
// closingLines itself. One comparison then checks wording, order and line breaks together.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
    }
    return out;
}

// A run whose record holds no disk yet.
CutResult noDisk() {
    // The file records are filled in at once because addStep looks a file up among them by name. A
    // plain CutResult{} is enough only for the runs below that end before any disk is reached.
    CutResult run;
    run.record.files = cutter::setFiles();
    return run;
}

// A disk the run reached: one of the set, by its label, or none.
cutter::DiskRecord& addDisk(CutResult& run, const std::string& label) {
    // Callers finish with the returned reference before they add another disk, since growing the
    // list may move the records in it.
    cutter::DiskRecord& disk = run.record.disks.emplace_back();
    // The index is taken after the new record is in the list, so the first disk gets 0 and the
    // next one 1. A case that needs other numbers writes over it.
    disk.verdict.index = static_cast<int>(run.record.disks.size() - 1);
    disk.verdict.selected = true;
    disk.likeADisk = true;
    // The loop goes by reference, so the pointer kept is to the entry in the table itself and
    // stays good after the loop. A label that matches no entry leaves verdict.disk as it was
    // built, which is how a disk outside the set is recorded.
    for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
        if (label == known.label) {
            disk.verdict.disk = &known;
        }
    }
    return disk;
}

// A step of the last disk reached, which read `name` into `state`; a copy
// that came stands.
void addStep(CutResult& run, const std::string& name, StepRecord::State state,
             bool doubtful = false) {
    // A disk must have been added first: back() on an empty list is undefined.
    cutter::DiskRecord& disk = run.record.disks.back();
    StepRecord& step = disk.steps.emplace_back();
    step.name = name;
    step.state = state;
    for (cutter::SetFileRecord& f : run.record.files) {
        if (f.name == name) {
            // A read is noted as a pair of disk index and step index, both counted from 0. In
            // diskBOnly, MA200 gets {0, 0} and MB200 gets {0, 1}. The disk's half comes from
            // verdict.index, so changing that index after a step was added would leave the pair
            // pointing elsewhere.
            f.reads.emplace_back(disk.verdict.index, static_cast<int>(disk.steps.size() - 1));
            // States other than complete and short all become kNotWritten. A second step for the
            // same name would replace the outcome of the first, while its read would be added to
            // the list.
            f.result.outcome = state == StepRecord::State::kComplete ? cutter::Outcome::kComplete
                               : state == StepRecord::State::kShort  ? cutter::Outcome::kShort
                                                                     : cutter::Outcome::kNotWritten;
            f.result.doubtful = doubtful;
        }
    }
}

// A run of an image that holds Disk B only, every file written.
CutResult diskBOnly() {
    CutResult run = noDisk();
    addDisk(run, "Disk B");
    addStep(run, "MA200", StepRecord::State::kComplete);
    addStep(run, "MB200", StepRecord::State::kComplete);
    // What was written is kept apart from what was read, and addStep does not touch it. A case can
    // therefore clear or shorten this set and still have both files read in full, as after a
    // failed write.
    run.writes.written = {"MA200", "MB200"};
    return run;
}

RunEnd cut(const std::string& image) {
    RunEnd end;
    end.image = image;
    return end;
}

// The folder is a fixed text and need not exist, so the expected lines are the same on any
// machine. Cases that need an unwritable folder, an own window or a dropped image change just
// those fields.
d88cut::Surroundings home() {
    d88cut::Surroundings around;
    around.folder = "/home/me/cut";
    return around;
}

// Takes the run by value, so setting its end leaves the caller's record alone. The loop below
// passes the same case three times.
std::vector<std::string> closing(CutResult run, const RunEnd& end,
                                 const d88cut::Surroundings& around, Language language) {
    run.end = end;
    return d88cut::closingLines(run, around, language);
}

const std::string kMoreHelp =
    "d88cut --help tells more; d88info IMAGE tells what an image holds.\n";
const std::string kWroteTwo = "d88cut: wrote 2 of the 32 files of the set into /home/me/cut\n";
// Disk B holds 2 of the 32 files, which leaves 30 for the other three disks.
const std::string kNotAcd =
    "  not in this image: Disk A, Disk C and Disk D, with 30 files of the set.\n";

TEST(ClosingLines, SayWhatCameOfTheRun) {
    // The surroundings come last and have a default, so a case can leave them out of its braces
    // and still get home().
    struct Case {
        const char* what;
        CutResult tally;
        RunEnd end;
        std::string english;
        d88cut::Surroundings around = home();
    };
    std::vector<Case> cases;
    {
        Case c{"every file of the image", diskBOnly(), cut("b.d88"), kWroteTwo + kNotAcd};
        cases.push_back(c);
    }
    {
        Case c{"short, passed over and doubtful, counted", diskBOnly(), cut("b.d88"), ""};
        c.tally = noDisk();
        // MA200 is both short and doubtful and is counted under each heading, while MB200 was not
        // written and counts as passed over. So two files give three notes, and only MA200 is in
        // the written total.
        addDisk(c.tally, "Disk B");
        addStep(c.tally, "MA200", StepRecord::State::kShort, true);
        addStep(c.tally, "MB200", StepRecord::State::kNotWritten);
        c.tally.writes.written = {"MA200"};
        c.english = "d88cut: wrote 1 of the 32 files of the set into /home/me/cut\n" + kNotAcd +
                    "  1 file passed over: the image ends early or sectors are missing;\n"
                    "    d88info b.d88 lists them.\n"
                    "  1 file written short: the image ends early or sectors are missing;\n"
                    "    d88info b.d88 lists them.\n"
                    "  1 file taken from sectors dumped with errors, and may be wrong:\n"
                    "    MA200.\n"
                    "    d88info b.d88 lists them.\n";
        cases.push_back(c);
    }
    {
        Case c{"a folder that cannot be written", diskBOnly(), cut("b.d88"), ""};
        c.tally.writes.written.clear();
        c.tally.writes.errors = {EACCES, EACCES};
        // This flag turns two failed writes into one line about the folder. The next case has the
        // same two errors without it, and gets a count of files instead.
        c.around.folderWritable = false;
        c.english = "d88cut: wrote 0 of the 32 files of the set into /home/me/cut\n" + kNotAcd +
                    "  nothing could be written: the folder /home/me/cut cannot be written to (" +
                    std::strerror(EACCES) +
                    ").\n"
                    "    Run d88cut in a folder you can write to.\n";
        cases.push_back(c);
    }
    {
        // Read-only files in a folder that can be written: each its own.
        Case c{"files that cannot be written", diskBOnly(), cut("b.d88"), ""};
        c.tally.writes.written.clear();
        c.tally.writes.errors = {EACCES, EACCES};
        c.english = "d88cut: wrote 0 of the 32 files of the set into /home/me/cut\n" + kNotAcd +
                    "  2 files could not be written: see the messages above.\n";
        cases.push_back(c);
    }
    {
        Case c{"files an append-only folder cannot replace", diskBOnly(), cut("b.d88"), ""};
        c.tally.writes.written = {"MA200"};
        // One EPERM beside one success: the failed file is counted as usual, and the note about
        // the append-only folder follows it rather than taking its place.
        c.tally.writes.errors = {EPERM};
        c.tally.writes.appendOnly = true;
        c.english = "d88cut: wrote 1 of the 32 files of the set into /home/me/cut\n" + kNotAcd +
                    "  1 file could not be written: see the messages above.\n"
                    "  the folder /home/me/cut lets files be added but none be replaced (it is "
                    "append-only):\n"
                    "    run d88cut in a folder that does not hold the files yet.\n";
        cases.push_back(c);
    }
    {
        Case c{"a read error", diskBOnly(), cut("b.d88"), ""};
        c.tally.record.readFailed = true;
        c.english = kWroteTwo + kNotAcd +
                    "  the image could not be read in full: see the messages above.\n";
        cases.push_back(c);
    }
    {
        Case c{"no disk of the set", noDisk(), cut("other.d88"), ""};
        // The added disk has likeADisk set but belongs to no entry of the set. That is what
        // separates "no disk of the set" from the next case, where no disk was reached at all and
        // the file is said not to look like a D88 image.
        addDisk(c.tally, "");
        c.english =
            "d88cut: wrote 0 of the 32 files of the set into /home/me/cut\n"
            "  no disk of the set is in other.d88: d88info other.d88 tells why.\n";
        cases.push_back(c);
    }
    {
        // A name that would act on the terminal is escaped, even in a command.
        Case c{"not a D88 image, named oddly", noDisk(), cut("a\x1B[2J.txt"), ""};
        // The one byte 1B is shown as the four characters \x1B, both where the name is told and
        // where it stands in the command.
        c.english =
            "d88cut: wrote 0 of the 32 files of the set into /home/me/cut\n"
            "  a\\x1B[2J.txt does not look like a D88 image: d88info a\\x1B[2J.txt tells "
            "why.\n";
        cases.push_back(c);
    }
    {
        // An invisible character would make the name look like c.d88.
        Case c{"not a D88 image, named with an invisible character", noDisk(),
               cut("c\xE2\x80\x8B.d88"), ""};
        // A zero width space is the three bytes E2 80 8B in UTF-8, and each byte gets an escape of
        // its own.
        c.english =
            "d88cut: wrote 0 of the 32 files of the set into /home/me/cut\n"
            "  c\\xE2\\x80\\x8B.d88 does not look like a D88 image: d88info "
            "c\\xE2\\x80\\x8B.d88 tells why.\n";
        cases.push_back(c);
    }
    {
        Case c{"two images given", CutResult{}, RunEnd{}, ""};
        c.end.kind = RunEnd::Kind::kUsage;
        // Only the name with a space needs quotes, and their kind follows the shell of the
        // platform: double on Windows, single elsewhere. The name a.d88 stays bare.
        c.end.images = {"a.d88", "my c.d88"};
#ifdef _WIN32
        const std::string quoted = "\"my c.d88\"";
#else
        const std::string quoted = "'my c.d88'";
#endif
        c.english =
            "d88cut cuts one image at a time. For the commands that join several into one:\n"
            "  d88info a.d88 " +
            quoted + "\n" + kMoreHelp;
        cases.push_back(c);
    }
    {
        Case c{"no image, in a window of its own", CutResult{}, RunEnd{}, ""};
        c.end.kind = RunEnd::Kind::kUsage;
        // The same usage end as in the next case, and no images in either: the window alone
        // decides between the hint about dropping a file and the one about options.
        c.around.ownWindow = true;
        c.english = "To cut an image, drop its file on d88cut.exe.\n";
        cases.push_back(c);
    }
    {
        Case c{"no image, from a prompt", CutResult{}, RunEnd{}, kMoreHelp};
        c.end.kind = RunEnd::Kind::kUsage;
        cases.push_back(c);
    }
    {
        Case c{"cannot open", CutResult{}, cut("gone.d88"),
               "d88cut: cannot open gone.d88: No such file or directory\n"};
        c.end.kind = RunEnd::Kind::kCannotOpen;
        // The reason is given as plain text and must come out unchanged, so the case does not
        // depend on the wording of the C library.
        c.end.reason = "No such file or directory";
        cases.push_back(c);
    }
    {
        Case c{"disks whose headers run on", diskBOnly(), cut("b.d88"), ""};
        // addDisk would number these two disks 1 and 2. Giving them 3 and 5 shows that the line
        // names verdict.index and not the place in the list.
        for (const int index : {3, 5}) {
            cutter::DiskRecord& disk = addDisk(c.tally, "");
            disk.verdict.index = index;
            disk.ranOn = true;
        }
        c.english = kWroteTwo + kNotAcd +
                    "  disks 3 and 5 not read to the end: the sector headers run on further than "
                    "any\n    real disk's; d88info b.d88 tells more.\n";
        cases.push_back(c);
    }
    {
        Case c{"dropped, cut beside the image", diskBOnly(), cut("/home/me/images/b.d88"),
               kWroteTwo + kNotAcd};
        // An own window adds nothing by itself: with the kind of the drop folder left at its
        // default, no line about the image's folder is expected.
        c.around.ownWindow = true;
        c.around.drop.imageFolder = "/home/me/cut";
        cases.push_back(c);
    }
    {
        Case c{"dropped from a zip, cut into the current folder", diskBOnly(),
               cut("/tmp/zip1/b.d88"), ""};
        c.around.ownWindow = true;
        // The note on where the files went stands right after the count and before the missing
        // disks, as it does for an unwritable folder below.
        c.around.drop = {d88cut::DropFolder::Kind::kTemporary, "/tmp/zip1"};
        c.english = kWroteTwo +
                    "  not beside the image: its folder /tmp/zip1 is a temporary one, emptied "
                    "without\n    asking (an image dragged out of a zip lands there).\n" +
                    kNotAcd;
        cases.push_back(c);
    }
    {
        Case c{"dropped from a CD, cut into the current folder", diskBOnly(), cut("/media/cdrom/b.d88"),
               kWroteTwo + "  not beside the image: its folder /media/cdrom cannot be written to.\n" +
                   kNotAcd};
        c.around.ownWindow = true;
        c.around.drop = {d88cut::DropFolder::Kind::kUnwritable, "/media/cdrom"};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(joined(closing(c.tally, c.end, c.around, Language::kEnglish)), c.english)
            << c.what;
        // Japanese says as much, line for line.
        const std::vector<std::string> japanese =
            closing(c.tally, c.end, c.around, Language::kJapanese);
        // Only the number of lines is compared here, so a note left out of one language fails. The
        // Japanese wording is checked in the tests below.
        EXPECT_EQ(japanese.size(), closing(c.tally, c.end, c.around, Language::kEnglish).size())
            << c.what;
    }
}

// At most eight doubtful files are named, then how many more.
TEST(ClosingLines, NameTheFilesFromDoubtfulSectors) {
    CutResult run = noDisk();
    addDisk(run, "Disk A");
    for (const cutter::SetFileRecord& file : cutter::setFiles()) {
        if (file.disk == "Disk A") {
            // The size is read before this file's name is inserted, so it runs 0, 1, 2 and on. The
            // first 11 files, at sizes 0 to 10, are doubtful: 8 are named and 3 are left for
            // "more".
            addStep(run, file.name, StepRecord::State::kComplete, run.writes.written.size() < 11);
            run.writes.written.insert(file.name);
        }
    }
    // Looks for the one passage instead of comparing the whole text, since the other lines about
    // Disk A do not matter here.
    const std::string english = joined(closing(run, cut("a.d88"), home(), Language::kEnglish));
    EXPECT_NE(english.find("  11 files taken from sectors dumped with errors, and may be wrong:\n"
                           "    DRIVER, MA100, MA101, MA102, MA103, MA104, MA105, MA106 and 3 "
                           "more.\n"
                           "    d88info a.d88 lists them.\n"),
              std::string::npos)
        << english;
    const std::string japanese = joined(closing(run, cut("a.d88"), home(), Language::kJapanese));
    EXPECT_NE(japanese.find(u8"    DRIVER、MA100、MA101、MA102、MA103、MA104、MA105、MA106 ほか 3 個。\n"),
              std::string::npos)
        << japanese;
    // Fewer than nine are all named.
    CutResult eight = noDisk();
    addDisk(eight, "Disk B");
    addStep(eight, "MA200", StepRecord::State::kComplete, true);
    // A file that is short as well as doubtful is still named. Two names are joined by "and" with
    // no comma.
    addStep(eight, "MB200", StepRecord::State::kShort, true);
    eight.writes.written = {"MA200", "MB200"};
    EXPECT_NE(joined(closing(eight, cut("b.d88"), home(), Language::kEnglish))
                  .find("    MA200 and MB200.\n"),
              std::string::npos);
}

// Compares the whole Japanese text for a run with one file written and one passed over. Disk B's
// two files are both accounted for, so the missing disks still stand for 30.
TEST(ClosingLines, InJapanese) {
    CutResult tally = noDisk();
    addDisk(tally, "Disk B");
    addStep(tally, "MA200", StepRecord::State::kComplete);
    addStep(tally, "MB200", StepRecord::State::kNotWritten);
    tally.writes.written = {"MA200"};
    EXPECT_EQ(joined(closing(tally, cut("b.d88"), home(), Language::kJapanese)),
              u8"d88cut: セットの 32 ファイルのうち 1 ファイルを /home/me/cut に書き出しました。\n"
              u8"  このイメージにないディスク: Disk A、Disk C、Disk D（セットの 30 ファイル）。\n"
              u8"  1 ファイルは、イメージが途中で終わっているかセクタが欠けているため書き出して"
              u8"いません。\n"
              u8"    d88info b.d88 で一覧できます。\n");
}

}  // namespace
