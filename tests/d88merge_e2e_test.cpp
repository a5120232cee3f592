// d88merge as a user runs it: the real program on dumps built here, every
// byte of its report and of the image it writes compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "d88merge/merge_run.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using testsupport::bytesEqual;
using testsupport::ProcessResult;
using testsupport::TempDir;

// Builds D88 images in a temporary folder, runs d88merge on them and checks the exit status, the
// printed text and the image left behind. Most inputs come from one sample image: sectors are
// spoiled in copies of it, so the untouched sample, or a copy with just the shared damage, is the
// expected result. merge() starts the program inside the test's own folder, which is why bare
// names work as arguments and appear in the reports. The test of dropped images calls
// d88merge::run in this process instead. Tests that need strace, floptool or a terminal are built
// only off Windows.
Bytes sample() {
    bool ok = false;
    Bytes bytes = d88build::readFile(D88CUT_SAMPLE_IMAGE, &ok);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, so GoogleTest allows it
    // only in functions returning void.
    EXPECT_TRUE(ok);
    return bytes;
}

// args leaves out the program's own name. input is the path of a file to feed to standard input,
// not the bytes themselves.
ProcessResult merge(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
    ProcessResult r =
        testsupport::runProcess(testsupport::toolPath(D88MERGE_EXE_NAME), args, dir.path(), input);
    // The expected texts end their lines with a plain \n, so both streams are brought to that form
    // before a comparison. Images are read from the folder by d88build::readFile and do not pass
    // through here.
    r.out = testsupport::normalizeNewlines(r.out);
    r.err = testsupport::normalizeNewlines(r.err);
    return r;
}

// Two dumps of the sample: MA102 damaged in each, in another sector; MA105
// in the same sector of both.
struct TwoDumps {
    // Members are initialised in the order they are declared: one must stand before two, which
    // copies it while it is still undamaged. The constructor body spoils them only afterwards.
    Bytes one = sample();
    Bytes two = one;
    Bytes merged;  // what they merge to
    TwoDumps() {
        // The numbers are track and sector. A track counts both sides of a cylinder, so track 60
        // is reported as (30,0,1): 60 / 2 = cylinder 30, side 0, sector 1. On track 34 the dumps
        // lose different sectors, 3 and 4, so each can mend the other.
        d88build::spoilSector(one, 34, 3);
        d88build::spoilSector(two, 34, 4);
        d88build::spoilSector(one, 60, 1);
        d88build::spoilSector(two, 60, 1);
        // Starts from a fresh sample, because sectors 3 and 4 of track 34 are each clean in one
        // dump. Only sector 1 of track 60 is spoiled in both and stays bad in the expected image.
        merged = sample();
        d88build::spoilSector(merged, 60, 1);
    }
};

// Just 1 sector is said to come from two.d88: sector 3 of track 34. Sector 4 is bad in two.d88 but
// already clean in one.d88, the first dump, so nothing has to be fetched for it. The text is
// compared whole, and the wildcard test uses it too, so a change of wording in the program must be
// made here as well.
const char kTwoDumpsReport[] =
    "Wrote merged.d88: 4 disks from 2 dumps.\n"
    "Disk 1 (Disk A): disk 1 of one.d88, disk 1 of two.d88\n"
    "  from disk 1 of two.d88: 1 sector\n"
    "  still not read clean: 1 sector, to read again:\n"
    "    track 60: (30,0,1)\n"
    "  MA102: damaged in each dump, complete merged\n"
    "  MA105: still damaged, sectors (30,0,1)\n"
    "Disk 2 (Disk B): disk 2 of one.d88, disk 2 of two.d88\n"
    "  every sector read clean\n"
    "Disk 3 (Disk C): disk 3 of one.d88, disk 3 of two.d88\n"
    "  every sector read clean\n"
    "Disk 4 (Disk D): disk 4 of one.d88, disk 4 of two.d88\n"
    "  every sector read clean\n"
    "Kept apart: disk 2 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track 0, "
    "read clean in both.\n"
    "Kept apart: disk 3 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track 0, "
    "read clean in both.\n"
    "Kept apart: disk 4 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track 0, "
    "read clean in both.\n"
    "To cut its files: d88cut merged.d88\n";

TEST(D88MergeE2ETest, TwoDamagedDumpsOfTheSampleMergeAndSayWhatIsStillBad) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    const ProcessResult r = merge(dir, {"merged.d88", "one.d88", "two.d88"});
    // A sector that is bad in both dumps is reported but does not make the run fail: the status is
    // 0 although (30,0,1) must be read again.
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kTwoDumpsReport);
    EXPECT_TRUE(bytesEqual(dumps.merged, d88build::readFile(dir.file("merged.d88"))));
    // The full listing also shows that the program leaves no scratch file beside the merged image.
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"merged.d88", "one.d88", "two.d88"}));
}

// A file one dump already holds complete is no gain of the merge: the
// report names only files better merged than in every dump, as the advice
// of d88info and d88cut does.
TEST(D88MergeE2ETest, AFileCompleteInOneDumpIsNotSaidToBeChanged) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("clean.d88", sample());
    // clean.d88 comes second, so the merge has to take from it both sectors one.d88 lacks: sector
    // 3 of track 34 and sector 1 of track 60. That is the "2 sectors" below, and no MA102 or MA105
    // line may follow it.
    const ProcessResult r = merge(dir, {"merged.d88", "one.d88", "clean.d88"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(bytesEqual(
        "Wrote merged.d88: 4 disks from 2 dumps.\n"
        "Disk 1 (Disk A): disk 1 of one.d88, disk 1 of clean.d88\n"
        "  from disk 1 of clean.d88: 2 sectors\n"
        "  every sector read clean\n"
        "Disk 2 (Disk B): disk 2 of one.d88, disk 2 of clean.d88\n"
        "  every sector read clean\n"
        "Disk 3 (Disk C): disk 3 of one.d88, disk 3 of clean.d88\n"
        "  every sector read clean\n"
        "Disk 4 (Disk D): disk 4 of one.d88, disk 4 of clean.d88\n"
        "  every sector read clean\n"
        "Kept apart: disk 2 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track "
        "0, read clean in both.\n"
        "Kept apart: disk 3 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track "
        "0, read clean in both.\n"
        "Kept apart: disk 4 of one.d88 differs from disk 1 of one.d88 in sector (0,0,1) of track "
        "0, read clean in both.\n"
        "To cut its files: d88cut merged.d88\n",
        r.out));
    EXPECT_TRUE(bytesEqual(sample(), d88build::readFile(dir.file("merged.d88"))));
}

TEST(D88MergeE2ETest, ADumpFromStandardInputMergesAsAFileDoes) {
    TempDir dir;
    const TwoDumps dumps;
    const std::string one = dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    // The dash stands for a dump only after OUT; as OUT itself it is refused, as the usage test
    // checks. The report then says "standard input" where a file name would stand.
    const ProcessResult r = merge(dir, {"merged.d88", "-", "two.d88"}, one);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(bytesEqual(dumps.merged, d88build::readFile(dir.file("merged.d88"))));
    EXPECT_NE(r.out.find("Disk 1 (Disk A): disk 1 of standard input, disk 1 of two.d88\n"),
              std::string::npos)
        << r.out;
}

TEST(D88MergeE2ETest, ADumpCutShortIsMergedAsFarAsItGoesAndNamed) {
    TempDir dir;
    const Bytes whole = sample();
    Bytes cut = whole;
    // Inside Disk D's last track: the other dump holds what is cut off.
    cut.resize(cut.size() - 3000);
    dir.write("cut.d88", cut);
    Bytes other = whole;
    // Track 10 of the first disk lies far ahead of the cut, so cut.d88 still holds this sector
    // clean. Each dump has what the other lacks, and the merge must equal the whole sample.
    d88build::spoilSector(other, 10, 1);
    dir.write("other.d88", other);
    const ProcessResult r = merge(dir, {"out/merged.d88", "cut.d88", "other.d88"});
    // No folder out/: nothing is written.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "d88merge: cannot write out/merged.d88: its folder cannot be entered\n");
    fs::create_directory(dir.path() / "out");
    // The same command again: the folder is all that has changed, so the success shows that it
    // alone was in the way.
    const ProcessResult written = merge(dir, {"out/merged.d88", "cut.d88", "other.d88"});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_NE(written.out.find("cut.d88 is cut short: its disks are merged as far as they go.\n"),
              std::string::npos)
        << written.out;
    // The command in the words of the system's own shell.
#ifdef _WIN32
    EXPECT_EQ(testsupport::linesOf(written.out).back(), "To cut its files: d88cut out\\merged.d88");
#else
    EXPECT_EQ(testsupport::linesOf(written.out).back(), "To cut its files: d88cut out/merged.d88");
#endif
    EXPECT_TRUE(bytesEqual(whole, d88build::readFile(dir.file("out/merged.d88"))));
}

TEST(D88MergeE2ETest, OutIsNeverOneOfTheDumps) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    // The second name is spelt differently from the argument two.d88 but leads to the same file,
    // so comparing the names as text would not be enough.
    std::vector<std::string> names = {"one.d88", "./two.d88"};
#ifndef _WIN32
    // A hard link is a second name for the same file, with no link to follow: resolving paths
    // would not show that it is one.d88. Only the identity of the file does.
    fs::create_hard_link(dir.path() / "one.d88", dir.path() / "hard.d88");
    // The target is relative and is looked up from the folder the link lies in, so it finds
    // two.d88 there.
    fs::create_symlink("two.d88", dir.path() / "soft.d88");
    names.push_back("hard.d88");
    names.push_back("soft.d88");
#endif
    for (const std::string& out : names) {
        SCOPED_TRACE(out);
        const ProcessResult r = merge(dir, {out, "one.d88", "two.d88"});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("; name the merged image apart from the dumps. Nothing was written\n"),
                  std::string::npos)
            << r.err;
    }
    // Checked after the loop, so one look covers the runs under every name: none of them may have
    // changed a dump.
    EXPECT_TRUE(bytesEqual(dumps.one, d88build::readFile(dir.file("one.d88"))));
    EXPECT_TRUE(bytesEqual(dumps.two, d88build::readFile(dir.file("two.d88"))));
}

TEST(D88MergeE2ETest, ADumpThatCannotBeOpenedLeavesTheOthersMerged) {
    TempDir dir;
    const Bytes whole = sample();
    dir.write("one.d88", whole);
    const ProcessResult r = merge(dir, {"merged.d88", "missing.d88", "one.d88"});
    // The merged image is written, yet the status is 1, so that a script notices a dump was left
    // out.
    EXPECT_EQ(r.exitStatus, 1);
    // rfind with position 0 matches only at the start of the text. What follows the prefix is the
    // reason, whose wording may differ between systems, so it is not compared.
    EXPECT_EQ(r.err.rfind("d88merge: cannot open missing.d88: ", 0), 0u) << r.err;
    EXPECT_TRUE(bytesEqual(whole, d88build::readFile(dir.file("merged.d88"))));
    // Only dumps that could be opened are counted: two were named, one is reported.
    EXPECT_NE(r.out.find("from 1 dump.\n"), std::string::npos) << r.out;
}

TEST(D88MergeE2ETest, NothingIsWrittenWhenNoDiskCouldBeRead) {
    TempDir dir;
    // A hundred zero bytes open without trouble but hold no disk, which parts this case from the
    // missing file.
    dir.write("empty.d88", Bytes(100, 0));
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"merged.d88", "missing.d88"}, "d88merge: no dump could be opened; nothing was written\n"},
        {{"merged.d88", "empty.d88"},
         "d88merge: the dumps hold no D88 disk; nothing was written\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = merge(dir, c.args);
        EXPECT_EQ(r.exitStatus, 1);
        const std::vector<std::string> lines = testsupport::linesOf(r.err);
        // Fatal, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, because a message about the single dump may come before
        // it. linesOf drops the newline, so it is put back here.
        EXPECT_EQ(lines.back() + "\n", c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"empty.d88"}));
}

TEST(D88MergeE2ETest, UsageHelpAndVersion) {
    TempDir dir;
    const std::string usage =
        "Usage: d88merge OUT.d88 DUMP.d88 [DUMP.d88 ...]\n"
        "       d88merge -h | --help | --version\n";
    // No argument, OUT without a dump, and an unknown option. The first element has to spell out
    // its type: the element type of the list is deduced from it, and bare braces would give
    // nothing to deduce.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"merged.d88"}, {"-x", "a.d88", "b.d88"}}) {
        const ProcessResult r = merge(dir, args);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
    EXPECT_EQ(merge(dir, {"-", "a.d88"}).exitStatus, 1);
    const ProcessResult help = merge(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // Help asked for goes to standard output and opens with the usage; after a wrong call the same
    // text goes to standard error, and standard output stays empty.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);
    EXPECT_EQ(merge(dir, {"-h"}).out, help.out);
    const ProcessResult version = merge(dir, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("d88merge (d88cut) ", 0), 0u);
    EXPECT_TRUE(dir.fileNames().empty());
}

TEST(D88MergeE2ETest, WildcardsAreTheProgramsToExpandOnWindowsOnly) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    // merged.d88 does not exist yet, so the pattern fits just the two dumps.
    const ProcessResult r = merge(dir, {"merged.d88", "*.d88"});
#ifdef _WIN32
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, kTwoDumpsReport);
    EXPECT_TRUE(bytesEqual(dumps.merged, d88build::readFile(dir.file("merged.d88"))));
#else
    // Here the shell expands them: a name that holds a `*` is a name.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err.rfind("d88merge: cannot open *.d88: ", 0), 0u) << r.err;
#endif
}

// Images dropped on the program, in a console window of its own, are all
// dumps: the merge goes beside the first under a name nothing has yet.
TEST(D88MergeE2ETest, ADropWritesMergedBesideTheFirstImageUnderAFreeName) {
    TempDir dir;
    const TwoDumps dumps;
    const std::string one = dir.write("one.d88", dumps.one);
    const std::string two = dir.write("two.d88", dumps.two);
    // run() works in this process, so a change of the current folder would outlast the call and
    // reach later tests. The folder is kept here and set again after each call, before anything is
    // checked.
    const fs::path before = fs::current_path();
    std::vector<std::string> written;
    // Each turn leaves its image in place, so the next one finds that name taken: merged, then
    // merged-2, then merged-3.
    for (const char* name : {"merged.d88", "merged-2.d88", "merged-3.d88"}) {
        std::ostringstream out, err;
        const int status =
            d88merge::run({"d88merge", one, two}, out, err, platform::Language::kEnglish, true);
        fs::current_path(before);
        EXPECT_EQ(status, 0) << err.str();
        EXPECT_EQ(testsupport::linesOf(out.str()).front(),
                  "Wrote " + dir.file(name) + ": 4 disks from 2 dumps.");
        EXPECT_TRUE(bytesEqual(dumps.merged, d88build::readFile(dir.file(name))));
    }
    // Not a drop: a first name that is no file yet is OUT.
    std::ostringstream out, err;
    // The last argument is true as in the loop, so what differs is the first name: new.d88 does
    // not exist, which makes it OUT and leaves one.d88 the only dump. The result is that dump byte
    // for byte, damage included.
    EXPECT_EQ(d88merge::run({"d88merge", dir.file("new.d88"), one}, out, err,
                            platform::Language::kEnglish, true),
              0);
    fs::current_path(before);
    EXPECT_TRUE(bytesEqual(dumps.one, d88build::readFile(dir.file("new.d88"))));
}

TEST(D88MergeE2ETest, ADiskWhoseHeadersRunOnIsSetApartAndNamed) {
    TempDir dir;
    const d88build::Disk disk = d88build::makeSetDisk(0x88, [](std::size_t at) {
        // at * 131 alone repeats every 256 bytes. The second term shifts each block of 1024: at =
        // 0 gives 0, while at = 1024 gives 7, so blocks cannot be mistaken for one another.
        return static_cast<std::uint8_t>((at * 131 + (at >> 10) * 7) & 0xFF);
    });
    dir.write("dumps.d88",
              d88build::serialize(std::vector<d88build::Disk>{disk, d88build::runOnDisk(0x02)}));
    const ProcessResult r = merge(dir, {"merged.d88", "dumps.d88"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("Set apart, not merged: disk 2 of dumps.d88, whose sector headers run on "
                         "further than any real disk's.\n"),
              std::string::npos)
        << r.out;
    // The merged image holds the first disk alone. Setting the other apart is reported but is no
    // failure, so the status above is 0.
    EXPECT_TRUE(bytesEqual(d88build::serialize(disk), d88build::readFile(dir.file("merged.d88"))));
}

TEST(D88MergeE2ETest, TooManyDifferentDisksAreRefused) {
    TempDir dir;
    // 65 disks, each of its own bytes.
    std::vector<d88build::Disk> disks;
    for (int d = 0; d < 65; ++d) {
        disks.push_back(d88build::makeSetDisk(0x88, [d](std::size_t at) {
            // At the same place two disks differ by a multiple of 17, and 17 is odd, so the low
            // byte cannot repeat within 65 disks: at = 0 gives 0 for disk 0, 17 for disk 1 and 64
            // for disk 64.
            return static_cast<std::uint8_t>(
                (at * 31 + static_cast<std::size_t>(d) * 17 + (at >> 9)) & 0xFF);
        }));
    }
    Bytes all = d88build::serialize(disks);
    // The reader counts 64 disks of an image: the 65th is a dump of its own.
    const std::size_t last = all.size() / 65 * 64;
    dir.write("a.d88", Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(last)));
    dir.write("b.d88", Bytes(all.begin() + static_cast<std::ptrdiff_t>(last), all.end()));
    const ProcessResult r = merge(dir, {"merged.d88", "a.d88", "b.d88"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err,
              "d88merge: the dumps hold 65 different disks, more than the 64 one image holds; "
              "nothing was written\n");
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"a.d88", "b.d88"}));
}

#ifndef _WIN32
// A dump that fails to be read, here from its second read on, is merged as
// far as it was read; OUT is written from the others, and the exit status
// says that not all was read.
TEST(D88MergeE2ETest, ADumpWithAReadErrorLeavesOutWrittenFromTheRest) {
    const std::string strace = testsupport::findOnPath("strace");
    if (strace.empty()) {
        GTEST_SKIP() << "no strace to fail the reads";
    }
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    // strace fails only pread64 calls on two.d88, from the second on, with EIO. This relies on the
    // program reading its dumps by pread64. The trace goes to /dev/null to keep it out of the
    // error text checked below, and strace passes on the exit status of the program it runs.
    const ProcessResult r = testsupport::runProcess(
        strace,
        {"-o", "/dev/null", "-P", "two.d88", "-e", "trace=pread64", "-e",
         "inject=pread64:error=EIO:when=2+", testsupport::toolPath(D88MERGE_EXE_NAME), "merged.d88",
         "one.d88", "two.d88"},
        dir.path());
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("d88merge: two.d88: read error: Input/output error; its disks are "
                         "merged as far as they were read\n"),
              std::string::npos)
        << r.err;
    const Bytes merged = d88build::readFile(dir.file("merged.d88"));
    // Fatal, because the range taken below would run past the end of a shorter image. The merged
    // image may be longer than one.d88, so only its front is compared.
    ASSERT_GE(merged.size(), dumps.one.size());
    EXPECT_TRUE(bytesEqual(
        dumps.one,
        Bytes(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(dumps.one.size()))));
}

// A D88 reader written elsewhere, MAME's floptool, takes the merged disk
// for a D88 disk and for the very disk the dumps were made of: its own
// conversion of both to its flux format is the same, byte for byte.
TEST(D88MergeE2ETest, FloptoolReadsTheMergedDiskAsTheDiskDumped) {
    const std::string floptool = testsupport::findOnPath("floptool");
    if (floptool.empty()) {
        GTEST_SKIP() << "no floptool (Debian: mame-tools)";
    }
    TempDir dir;
    d88build::Disk disk = d88build::makeSetDisk(0x88, [](std::size_t at) {
        return static_cast<std::uint8_t>((at * 131 + (at >> 10) * 7) & 0xFF);
    });
    // Must be taken before the disk is changed below: it is both the image to compare with and the
    // base of the second dump.
    const Bytes clean = d88build::serialize(disk);
    // Dumps laid out in another order than the tracks', each with errors
    // where the other is clean, and one missing a sector.
    disk.layoutOrder = {79, 78, 40, 3};
    // Removes the third sector of track 12 from the first dump alone. The merge has to take it
    // from two.d88, along with sector 1 of track 20, while sector 2 of track 21 has to come from
    // one.d88.
    disk.tracks[12].sectors.erase(disk.tracks[12].sectors.begin() + 2);
    Bytes one = d88build::serialize(disk);
    Bytes two = clean;
    d88build::spoilSector(one, 20, 1);
    d88build::spoilSector(two, 21, 2);
    dir.write("clean.d88", clean);
    dir.write("one.d88", one);
    dir.write("two.d88", two);
    // Fatal, since without a merged image floptool would have nothing to read.
    ASSERT_EQ(merge(dir, {"merged.d88", "one.d88", "two.d88"}).exitStatus, 0);
    const ProcessResult identified =
        testsupport::runProcess(floptool, {"identify", "merged.d88"}, dir.path());
    EXPECT_EQ(identified.exitStatus, 0);
    EXPECT_NE(identified.out.find("d88 D88 disk image"), std::string::npos) << identified.out;
    for (const char* name : {"clean", "merged"}) {
        const ProcessResult converted = testsupport::runProcess(
            floptool,
            {"flopconvert", "d88", "mfi", std::string(name) + ".d88", std::string(name) + ".mfi"},
            dir.path());
        EXPECT_EQ(converted.exitStatus, 0) << converted.out << converted.err;
    }
    const Bytes cleanFlux = d88build::readFile(dir.file("clean.mfi"));
    // Two empty results would compare equal, so the conversion must first be shown to have given
    // something.
    EXPECT_FALSE(cleanFlux.empty());
    EXPECT_TRUE(bytesEqual(cleanFlux, d88build::readFile(dir.file("merged.mfi"))));
}

TEST(D88MergeE2ETest, TheReportIsInJapaneseAtAJapaneseTerminal) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    const std::string exe = testsupport::toolPath(D88MERGE_EXE_NAME);
    // Unlike merge(), runWith takes the program's name as the first argument too. Both streams go
    // to a terminal, so the whole text is read from r.terminal.
    const testsupport::ChildRun r = testsupport::runWith(
        exe, {exe, "merged.d88", "one.d88", "two.d88"}, dir.path(), testsupport::Sink::kTerminal,
        testsupport::Sink::kTerminal, "ja_JP.UTF-8");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = testsupport::linesOf(r.terminal);
    ASSERT_FALSE(lines.empty());
    // The u8 prefix keeps the expected bytes UTF-8 whatever character set the compiler uses. Such
    // literals are plain char only up to C++17; with the char8_t of C++20 these comparisons with
    // std::string would not compile.
    EXPECT_EQ(lines.front(), u8"merged.d88 を書きました: 2 個のダンプから 4 枚のディスク。");
    EXPECT_NE(r.terminal.find(u8"  MA102: どのダンプでも損傷、まとめて完全\n"), std::string::npos)
        << r.terminal;
    EXPECT_EQ(lines.back(), u8"ファイルを切り出すには: d88cut merged.d88");
    // The language changes the report alone: the image is the same as in the English runs.
    EXPECT_TRUE(bytesEqual(dumps.merged, d88build::readFile(dir.file("merged.d88"))));
}
#endif

}  // namespace
