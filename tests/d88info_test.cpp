// d88info on built images, checked against what d88cut actually does with
// the same images.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "d88/d88_image.h"
#include "d88cut_version.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"
#include "d88info/image_analysis.h"
#include "d88info/info_report.h"
#include "d88info/text_printer.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;
using testsupport::kDiskAId;
using testsupport::kDiskBId;
using testsupport::kDiskCId;
using testsupport::kDiskDId;
using testsupport::TempDir;
using testsupport::infoIn;

// Byte `at` of a disk's sector data. 91 * at alone repeats every 256 bytes, which would make all
// 1024-byte sectors alike; adding at >> 10 moves each 1024-byte block on by one, so a tool that
// takes the wrong neighbouring sector gives different bytes. For example at 0 gives 0x00, while at
// 1024 gives 93184 mod 256 = 0 plus 1 = 0x01.
std::uint8_t contents(std::size_t at) {
    return static_cast<std::uint8_t>(at * 91 + (at >> 10));
}

// An intact disk of the set with the identification byte `id`, filled from contents(). It is
// returned by value, so a test can damage its copy before serializing it without touching another
// test's disk.
Disk setDisk(std::uint8_t id) {
    return d88build::makeSetDisk(id, contents);
}

// The order matters: disks are numbered by their place in the image, so A is 0, B is 1, C is 2 and
// D is 3. CompleteSet relies on this when it checks which disks the pieces of MA302 come from.
std::vector<Disk> fullSet() {
    return {setDisk(kDiskAId), setDisk(kDiskBId), setDisk(kDiskCId), setDisk(kDiskDId)};
}

// One run of d88info seen from two sides: the printed text with its file lines picked apart, and
// the model computed in this process. parse() fills the text side and leaves `model` empty;
// check() adds the model, so that the two can be compared.
struct Report {
    // name -> the words after its size, for every file line
    std::map<std::string, std::string> files;
    // The number in the size column, which is the file's full length even when less could be read:
    // a line "768 bytes  short, 512 read" puts 768 here and leaves the 512 in the words of
    // `files`.
    std::map<std::string, int> sizes;
    // The whole text as given to parse(), kept for searches of lines that are not file lines and
    // for failure messages.
    std::string text;
    // The facts, as d88info's model has them.
    d88info::RunReport model;
    // What the model says of one file of the first image. It needs a Report whose model is filled,
    // as check() returns it: on one that comes from info() or parse() alone, images.at(0) throws.
    // The reference points into this Report and must not outlive it.
    const d88info::FileResult& result(const std::string& name) const {
        return model.images.at(0).record.file(name)->result;
    }
};

// Picks the file lines out of a report: four spaces, a name, a number and the word "bytes". Lines
// that do not fit are passed over, not reported as errors. When a name occurs twice the later line
// wins, so text that covers several images has to be cut down to one part first.
Report parse(const std::string& text) {
    Report r;
    r.text = text;
    for (const std::string& line : testsupport::linesOf(text)) {
        // "    MA103          768 bytes  short, 512 read: ..."
        std::istringstream in(line);
        // Formatted reading skips the padding between the columns, so the column widths do not
        // matter here.
        std::string name, bytes;
        int size = 0;
        // The order of the tests counts: the stream is read only once the indent has been checked.
        // "    MA302 piece   2816 bytes" is dropped because "piece" is no number, so a piece of
        // MA302 does not count as the file; the lines that wrap lists of names fail the same way.
        if (line.rfind("    ", 0) != 0 || line.rfind("    track", 0) == 0 ||
            !(in >> name >> size >> bytes) || bytes != "bytes") {
            continue;
        }
        std::string state;
        // Reads on from just after "bytes", so what is left is the padding and the words of the
        // state; the padding is taken off below.
        std::getline(in, state);
        r.files[name] = state.substr(state.find_first_not_of(' '));
        r.sizes[name] = size;
    }
    return r;
}

// Runs the built d88cut and d88info as processes, each in a directory of its own. GoogleTest
// builds a new fixture for every test, so the directories start empty each time and nothing one
// test cuts is seen by the next.
class D88InfoTest : public ::testing::Test {
  protected:
    // Runs d88info on one image that it is expected to report on without complaint, in a directory
    // that must still be empty afterwards. `image` has to be a path that holds from infoDir_, such
    // as the ones images_.write() gives. The model of the result stays empty.
    Report info(const std::string& image) {
        const auto result = testsupport::runProcess(info_, {image}, infoDir_.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(infoDir_.fileNames().empty()) << "d88info writes no files";
        // Line ends are made alike first, so the searches for "\n" in the tests hold on Windows
        // too.
        return parse(testsupport::normalizeNewlines(result.out));
    }

    // Runs both tools on `disks` and checks what d88info's model says of
    // every file of the set against the file d88cut left: complete and short
    // files exist with that size, files not written do not exist; and every
    // file line of the text against the model. d88cut ends with
    // `cutStatus`.
    Report check(const std::vector<Disk>& disks, int cutStatus = 0) {
        // The file name is fixed, so a second call within a test replaces the image. cutDir_ is
        // not emptied, though: files of an earlier cut remain and would upset the "does not exist"
        // checks below, unless both cuts yield the same files.
        const std::string image = images_.write("image.d88", d88build::serialize(disks));
        const auto cut = testsupport::runProcess(cut_, {image}, cutDir_.path());
        EXPECT_EQ(cut.exitStatus, cutStatus);
        // Three views of one image meet here: the files d88cut left, the text d88info printed, and
        // the model that analyse() builds in this process. The model is compared with the files
        // first and the text with the model after that, so a disagreement shows which step is at
        // fault.
        Report report = info(image);
        std::ostringstream err;
        report.model = d88info::analyse({image}, false, err);
        EXPECT_EQ(report.model.status, 0) << err.str();
        // Goes over the set as the model lists it, so files that have no line in the text, because
        // their disk is absent, are checked too.
        for (const d88info::SetFileReport& f : report.model.images.at(0).record.files) {
            const fs::path file = cutDir_.path() / f.name;
            SCOPED_TRACE(f.name);
            // A file that is not written must leave nothing behind, not even an empty file. There
            // is then no size to compare, so the loop goes on to the next name.
            if (f.result.outcome == d88info::Outcome::kNotWritten) {
                EXPECT_FALSE(fs::exists(file));
                continue;
            }
            EXPECT_TRUE(fs::exists(file));
            // fs::file_size throws when the file does not exist. The guard keeps one missing file
            // to one failed expectation, and the rest of the set is still checked.
            if (fs::exists(file)) {
                EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(f.result.bytes));
            }
            // Complete and full length must go together both ways: a file called complete with
            // bytes lacking fails, and so does a full one called short. MA103 with 512 of 768
            // bytes passes because both sides are false.
            EXPECT_EQ(f.result.outcome == d88info::Outcome::kComplete, f.result.bytes == f.length);
        }
        // Now the text. Only names that have a file line come up here; a file of an absent disk
        // has none and was covered by the loop above.
        for (const auto& [name, state] : report.files) {
            SCOPED_TRACE(name + ": " + state);
            const d88info::FileResult& r = report.result(name);
            // Only the start is compared, so "complete (joined)" and "complete, but ..." count as
            // complete as well.
            if (state.rfind("complete", 0) == 0) {
                EXPECT_EQ(r.outcome, d88info::Outcome::kComplete);
                EXPECT_EQ(r.bytes, report.sizes.at(name));
            } else if (state.rfind("short, ", 0) == 0) {
                EXPECT_EQ(r.outcome, d88info::Outcome::kShort);
                // "short, " is 7 characters long, so the number starts at index 7; stoi stops at
                // the first character that is no digit, which makes "short, 512 read: ..." give
                // 512.
                EXPECT_EQ(r.bytes, std::stoi(state.substr(7)));
            } else {
                // Whatever is neither complete nor short must be "not written: " with a reason; a
                // state with any other wording fails here and does not slip through.
                EXPECT_EQ(state.rfind("not written: ", 0), 0u);
                EXPECT_EQ(r.outcome, d88info::Outcome::kNotWritten);
            }
        }
        return report;
    }

    // Counts everything in cutDir_. That equals the number of files cut because the images are
    // kept in images_ and never written there.
    std::size_t filesCut() const { return cutDir_.fileNames().size(); }

    const std::string info_ = testsupport::toolPath(D88INFO_EXE_NAME);
    const std::string cut_ = testsupport::toolPath(D88CUT_EXE_NAME);
    // Kept apart on purpose: the images do not count as output of d88cut, and a file that d88info
    // wrote by mistake would stand alone in infoDir_.
    TempDir images_, cutDir_, infoDir_;
};

// Plain search without patterns. Callers put the line's indent and its "\n" into `part` where the
// match has to cover a whole line.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The undamaged case: four disks in one image give the whole set, and the text, the model and the
// cut files agree on it.
TEST_F(D88InfoTest, CompleteSet) {
    const Report r = check(fullSet());
    EXPECT_EQ(r.files.size(), 32u) << r.text;
    for (const d88info::SetFileReport& f : r.model.images.at(0).record.files) {
        EXPECT_EQ(f.result.outcome, d88info::Outcome::kComplete) << f.name;
        EXPECT_EQ(f.result.bytes, f.length) << f.name;
    }
    // MA302 is the one file put together from two disks. The numbers are places in the image, so
    // they follow from the order in fullSet(): C is disk 2 and A is disk 0.
    const d88info::FileResult& joined = r.result("MA302");
    EXPECT_EQ(joined.disk, 2) << "its Disk C piece";
    EXPECT_EQ(joined.otherDisk, 0) << "its Disk A piece";
    // The joined file has its line under its own name, apart from the "MA302 piece" lines that
    // parse() drops.
    EXPECT_EQ(r.files.at("MA302"), "complete (joined)");
    EXPECT_EQ(filesCut(), 32u);
    // Disk 1 starts where disk 0 ends: a header of 688 bytes plus 80 tracks of 5 sectors, each 16
    // bytes of header and 1024 of data. 80 * 5 * 1040 = 416000, and 688 more make 416688.
    EXPECT_TRUE(contains(r.text, "disk 1 at offset 416688 (0x00065BB0)\n"));
    EXPECT_TRUE(contains(r.text, "  media 0x10 (2DD), write-protect 0x00, size 416688\n"));
    EXPECT_TRUE(contains(r.text, "  80 tracks hold sectors\n"));
    EXPECT_TRUE(contains(r.text, "  recognised: Disk C (identification byte 0x03)\n"));
    // Disk C's 2816 bytes and Disk A's 512 make up the 3328 bytes of MA302.
    EXPECT_TRUE(contains(r.text, "    MA302 piece   2816 bytes  supplied by this disk\n"));
    EXPECT_TRUE(contains(
        r.text, "\nsummary: the image yields 32 of the 32 files of the set, 32 complete\n"))
        << r.text;
}

// Damages Disk A in several ways and leaves out Disks B and D. What happens to a file depends on
// where its run of sectors breaks: at the first sector nothing is written, later on the file is
// cut short. The run of d88cut itself still ends with status 0.
TEST_F(D88InfoTest, MissingAndShortSectors) {
    Disk a = setDisk(kDiskAId);
    // Giving the sector another R makes it impossible to find under its ID, though its data is
    // still on the track. It is the first sector of MA102, so no byte of that file can be read.
    // Track 34 is C 17 H 0, as a track's number is 2 * C + H.
    d88build::findSector(a, 34, 3)->r = 9;  // MA102 starts here
    auto& track40 = a.tracks[40].sectors;   // MA103 runs on into 40 R 1
    track40.erase(track40.begin());
    // A sector shorter than its ID promises gives nothing at all: MB105 stays at the 768 bytes
    // read before it, and the 500 bytes present here are not added.
    d88build::findSector(a, 76, 2)->data.resize(500);  // MB105's second sector
    // One sector, two victims: MA302 loses its piece from Disk A and with it the whole file, while
    // MA106 loses its last 1024 bytes, 2304 of 3328 being read before it.
    d88build::findSector(a, 69, 5)->data.resize(100);  // Disk A's piece of MA302
    // Bytes that cannot be printed as they are, to see them come out as \x01 and \xFF in the
    // report. The length 6 counts the four letters and these two bytes.
    a.name = std::string("DISK\x01\xFF", 6);
    a.media = 0x20;
    a.writeProtect = 0x10;
    // With A and C in the image the pieces of MA302 could meet, so its loss comes from the damaged
    // sector and not from an absent disk.
    const Report r = check({a, setDisk(kDiskCId)});
    EXPECT_EQ(r.files.at("MA102"), "not written: C 17 H 0 R 3 N 3 on track 34 missing");
    EXPECT_EQ(r.files.at("MA103"), "short, 512 read: C 20 H 0 R 1 N 3 on track 40 missing");
    EXPECT_EQ(r.files.at("MB105"),
              "short, 768 read: C 38 H 0 R 2 N 3 on track 76 short (500 bytes)");
    EXPECT_EQ(r.files.at("MA107"), "complete");
    EXPECT_TRUE(contains(r.text,
                         "    MA302 piece    512 bytes  cannot be read, 0 of 1024: "
                         "C 34 H 1 R 5 N 3 on track 69 short (100 bytes)\n"))
        << r.text;
    // The text holds only "MA302 piece" lines, which parse() passes over, so the name must not
    // turn up in `files`; the model lists it all the same, as not written.
    EXPECT_EQ(r.files.count("MA302"), 0u) << "never joined";
    EXPECT_EQ(r.result("MA302").outcome, d88info::Outcome::kNotWritten);
    EXPECT_TRUE(contains(r.text, "  name \"DISK\\x01\\xFF\"\n"));
    EXPECT_TRUE(contains(r.text, "  media 0x20 (2HD), write-protect 0x10,"));
    EXPECT_EQ(r.files.at("MA106"),
              "short, 2304 read: C 34 H 1 R 5 N 3 on track 69 short (100 bytes)");
    // Disk A has 18 files of its own and Disk C has 5, and MA302 would make 24. MA102 and MA302
    // are lost, which leaves 22; three of these are short, so 19 are complete.
    EXPECT_TRUE(contains(r.text,
                         "summary: the image yields 22 of the 32 files of the set, "
                         "19 complete, 3 short\n"))
        << r.text;
    EXPECT_TRUE(contains(r.text, "  short: MA103 MA106 MB105\n"));
    EXPECT_TRUE(contains(r.text, "  missing: MA102 MA302 MA200 MB200 MA400"));
    // Short files are written too, so the directory holds 22 files and not 19.
    EXPECT_EQ(filesCut(), 22u);
}

// Three ways for identification to fail, in one image: a byte the set does not use, a sector too
// short to hold the byte, and no such track. None of them stops the tools: each disk gets its own
// reason and d88cut ends with status 0.
TEST_F(D88InfoTest, DisksThatAreNotRecognised) {
    Disk unknown = setDisk(kDiskAId);
    // The identification byte is at index 2 of the first sector of track 48, C 24 H 0 R 1.
    d88build::findSector(unknown, 48, 1)->data[2] = 0x77;
    Disk tiny = setDisk(kDiskAId);
    // Two bytes leave only indexes 0 and 1, so this is the longest sector that still lacks the
    // byte at index 2.
    d88build::findSector(tiny, 48, 1)->data.resize(2);
    Disk noId = setDisk(kDiskAId);
    // Takes away the whole track and not just the sector, so the report has to add "track not in
    // the image", and it counts 79 tracks in place of 80.
    noId.tracks.erase(48);
    noId.media = 0x30;
    const Report r = check({unknown, tiny, noId});
    EXPECT_TRUE(r.files.empty());
    const d88info::ImageReport& image = r.model.images.at(0);
    // An unrecognised disk must have no cutting steps, since without knowing which disk it is
    // there is nothing to look for on it.
    for (std::size_t i = 0; i < image.disks.size(); ++i) {
        EXPECT_FALSE(image.disks[i].recognition.why == cutter::DiskVerdict::Why::kRecognised);
        EXPECT_TRUE(image.steps(i).empty());
    }
    EXPECT_EQ(filesCut(), 0u);
    EXPECT_TRUE(contains(r.text,
                         "  not recognised: identification byte is 0x77 "
                         "(the set uses 0x88 0x02 0x03 0x9E)\n"))
        << r.text;
    EXPECT_TRUE(contains(r.text,
                         "  not recognised: identification sector C 24 H 0 R 1 N 3 on "
                         "track 48 has only 2 bytes\n"));
    EXPECT_TRUE(contains(r.text,
                         "  not recognised: identification sector C 24 H 0 R 1 N 3 on "
                         "track 48 missing (track not in the image)\n"));
    EXPECT_TRUE(contains(r.text, "  media 0x30 (unknown),"));
    EXPECT_TRUE(contains(r.text, "  79 tracks hold sectors\n"));
    EXPECT_TRUE(
        contains(r.text, "summary: the image yields 0 of the 32 files of the set, 0 complete\n"));
}

// Files that hold no disk image at all. d88cut ends with status 0 and cuts nothing, and d88info
// has to explain this without failing itself.
TEST_F(D88InfoTest, FilesThatAreNotD88) {
    Bytes text(5000);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The literal has 18 characters without its closing zero byte, so i % 18 repeats the line
        // and keeps zero bytes out of the text.
        text[i] = static_cast<std::uint8_t>("Not a disk image.\n"[i % 18]);
    }
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    };
    // 500 bytes are fewer than the 688 of a disk header, so not even one disk is listed. The 5000
    // bytes of text are enough for a header: a disk is read out of them and then not recognised.
    for (const Case& c : {Case{"short", Bytes(500, 0x41),
                               ": 0 disks\n  no disk: the file is shorter "
                               "than one disk header (688 bytes)\n"},
                          Case{"text", text, "  not recognised: "}}) {
        SCOPED_TRACE(c.what);
        const std::string image = images_.write(std::string(c.what) + ".d88", c.bytes);
        const auto cut = testsupport::runProcess(cut_, {image}, cutDir_.path());
        EXPECT_EQ(cut.exitStatus, 0);
        // cutDir_ serves both cases, so this also shows that the case before left nothing.
        EXPECT_EQ(filesCut(), 0u);
        const Report r = info(image);
        EXPECT_TRUE(contains(r.text, c.says)) << r.text;
        EXPECT_TRUE(r.files.empty());
        // info() gives only the text, so the model is computed here separately.
        std::ostringstream err;
        const d88info::RunReport model = d88info::analyse({image}, false, err);
        // For the short file there are no disks and the loop does nothing; what holds for both
        // cases is the count of 32 missing files below.
        for (const cutter::DiskRecord& disk : model.images.at(0).record.disks) {
            EXPECT_TRUE(disk.steps.empty());
        }
        EXPECT_EQ(model.images.at(0).record.tally().missing.size(), 32u);
        EXPECT_TRUE(contains(r.text, "summary: the image yields 0 of the 32 files"));
    }
}

// --sectors lists each sector as C/H/R/N in the order of the track, so a gap in the sectors has to
// show as a gap in R.
TEST_F(D88InfoTest, SectorListing) {
    Disk b = setDisk(kDiskBId);
    // Index 2 is the sector with R 3. Track 7 is C 3 H 1, and its line below goes from 3/1/2/3
    // straight to 3/1/4/3.
    b.tracks[7].sectors.erase(b.tracks[7].sectors.begin() + 2);
    const std::string image = images_.write("b.d88", d88build::serialize(b));
    const auto result = testsupport::runProcess(info_, {"--sectors", image}, infoDir_.path());
    EXPECT_EQ(result.exitStatus, 0);
    const std::string out = testsupport::normalizeNewlines(result.out);
    EXPECT_TRUE(contains(out, "    track  48: 24/0/1/3 24/0/2/3 24/0/3/3 24/0/4/3 24/0/5/3\n"))
        << out;
    EXPECT_TRUE(contains(out, "    track   7: 3/1/1/3 3/1/2/3 3/1/4/3 3/1/5/3\n"));
    // The listing wraps its rows, and this holds every line of this report to 80 columns.
    for (const std::string& line : testsupport::linesOf(out)) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// Errors in the arguments and an image that cannot be opened: both give status 1, a message on
// standard error and nothing on standard output.
TEST_F(D88InfoTest, BadArguments) {
    const std::string image = images_.write("b.d88", d88build::serialize(setDisk(kDiskBId)));
    const std::string usage =
        "Usage: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"
        "       d88info -h | --help | --version\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Covers no argument, an option without an image, and an unknown option before and after an
    // image. In the last case the image itself is good, so the empty output shows that the
    // arguments are checked to the end before anything is reported.
    for (const Case& c : {Case{{}, usage}, Case{{"--sectors"}, usage},
                          Case{{"--bytes", image}, "d88info: unknown option --bytes\n" + usage},
                          Case{{image, "-x"}, "d88info: unknown option -x\n" + usage}}) {
        const auto result = testsupport::runProcess(info_, c.args, infoDir_.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(testsupport::normalizeNewlines(result.err), c.err);
    }
    // Gives a path in images_ without writing a file to it.
    const std::string missing = images_.file("missing.d88");
    const auto result = testsupport::runProcess(info_, {missing}, infoDir_.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 compares just the start of the message, which leaves open what follows
    // the path.
    EXPECT_EQ(
        testsupport::normalizeNewlines(result.err).rfind("d88info: cannot open " + missing, 0), 0u)
        << result.err;
}

// The line of the commands that join images, as the system the tests run
// on is given it.
#ifdef _WIN32
const char kJoinAAndC[] = "    cmd /c copy /b \"a.d88\" + \"it's c.d88\" \"set.d88\"\n";
// On Windows both inputs are always in double quotes. The /b makes copy treat the files as binary;
// as text it would stop at the first 0x1A byte.
const char kJoinABAndC[] = "    cmd /c copy /b \"a b.d88\" + \"disk-c.d88\" \"set.d88\"\n";
const char kJoinCAndA[] = "    cmd /c copy /b \"c.d88\" + \"disk-a.d88\" \"set.d88\"\n";
#else
// Within single quotes the shell has no escape, so the apostrophe is written by closing the
// quotes, adding \' and opening them again. a.d88 needs no quotes and gets none.
const char kJoinAAndC[] = "    cat a.d88 'it'\\''s c.d88' > set.d88\n";
// A space is enough to have the name quoted; the made-up name disk-c.d88 stays bare.
const char kJoinABAndC[] = "    cat 'a b.d88' disk-c.d88 > set.d88\n";
const char kJoinCAndA[] = "    cat c.d88 disk-a.d88 > set.d88\n";
#endif

// The lines of `text` from the first that starts with `first` on.
std::string from(const std::string& text, const std::string& first) {
    // The search runs from the end, so of several lines with this start the last one counts: in a
    // report on two images "summary:" gives the second image's. The "\n" in front ties the match
    // to the start of a line, which is why "summary:" does not match inside "joined summary:". It
    // also means that the very first line of the text is not found, and then the result is empty.
    const std::size_t at = text.rfind("\n" + first, text.size());
    return at == std::string::npos ? "" : text.substr(at + 1);
}

// Disks A and C in separate files yield 18 and 5 files, and MA302 from neither; joined they yield
// 24. The test holds the whole text to a golden copy, then cuts a joined image to see that the
// promise in the joined summary is kept.
TEST_F(D88InfoTest, SeparateFilesForDiskAAndDiskCAreJoined) {
    TempDir dir;
    const Bytes a = d88build::serialize(setDisk(kDiskAId));
    const Bytes c = d88build::serialize(setDisk(kDiskCId));
    dir.write("a.d88", a);
    dir.write("it's c.d88", c);
    // Run inside `dir` with bare names, because the report repeats the names as given and a path
    // to a temporary directory would not match the golden text.
    const auto result = infoIn(dir, {"a.d88", "it's c.d88"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // The joined part lists all 32 files, with the images each comes from or the disk it lacks.
    // MA302 names Disk C's image first, although a.d88 comes first in the join.
    EXPECT_TRUE(testsupport::bytesEqual(
        "a.d88: 1 disk\n"
        "\n"
        "disk 0 at offset 0 (0x00000000)\n"
        "  name \"\"\n"
        "  media 0x10 (2DD), write-protect 0x00, size 416688\n"
        "  80 tracks hold sectors\n"
        "  recognised: Disk A (identification byte 0x88)\n"
        "    DRIVER        5120 bytes  complete\n"
        "    MA100         1792 bytes  complete\n"
        "    MA101          512 bytes  complete\n"
        "    MA102         3072 bytes  complete\n"
        "    MA103          768 bytes  complete\n"
        "    MA104         1536 bytes  complete\n"
        "    MA105         1024 bytes  complete\n"
        "    MA106         3328 bytes  complete\n"
        "    MA107         1536 bytes  complete\n"
        "    MB100          768 bytes  complete\n"
        "    MB101         1024 bytes  complete\n"
        "    MB102         3072 bytes  complete\n"
        "    MB103         1024 bytes  complete\n"
        "    MB104          256 bytes  complete\n"
        "    MB105         2560 bytes  complete\n"
        "    MB106         1280 bytes  complete\n"
        "    MB107          512 bytes  complete\n"
        "    MB108          512 bytes  complete\n"
        "    MA302 piece    512 bytes  supplied by this disk\n"
        "\n"
        "summary: the image yields 18 of the 32 files of the set, 18 complete\n"
        "  missing: MA302 MA200 MB200 MA300 MA301 MB300 MB301 MB302 MA400 MA401 MA402\n"
        "    MB400 MB401 MB402\n"
        "  MA302 needs Disk A and Disk C in one image; this image holds only Disk A's\n"
        "    piece of it: see the images joined, below\n"
        "\n"
        "it's c.d88: 1 disk\n"
        "\n"
        "disk 0 at offset 0 (0x00000000)\n"
        "  name \"\"\n"
        "  media 0x10 (2DD), write-protect 0x00, size 416688\n"
        "  80 tracks hold sectors\n"
        "  recognised: Disk C (identification byte 0x03)\n"
        "    MA300         1024 bytes  complete\n"
        "    MA301          512 bytes  complete\n"
        "    MA302 piece   2816 bytes  supplied by this disk\n"
        "    MB300          512 bytes  complete\n"
        "    MB301         2048 bytes  complete\n"
        "    MB302         3584 bytes  complete\n"
        "\n"
        "summary: the image yields 5 of the 32 files of the set, 5 complete\n"
        "  missing: DRIVER MA100 MA101 MA102 MA103 MA104 MA105 MA106 MA107 MB100 MB101\n"
        "    MB102 MB103 MB104 MB105 MB106 MB107 MB108 MA302 MA200 MB200 MA400 MA401\n"
        "    MA402 MB400 MB401 MB402\n"
        "  MA302 needs Disk A and Disk C in one image; this image holds only Disk C's\n"
        "    piece of it: see the images joined, below\n"
        "\n"
        "joined summary: the 2 images, joined in the order given into one image, would\n"
        "  yield 24 of the 32 files of the set, 24 complete\n"
        "    DRIVER        5120 bytes  complete, from a.d88\n"
        "    MA100         1792 bytes  complete, from a.d88\n"
        "    MA101          512 bytes  complete, from a.d88\n"
        "    MA102         3072 bytes  complete, from a.d88\n"
        "    MA103          768 bytes  complete, from a.d88\n"
        "    MA104         1536 bytes  complete, from a.d88\n"
        "    MA105         1024 bytes  complete, from a.d88\n"
        "    MA106         3328 bytes  complete, from a.d88\n"
        "    MA107         1536 bytes  complete, from a.d88\n"
        "    MB100          768 bytes  complete, from a.d88\n"
        "    MB101         1024 bytes  complete, from a.d88\n"
        "    MB102         3072 bytes  complete, from a.d88\n"
        "    MB103         1024 bytes  complete, from a.d88\n"
        "    MB104          256 bytes  complete, from a.d88\n"
        "    MB105         2560 bytes  complete, from a.d88\n"
        "    MB106         1280 bytes  complete, from a.d88\n"
        "    MB107          512 bytes  complete, from a.d88\n"
        "    MB108          512 bytes  complete, from a.d88\n"
        "    MA302         3328 bytes  complete, from it's c.d88 and a.d88; no image yields it "
        "alone\n"
        "    MA200          512 bytes  missing: no image holds Disk B\n"
        "    MB200         1024 bytes  missing: no image holds Disk B\n"
        "    MA300         1024 bytes  complete, from it's c.d88\n"
        "    MA301          512 bytes  complete, from it's c.d88\n"
        "    MB300          512 bytes  complete, from it's c.d88\n"
        "    MB301         2048 bytes  complete, from it's c.d88\n"
        "    MB302         3584 bytes  complete, from it's c.d88\n"
        "    MA400         2560 bytes  missing: no image holds Disk D\n"
        "    MA401         1792 bytes  missing: no image holds Disk D\n"
        "    MA402         4352 bytes  missing: no image holds Disk D\n"
        "    MB400         2304 bytes  missing: no image holds Disk D\n"
        "    MB401         2048 bytes  missing: no image holds Disk D\n"
        "    MB402         4096 bytes  missing: no image holds Disk D\n"
        "joining yields MA302, more than any image alone. To join the images and cut the\n"
        "  result:\n" +
            std::string(kJoinAAndC) + "    d88cut set.d88\n",
        result.out));

    // What the joined summary promises is what d88cut cuts from the images
    // joined as the commands join them.
    Bytes joined = a;
    // Appending the bytes is what cat and copy /b do, so this makes the image the printed commands
    // would make, without running a shell.
    joined.insert(joined.end(), c.begin(), c.end());
    std::ostringstream err;
    const d88info::RunReport promised =
        d88info::analyse({dir.file("a.d88"), dir.file("it's c.d88")}, false, err);
    // An assertion and not an expectation, as the optional is dereferenced from here on.
    ASSERT_TRUE(promised.joined.has_value()) << err.str();
    ASSERT_EQ(promised.joined->files.size(), 32u);
    const std::string image = images_.write("set.d88", joined);
    EXPECT_EQ(testsupport::runProcess(cut_, {image}, cutDir_.path()).exitStatus, 0);
    // Both disks are intact, so each file is either complete or absent; a short one would fail in
    // the else branch.
    for (const d88info::JoinedFileReport& f : promised.joined->files) {
        SCOPED_TRACE(f.name);
        const fs::path file = cutDir_.path() / f.name;
        if (f.result.outcome == d88info::Outcome::kComplete) {
            EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(f.length));
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
    // The text says so, file by file.
    const Report said = parse(from(result.out, "joined summary:"));
    // The text was cut at "joined summary:" first, because the parts before it list the same names
    // for each image alone. The "missing:" lines have the same columns, so parse() takes them too
    // and all 32 names must be there.
    ASSERT_EQ(said.files.size(), 32u) << result.out;
    for (const d88info::JoinedFileReport& f : promised.joined->files) {
        EXPECT_EQ(said.files.at(f.name).rfind("complete", 0) == 0,
                  f.result.outcome == d88info::Outcome::kComplete)
            << f.name;
    }
    // And d88info on the joined image agrees with the summary.
    const Report joinedReport = check({setDisk(kDiskAId), setDisk(kDiskCId)});
    // Compares the forecast made from two separate files with the analysis of one image built from
    // the same two disks: outcome and byte count must match for each file.
    for (const d88info::JoinedFileReport& f : promised.joined->files) {
        EXPECT_EQ(joinedReport.result(f.name).outcome, f.result.outcome) << f.name;
        EXPECT_EQ(joinedReport.result(f.name).bytes, f.result.bytes) << f.name;
    }
}

// Joining can also lose files. The report must say which ones, and why, and must advise against
// joining.
TEST_F(D88InfoTest, ImagesThatGiveLessJoined) {
    TempDir dir;
    Bytes trailing = d88build::serialize(setDisk(kDiskBId));
    // 100 bytes are too few for a disk header of 688, so they do no harm while b.d88 is read
    // alone. Joined, the next disk is looked for right after Disk B, 100 bytes before Disk D
    // really starts, and its header is read from the wrong bytes.
    trailing.resize(trailing.size() + 100, 0x1A);
    dir.write("b.d88", trailing);
    dir.write("d.d88", d88build::serialize(setDisk(kDiskDId)));
    const auto result = infoIn(dir, {"b.d88", "d.d88"});
    EXPECT_EQ(result.exitStatus, 0);
    // Only Disk B's 2 files are left of the 8 that the two images yield separately. The six files
    // of Disk D are called missing in the join and at the same time complete from d.d88 alone.
    EXPECT_TRUE(testsupport::bytesEqual(
        "joined summary: the 2 images, joined in the order given into one image, would\n"
        "  yield 2 of the 32 files of the set, 2 complete\n"
        "    DRIVER        5120 bytes  missing: no image holds Disk A\n"
        "    MA100         1792 bytes  missing: no image holds Disk A\n"
        "    MA101          512 bytes  missing: no image holds Disk A\n"
        "    MA102         3072 bytes  missing: no image holds Disk A\n"
        "    MA103          768 bytes  missing: no image holds Disk A\n"
        "    MA104         1536 bytes  missing: no image holds Disk A\n"
        "    MA105         1024 bytes  missing: no image holds Disk A\n"
        "    MA106         3328 bytes  missing: no image holds Disk A\n"
        "    MA107         1536 bytes  missing: no image holds Disk A\n"
        "    MB100          768 bytes  missing: no image holds Disk A\n"
        "    MB101         1024 bytes  missing: no image holds Disk A\n"
        "    MB102         3072 bytes  missing: no image holds Disk A\n"
        "    MB103         1024 bytes  missing: no image holds Disk A\n"
        "    MB104          256 bytes  missing: no image holds Disk A\n"
        "    MB105         2560 bytes  missing: no image holds Disk A\n"
        "    MB106         1280 bytes  missing: no image holds Disk A\n"
        "    MB107          512 bytes  missing: no image holds Disk A\n"
        "    MB108          512 bytes  missing: no image holds Disk A\n"
        "    MA302         3328 bytes  missing: no image holds Disk A or Disk C\n"
        "    MA200          512 bytes  complete, from b.d88\n"
        "    MB200         1024 bytes  complete, from b.d88\n"
        "    MA300         1024 bytes  missing: no image holds Disk C\n"
        "    MA301          512 bytes  missing: no image holds Disk C\n"
        "    MB300          512 bytes  missing: no image holds Disk C\n"
        "    MB301         2048 bytes  missing: no image holds Disk C\n"
        "    MB302         3584 bytes  missing: no image holds Disk C\n"
        "    MA400         2560 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "    MA401         1792 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "    MA402         4352 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "    MB400         2304 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "    MB401         2048 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "    MB402         4096 bytes  missing: Disk D is not found in the images joined; d.d88 "
        "alone yields it complete\n"
        "joined, the images yield less than alone: MA400 MA401 MA402 MB400 MB401 MB402\n"
        "  b.d88 ends in 100 bytes that are no disk: joined, they are taken for the\n"
        "    start of the next disk, and every disk after them is misread\n"
        "joining yields nothing more than the images do alone: run d88cut on each image.\n",
        from(result.out, "joined summary:")));
}

// With just one half of MA302 at hand there is no joined summary; the advice stands under the
// image's own summary and uses a made-up name for the other disk's image.
TEST_F(D88InfoTest, OneImageOfDiskAOrDiskCAlone) {
    TempDir dir;
    struct Case {
        const char* name;
        std::uint8_t id;
        std::string golden;
    };
    // The given image stands before the made-up one in the command, whichever disk it holds. The
    // names differ in that one has a space, so the quoting is tested along the way.
    for (const Case& c :
         {Case{"a b.d88", kDiskAId,
               "summary: the image yields 18 of the 32 files of the set, 18 complete\n"
               "  missing: MA302 MA200 MB200 MA300 MA301 MB300 MB301 MB302 MA400 MA401 MA402\n"
               "    MB400 MB401 MB402\n"
               "  MA302 needs Disk A and Disk C in one image; this image holds only Disk A's\n"
               "    piece of it. Join it with an image of Disk C (here disk-c.d88) and cut the\n"
               "    result:\n" +
                   std::string(kJoinABAndC) + "    d88cut set.d88\n"},
          Case{"c.d88", kDiskCId,
               "summary: the image yields 5 of the 32 files of the set, 5 complete\n"
               "  missing: DRIVER MA100 MA101 MA102 MA103 MA104 MA105 MA106 MA107 MB100 MB101\n"
               "    MB102 MB103 MB104 MB105 MB106 MB107 MB108 MA302 MA200 MB200 MA400 MA401\n"
               "    MA402 MB400 MB401 MB402\n"
               "  MA302 needs Disk A and Disk C in one image; this image holds only Disk C's\n"
               "    piece of it. Join it with an image of Disk A (here disk-a.d88) and cut the\n"
               "    result:\n" +
                   std::string(kJoinCAndA) + "    d88cut set.d88\n"}}) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, d88build::serialize(setDisk(c.id)));
        const auto result = infoIn(dir, {c.name});
        EXPECT_EQ(result.exitStatus, 0);
        // The lines about the disk are left out of the comparison; everything from the summary to
        // the end of the report has to match.
        EXPECT_TRUE(testsupport::bytesEqual(c.golden, from(result.out, "summary:")));
    }
#ifndef _WIN32
    // A pipe gives its bytes once: the commands name a file to save it to.
    const std::string fifo = (dir.path() / "a.fifo").string();
    // Asserted, because if the pipe could not be made the writer below would create an ordinary
    // file under this name and the test would prove nothing about pipes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const d88build::Bytes bytes = d88build::serialize(setDisk(kDiskAId));
    // Opening a pipe for writing waits until someone opens it for reading, so writing it from this
    // thread would hang before d88info was even started.
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    });
    const auto result = infoIn(dir, {"a.fifo"});
    // The writer uses `fifo` and `bytes` by reference, and a std::thread that is destroyed while
    // still joinable ends the program. So it is joined before any check and before these go out of
    // scope.
    writer.join();
    EXPECT_EQ(result.exitStatus, 0);
    // The pipe cannot be read again by the suggested command, so the command names image.d88, the
    // file the reader is told to save first.
    EXPECT_TRUE(testsupport::bytesEqual(
        "  MA302 needs Disk A and Disk C in one image; this image holds only Disk A's\n"
        "    piece of it. Join it with an image of Disk C (here disk-c.d88) and cut the\n"
        "    result:\n"
        "    a.fifo is a pipe: save what it gives to a file first, here image.d88.\n"
        "    cat image.d88 disk-c.d88 > set.d88\n"
        "    d88cut set.d88\n",
        from(result.out, "  MA302 needs")));
#endif
}

// Images that are no disk of the set, from a plausible foreign disk to text. Each whole report is
// held to a golden copy, and d88cut has to accept the same file with status 0 and no output.
TEST_F(D88InfoTest, FilesThatAreNotDisksOfTheSet) {
    TempDir dir;
    d88build::Disk other;
    other.name = "GAME DISK";
    other.media = 0x00;
    // Four tracks of 16 sectors of 256 bytes. With the 16-byte sector headers the disk takes 688 +
    // 64 * 272 = 18096 bytes, the size in the golden text. N 1 stands for these 256 bytes, as a
    // sector's length is 128 << N.
    for (int t = 0; t < 4; ++t) {
        for (int r = 1; r <= 16; ++r) {
            d88build::Sector s;
            // Track t is cylinder t >> 1, head t & 1, so track 3 is C 1 H 1.
            s.c = static_cast<std::uint8_t>(t >> 1);
            s.h = static_cast<std::uint8_t>(t & 1);
            s.r = static_cast<std::uint8_t>(r);
            s.n = 1;
            s.data.assign(256, 0xE5);
            other.tracks[t].sectors.push_back(s);
        }
    }
    // The same disk with four tracks more, of zeros: tracks a dump left
    // unformatted.
    d88build::Disk unformatted = other;
    for (int t = 4; t < 8; ++t) {
        // A header of zeros throughout, with no data behind it. 400 of them take 6400 bytes a
        // track, so the four tracks add 25600 to 18096 and the size becomes 43696. The report
        // counts these tracks as holding sectors but describes them apart as unformatted.
        d88build::Sector zero;
        zero.r = 0;
        zero.n = 0;
        zero.sectorCount = 0;
        unformatted.tracks[t].sectors.assign(400, zero);
    }
    // 300 lines of 30 characters make 9000 bytes, enough for text to be read as a disk header. The
    // size field at 0x1C falls on ".", "\n", "T", "h", the bytes 2E 0A 54 68, and in little-endian
    // order that is 0x68540A2E = 1750338094. The media and write-protect bytes are the "d" and "e"
    // of "renamed".
    Bytes text;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "This is a text file, renamed.\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // A size below zero gives no place to look for the next disk, so a good Disk B placed behind
    // this one stays unread. The report has to mention its 416688 bytes as ignored.
    d88build::Disk negative;
    negative.sizeField = -5;
    // A disk with no tracks is just its header of 688 bytes. Of 66 such disks 64 are read, up to
    // offset 64 * 688 = 44032, and the last two leave 1376 bytes ignored.
    d88build::Disk empty;
    std::vector<d88build::Disk> many(66, empty);
    // What an image that yields nothing ends with.
    const std::string kNothingYielded =
        "summary: the image yields 0 of the 32 files of the set, 0 complete\n"
        "  missing: DRIVER MA100 MA101 MA102 MA103 MA104 MA105 MA106 MA107 MB100 MB101\n"
        "    MB102 MB103 MB104 MB105 MB106 MB107 MB108 MA302 MA200 MB200 MA300 MA301\n"
        "    MB300 MB301 MB302 MA400 MA401 MA402 MB400 MB401 MB402\n";
    // `golden` is the full report on `bytes`, apart from the image with 64 disks, whose middle is
    // replaced by "..." before the comparison.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string golden;
    };
    for (const Case& c :
         {Case{"other.d88", d88build::serialize(other),
               "other.d88: 1 disk\n"
               "\n"
               "disk 0 at offset 0 (0x00000000)\n"
               "  name \"GAME DISK\"\n"
               "  media 0x00 (2D), write-protect 0x00, size 18096\n"
               "  4 tracks hold sectors\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "  not a disk of the set: a 2D disk with 4 tracks of 16 sectors of 256 bytes (R\n"
               "    1-16); the set's disks hold sectors 1-5 of 1024 bytes on every track\n"
               "\n" +
                   kNothingYielded},
          Case{"unformatted.d88", d88build::serialize(unformatted),
               "unformatted.d88: 1 disk\n"
               "\n"
               "disk 0 at offset 0 (0x00000000)\n"
               "  name \"GAME DISK\"\n"
               "  media 0x00 (2D), write-protect 0x00, size 43696\n"
               "  8 tracks hold sectors\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "  not a disk of the set: a 2D disk with 4 tracks of 16 sectors of 256 bytes (R\n"
               "    1-16), 4 tracks unformatted (all zero); the set's disks hold sectors 1-5 of\n"
               "    1024 bytes on every track\n"
               "\n" +
                   kNothingYielded},
          Case{"text.d88", text,
               "text.d88: 1 disk\n"
               "  this file does not look like a D88 image; below, it is read as d88cut reads it\n"
               "\n"
               "disk 0 at offset 0 (0x00000000)\n"
               "  name \"This is a text f\"\n"
               "  media 0x64 (unknown), write-protect 0x65, size 1750338094\n"
               "  87 tracks hold sectors, 77 more pointing outside the disk\n"
               "  not like a D88 disk: its size field says 1750338094 bytes, far more than the\n"
               "    9000 bytes left in the file; 164 of its 164 track offsets point outside the\n"
               "    file; its media byte 0x64 is none that D88 defines; its write-protect byte\n"
               "    0x65 is neither 0x00 nor 0x10\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "\n" +
                   kNothingYielded},
          Case{"negative.d88", d88build::serialize({negative, setDisk(kDiskBId)}),
               "negative.d88: 1 disk\n"
               "  this file does not look like a D88 image; below, it is read as d88cut reads it\n"
               "  ignored: 416688 bytes after the header of disk 0, whose size field is\n"
               "    negative (-5): d88cut reads no track of it and looks for no disk after it\n"
               "\n"
               "disk 0 at offset 0 (0x00000000)\n"
               "  name \"\"\n"
               "  media 0x00 (2D), write-protect 0x00, size -5\n"
               "  0 tracks hold sectors\n"
               "  not like a D88 disk: its size field (-5) is smaller than a disk header (688\n"
               "    bytes)\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "\n" +
                   kNothingYielded},
          Case{"66.d88", d88build::serialize(many),
               "66.d88: 64 disks\n"
               "  ignored: 1376 bytes after disk 63, from offset 44032 (0x0000AC00): d88cut\n"
               "    reads no more than 64 disks\n"
               "\n"
               "disk 0 at offset 0 (0x00000000)\n"
               "  name \"\"\n"
               "  media 0x00 (2D), write-protect 0x00, size 688\n"
               "  0 tracks hold sectors\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "\n"
               "disk 1 at offset 688 (0x000002B0)\n"
               "  name \"\"\n"
               "  media 0x00 (2D), write-protect 0x00, size 688\n"
               "  0 tracks hold sectors\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "\n"
               "...\n"
               "disk 63 at offset 43344 (0x0000A950)\n"
               "  name \"\"\n"
               "  media 0x00 (2D), write-protect 0x00, size 688\n"
               "  0 tracks hold sectors\n"
               "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing "
               "(track not in the image)\n"
               "\n" +
                   kNothingYielded}}) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        const auto result = infoIn(dir, {c.name});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        std::string out = result.out;
        // Of 64 alike disks, the first two and the end tell it all.
        const std::size_t disk2 = out.find("\ndisk 2 ");
        // Reports on a single disk have no disk 2 and are compared whole. Otherwise the text up to
        // the blank line before disk 2 is kept, and from() adds the part from disk 63 to the end.
        // The space after the number keeps "disk 2 " from matching disk 20.
        if (disk2 != std::string::npos) {
            out = out.substr(0, disk2) + "\n...\n" + from(out, "disk 63 ");
        }
        EXPECT_TRUE(testsupport::bytesEqual(c.golden, out));
        const auto cut = testsupport::runProcess(cut_, {c.name}, dir.path());
        EXPECT_EQ(cut.exitStatus, 0);
        EXPECT_EQ(cut.out, "");
    }
}

// Sectors that can be read but whose headers cast doubt on them. The files are still cut at full
// length, so the report calls them complete with a "but", and the summary counts them as doubtful
// and not as complete.
TEST_F(D88InfoTest, SectorsDumpedWithErrorsAndDuplicateIds) {
    Disk b = setDisk(kDiskBId);
    // MB200 runs over track 75 R 2 and R 3; MA200 is track 79 R 5.
    d88build::Sector second = *d88build::findSector(b, 75, 2);
    // A second R 2 filled with zeros, behind the real one on the track. The contents differ, so
    // the bytes of the cut file show which of the two was taken.
    second.data.assign(second.data.size(), 0x00);
    b.tracks[75].sectors.push_back(second);
    Bytes image = d88build::serialize(b);
    // The headers are patched in the finished image: in a sector header 0x06 holds the density,
    // 0x07 the deleted-data mark and 0x08 the status. Track 75 R 3 gets one fault, while track 79
    // R 5 gets three, to see them strung together in one sentence.
    testsupport::patchHeader(image, 75, 3, 0x08, 0xB0);
    testsupport::patchHeader(image, 79, 5, 0x07, 0x10);
    testsupport::patchHeader(image, 79, 5, 0x06, 0x40);
    testsupport::patchHeader(image, 79, 5, 0x08, 0x0A);
    TempDir dir;
    dir.write("b.d88", image);
    const auto result = infoIn(dir, {"b.d88"});
    EXPECT_EQ(result.exitStatus, 0);
    // The size is 417728, one sector more than usual: 416688 + 16 + 1024. The summary counts 2
    // files yielded, 0 of them complete.
    EXPECT_TRUE(testsupport::bytesEqual(
        "b.d88: 1 disk\n"
        "\n"
        "disk 0 at offset 0 (0x00000000)\n"
        "  name \"\"\n"
        "  media 0x10 (2DD), write-protect 0x00, size 417728\n"
        "  80 tracks hold sectors\n"
        "  recognised: Disk B (identification byte 0x02)\n"
        "    MA200          512 bytes  complete, but C 39 H 1 R 5 was dumped with status 0x0A (not "
        "a clean read) and carries a deleted-data mark (0x10) and is recorded as single density "
        "(0x40): its bytes may be wrong\n"
        "    MB200         1024 bytes  complete, but track 75 holds 2 sectors C 37 H 1 R 2 N 3: "
        "d88cut takes the first\n"
        "                              and C 37 H 1 R 3 was dumped with a data CRC error (status "
        "0xB0): its bytes may be wrong\n"
        "\n"
        "summary: the image yields 2 of the 32 files of the set, 0 complete, 2 doubtful\n"
        "  missing: DRIVER MA100 MA101 MA102 MA103 MA104 MA105 MA106 MA107 MB100 MB101\n"
        "    MB102 MB103 MB104 MB105 MB106 MB107 MB108 MA302 MA300 MA301 MB300 MB301\n"
        "    MB302 MA400 MA401 MA402 MB400 MB401 MB402\n"
        "  doubtful: MA200 MB200\n",
        result.out));

    // d88cut cuts them all the same, the first of the duplicates included.
    const std::string path = images_.write("b.d88", image);
    const auto cut = testsupport::runProcess(cut_, {path}, cutDir_.path());
    EXPECT_EQ(cut.exitStatus, 0);
    // MB200 starts 512 bytes into track 75 R 2 and runs for 1024 bytes, so half of it comes from R
    // 2 and half from R 3. Had the duplicate been taken, the first half would be zeros.
    EXPECT_TRUE(
        testsupport::bytesEqual(d88build::setDiskSlice(contents, kDiskBId, 75, 2, 512, 1024),
                                d88build::readFile(cutDir_.file("MB200"))));
}

// A track of 65535 headers, each saying the track holds 65535 sectors, none
// of them one a file needs: every search of it walks all of it, and after
// two the disk's budget of header steps is spent. The reader reads no more
// of the disk, and the report says so file by file and in the summary.
TEST_F(D88InfoTest, DiskWhoseHeadersRunOn) {
    // Disk A stands alone, so the damage can be followed file by file in the order in which d88cut
    // goes through the disk.
    Disk a = setDisk(kDiskAId);
    d88build::makeTrackRunOn(a, 34);  // MA102 starts on it, MB102 runs into it
    // d88cut writes none of a file whose run the budget stopped, and says
    // the disk is not read to the end: its run fails.
    const Report r = check({a}, 1);
    // The first search of track 34 still runs to its end, so this sector is reported as missing;
    // the search for MB102 is the one that uses up the budget and is reported as not read.
    EXPECT_EQ(r.files.at("MA102"), "not written: C 17 H 0 R 3 N 3 on track 34 missing");
    EXPECT_EQ(r.files.at("MB101"), "complete");
    EXPECT_EQ(r.files.at("MB102"),
              "not written: C 17 H 0 R 1 N 3 on track 34 not read: d88cut reads no more of "
              "this disk");
    // Track 39 itself is intact. The file is lost because the reader has given up the disk by
    // then, and the same goes for Disk A's piece of MA302.
    EXPECT_EQ(r.files.at("MB103"),
              "not written: C 19 H 1 R 4 N 3 on track 39 not read: d88cut reads no more of this "
              "disk");
    EXPECT_TRUE(contains(r.text,
                         "    MA302 piece    512 bytes  cannot be read, 0 of 1024: C 34 H 1 R 5 N "
                         "3 on track 69 not read: d88cut reads no more of this disk\n"))
        << r.text;
    EXPECT_TRUE(
        contains(r.text,
                 "  disk 0 is not read to the end: its sector headers run on further than any\n"
                 "    real disk's, so d88cut stops reading it at C 17 H 0 R 1 N 3 on track 34.\n"))
        << r.text;
    // What was cut before the reader stopped remains: DRIVER, MA100, MA101, MA103 to MA107, MB100
    // and MB101 make 10.
    EXPECT_EQ(filesCut(), 10u);
    // The files from MB102 to the end of Disk A's list, each of which must be not written in full
    // and not merely short.
    for (const std::string name : {"MB102", "MB103", "MB104", "MB105", "MB106", "MB107", "MB108"}) {
        EXPECT_EQ(r.result(name).outcome, d88info::Outcome::kNotWritten) << name;
    }
}

// The image bears the name of a file that would be cut from it. Writing that file would destroy
// the image while it is being read, so d88cut refuses this one, goes on with the rest and ends
// with status 1.
TEST_F(D88InfoTest, ImageUnderAnOutputName) {
    TempDir dir;
    dir.write("MA200", d88build::serialize(setDisk(kDiskBId)));
    // Started in the directory of the image, as the names collide only there.
    const auto cut = testsupport::runProcess(cut_, {"MA200"}, dir.path());
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_EQ(testsupport::normalizeNewlines(cut.err),
              "MA200: not written: it is the image being read (MA200)\n");
    // The same directory again, because the answer depends on where d88cut would be run. d88info
    // itself ends with status 0: forecasting a refusal is not an error of its own.
    const auto result = infoIn(dir, {"MA200"});
    EXPECT_EQ(result.exitStatus, 0);
    // MA200 counts as missing although its sectors are intact, which leaves 1 of Disk B's 2 files.
    EXPECT_TRUE(testsupport::bytesEqual(
        "MA200: 1 disk\n"
        "\n"
        "disk 0 at offset 0 (0x00000000)\n"
        "  name \"\"\n"
        "  media 0x10 (2DD), write-protect 0x00, size 416688\n"
        "  80 tracks hold sectors\n"
        "  recognised: Disk B (identification byte 0x02)\n"
        "    MA200          512 bytes  not written: it is the image being read (MA200)\n"
        "    MB200         1024 bytes  complete\n"
        "\n"
        "summary: the image yields 1 of the 32 files of the set, 1 complete\n"
        "  missing: DRIVER MA100 MA101 MA102 MA103 MA104 MA105 MA106 MA107 MB100 MB101\n"
        "    MB102 MB103 MB104 MB105 MB106 MB107 MB108 MA302 MA200 MA300 MA301 MB300\n"
        "    MB301 MB302 MA400 MA401 MA402 MB400 MB401 MB402\n"
        "  d88cut would not write MA200: it is the image being read (MA200); it says so\n"
        "    and ends with status 1. Rename the image, or run d88cut in another\n"
        "    directory.\n",
        result.out));
}

TEST_F(D88InfoTest, SectorListingOfAHostileImageStaysSmall) {
    // 64 disks whose 164 track entries all point at one track of 1025
    // headers.
    Disk hostile;
    // The headers have no data, so the track takes 1025 * 16 = 16400 bytes and the disk 17088 with
    // its header. Each header claims 65535 sectors, so the count gives a reader no end to stop at.
    for (int i = 0; i < 1025; ++i) {
        d88build::Sector s;
        s.sectorCount = 0xFFFF;
        hostile.tracks[0].sectors.push_back(s);
    }
    // Track 0 starts right after the disk header, so this offset leads every other track entry to
    // the same headers.
    for (int t = 1; t < 164; ++t) {
        hostile.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize);
    }
    const std::string image =
        images_.write("hostile.d88", d88build::serialize(std::vector<Disk>(64, hostile)));
    const auto result = testsupport::runProcess(info_, {"--sectors", image}, infoDir_.path());
    EXPECT_EQ(result.exitStatus, 0);
    // Listed in full, 64 * 164 * 1025 headers of some 8 characters would come to about 86 million
    // characters. The limit of 4 MiB holds only because repeated tracks are named in one line and
    // long ones are broken off.
    EXPECT_LT(result.out.size(), 4u * 1024 * 1024);
    const std::string out = testsupport::normalizeNewlines(result.out);
    // One disk is cut out of the report, from its heading to the next. Of track 0, 4 rows of 8
    // headers are shown, and with the 992 counted after them that makes 1024, which the 1025
    // headers exceed: hence "more than".
    EXPECT_TRUE(testsupport::bytesEqual(
        "\n"
        "disk 1 at offset 17088 (0x000042C0)\n"
        "  name \"\"\n"
        "  media 0x00 (2D), write-protect 0x00, size 17088\n"
        "  164 tracks hold sectors\n"
        "    track   0: 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3\n"
        "               0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3\n"
        "               0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3\n"
        "               0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3 0/0/1/3\n"
        "               (and more than 992 more headers, not listed)\n"
        "    tracks 1-163: same as track 0\n"
        "  not recognised: identification sector C 24 H 0 R 1 N 3 on track 48 missing\n"
        "  not a disk of the set: a 2D disk with 164 tracks of more than 128 sectors of\n"
        "    0 bytes (R 1); the set's disks hold sectors 1-5 of 1024 bytes on every\n"
        "    track\n",
        out.substr(out.find("\ndisk 1 "), out.find("\ndisk 2 ") - out.find("\ndisk 1 "))));
}

// Tracks that all point at one earlier track are said to be that track, also
// when a track of its own follows them.
TEST_F(D88InfoTest, SectorListingOfTracksThatAreOneTrack) {
    // Tracks 0 and 4 have sectors of their own, R 1 and R 5, and tracks 1 to 3 point at track 0.
    // The line "tracks 1-3" must therefore end before track 4, which must not be taken for a copy.
    Disk disk;
    for (const int t : {0, 4}) {
        d88build::Sector s;
        s.r = static_cast<std::uint8_t>(t + 1);
        // 128 bytes go with N 0, the shortest sector length.
        s.data.assign(128, 0);
        s.n = 0;
        disk.tracks[t].sectors.push_back(s);
    }
    for (const int t : {1, 2, 3}) {
        disk.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize);
    }
    const std::string image = images_.write("same.d88", d88build::serialize(disk));
    const auto result = testsupport::runProcess(info_, {"--sectors", image}, infoDir_.path());
    const std::string out = testsupport::normalizeNewlines(result.out);
    // All three lines are searched for as one piece, which checks their order as well. Track 4
    // shows C 0 H 0 because the listing repeats what the header says and does not work it out from
    // the track number.
    EXPECT_TRUE(contains(out,
                         "    track   0: 0/0/1/0\n"
                         "    tracks 1-3: same as track 0\n"
                         "    track   4: 0/0/5/0\n"))
        << out;
}

// The whole help text is compared, so any change to an option has to be made here too.
TEST_F(D88InfoTest, HelpAndVersion) {
    const std::string help =
        "Usage: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"
        "       d88info -h | --help | --version\n"
        "\n"
        "Tells what d88cut would cut from each D88 image, why files are missing, and\n"
        "what the images would yield joined into one; writes no files but the map\n"
        "--svg asks for. An IMAGE of - is read from standard input.\n"
        "\n"
        "  --sectors   also list the sector IDs (C/H/R/N) of every track\n"
        "  --json      print the report as one JSON document (format 1; see d88info(1))\n"
        "  --svg FILE  also draw a map of every disk's sectors into FILE, as SVG\n"
        "  --          take every argument after it as an IMAGE\n"
        "  -h, --help  print this help and exit\n"
        "  --version   print the version and exit\n"
        "\n"
        "Exit status: 0 when the report was printed, 1 on an error (a bad argument,\n"
        "an image that cannot be opened or read, output that cannot be written).\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // --version is obeyed after another option and before an image that does not exist: the
    // version is printed with status 0 and no error about the file.
    for (const Case& c : {Case{{"-h"}, help}, Case{{"--help"}, help},
                          Case{{"--sectors", "--version", "missing.d88"},
                               std::string("d88info (d88cut) ") + D88CUT_VERSION + "\n"}}) {
        const auto result = infoIn(infoDir_, c.args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(testsupport::bytesEqual(c.out, result.out));
    }
}

// An image past 2 GiB: d88cut looks for no disk that starts there.
TEST(D88InfoReport, DataPast2GiBIsIgnored) {
    // Disk B, then a disk header just below 2 GiB whose size field leads
    // past it, in a 3 GiB image of zeros.
    class Sparse final : public d88::ByteSource {
      public:
        // Stands in for a 3 GiB file without needing the memory or the disk space: only Disk B's
        // bytes and one header are held, and the rest is made up as zeros when read.
        Sparse(Bytes first, std::int64_t secondAt) : first_(std::move(first)), secondAt_(secondAt) {
            second_.assign(d88::kDiskHeaderSize, 0);
            // The size field is the four bytes from 0x1C on, lowest byte first, so 0x10 in the
            // second of them is 0x1000 = 4096.
            second_[0x1D] = 0x10;  // size field 0x1000
        }
        std::int64_t size() const override { return 3ll << 30; }
        // Decides for each byte which part of the image it is in: the first disk, the header at
        // secondAt_, or the zeros around them. A read may therefore run across the borders, and
        // each read is reported as giving its full length.
        d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
            for (std::size_t i = 0; i < length; ++i) {
                const std::int64_t at = offset + static_cast<std::int64_t>(i);
                const std::int64_t inSecond = at - secondAt_;
                if (at < static_cast<std::int64_t>(first_.size())) {
                    out[i] = first_[static_cast<std::size_t>(at)];
                } else if (inSecond >= 0 && inSecond < static_cast<std::int64_t>(second_.size())) {
                    out[i] = second_[static_cast<std::size_t>(inSecond)];
                } else {
                    out[i] = 0;
                }
            }
            return {length, false};
        }
        std::string failure() const override { return ""; }

      private:
        Bytes first_, second_;
        std::int64_t secondAt_;
    };
    Disk b = setDisk(kDiskBId);
    // 256 bytes short of 2 GiB, which still fits the signed 32-bit size field. Written as the size
    // of Disk B, it sends the search for the next disk straight to the second header.
    const std::int32_t below2GiB = 0x7FFFFF00;
    b.sizeField = below2GiB;
    d88::D88Image image;
    // The image takes over the source, which therefore lives as long as the image needs it.
    image.open(std::make_unique<Sparse>(d88build::serialize(b), below2GiB));
    d88info::ImageReport report;
    d88info::ImageAnalyser(false).analyse("big.d88", image, false, report);
    // Asserted, since the lines below dereference the optional.
    ASSERT_TRUE(report.ignored.has_value());
    EXPECT_EQ(report.ignored->why, d88info::Ignored::Why::kPast2GiB);
    // The second header is at 0x7FFFFF00 = 2147483392 and claims 4096 bytes, so the next disk
    // would start at 2147487488, beyond 2 GiB = 2147483648.
    EXPECT_EQ(report.ignored->offset, 2147487488);
    // What is left of the 3 GiB: 3221225472 - 2147487488.
    EXPECT_EQ(report.ignored->bytes, 1073737984);
    // The false size of Disk B only moves the next disk; its own tracks are still found and its
    // file is complete.
    EXPECT_EQ(report.record.file("MA200")->result.outcome, d88info::Outcome::kComplete);
    // Printed directly with a fixed language and command system, so that the text does not depend
    // on the system the test runs on.
    std::ostringstream out;
    d88info::text::printImage(
        out, {platform::Language::kEnglish, platform::CommandSystem::kPosix}, report);
    // Two disks are counted, as the second header starts below 2 GiB. The comparison stops before
    // the lines about disk 0.
    EXPECT_TRUE(testsupport::bytesEqual(
        "big.d88: 2 disks\n"
        "  ignored: 1073737984 bytes from offset 2147487488 on: a disk there would start\n"
        "    past 2 GiB, where d88cut looks for none\n",
        out.str().substr(0, out.str().find("\ndisk 0"))));
}

}  // namespace
