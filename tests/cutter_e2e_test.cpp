// The real d88cut executable on images built here: every console byte, every
// exit status and every byte of every file it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "d88cut_version.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;
using testsupport::bytesEqual;
using testsupport::TempDir;
using testsupport::toBytes;

const std::string& kRecognised = testsupport::kRecognisedText;
// Spelled as byte escapes, so the comparison is made on raw bytes and does not depend on the
// encoding this source is saved in.
const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

using testsupport::Fill;
using testsupport::fillFor;

// The order matters: ExpectedRun::add uses the numeric value as an index into "ABCD" to get the
// disk's letter, so Kind::C, value 2, gives 'C'.
enum class Kind { A, B, C, D };

// There is no default case, so a compiler can warn when a new Kind is left out. The final return
// is reached only by a value that is none of the enumerators.
std::uint8_t idByte(Kind k) {
    switch (k) {
        case Kind::A:
            return testsupport::kDiskAId;
        case Kind::B:
            return testsupport::kDiskBId;
        case Kind::C:
            return testsupport::kDiskCId;
        case Kind::D:
            return testsupport::kDiskDId;
    }
    return 0;
}

// Keeps the fill beside the disk built from it. Tests damage or reorder `disk` after it is built,
// while the expected bytes are computed from `fill`, so damage to the image never leaks into what
// is expected of it.
struct SetDisk {
    Kind kind;
    Fill fill;
    Disk disk;
};

// The seed decides the fill. Tests that put two disks of one kind in a run give them different
// seeds, so the bytes show which disk a file came from.
SetDisk setDisk(Kind kind, int seed) {
    Fill fill = fillFor(seed);
    return SetDisk{kind, fill, d88build::makeSetDisk(idByte(kind), fill)};
}

using testsupport::kDiskAFiles;
using testsupport::kDiskBFiles;
using testsupport::kDiskCFirstFiles;
using testsupport::kDiskCLastFiles;
using testsupport::kDiskDFiles;
using Row = testsupport::SetFile;

// What a run over a sequence of set disks must print and leave behind.
class ExpectedRun {
  public:
    // `missing`: files the disk cannot yield; `pieceReadable`: whether its
    // piece of the joined file can be read in full.
    void add(const SetDisk& d, const std::vector<std::string>& missing = {},
             bool pieceReadable = true) {
        out += std::string("Disk ") + "ABCD"[static_cast<int>(d.kind)] + " " + kRecognised;
        // Models one pass over a table of files, in table order: a line on the console, the bytes,
        // and an entry in `order` for each row. A row named in `missing` leaves none of the three.
        auto cut = [&](const std::vector<Row>& rows) {
            for (const Row& row : rows) {
                if (std::find(missing.begin(), missing.end(), row.name) != missing.end()) {
                    continue;
                }
                out += std::string("cutting ... ") + row.name + "\n";
                // Assignment by name means a later disk of the same kind replaces the earlier
                // bytes. The id byte is passed as well as the fill because it is part of the
                // disk's contents and can end up in a cut file: DRIVER starts with the sector that
                // holds it.
                files[row.name] = d88build::setDiskSlice(d.fill, idByte(d.kind), row.track, row.r,
                                                         row.skip, row.length);
                order.push_back(row.name);
            }
        };
        switch (d.kind) {
            case Kind::A:
                cut(kDiskAFiles);
                // Only the first readable piece is kept. A later Disk A still has its own files
                // cut, but does not change the joined file's contents.
                if (!haveA_ && pieceReadable) {
                    pieceA_ = d88build::setDiskSlice(d.fill, idByte(d.kind), 69, 5, 512, 512);
                    haveA_ = true;
                }
                // Called outside the condition above, so the joined file is written again for each
                // later A or C once both pieces are known. For A, C, A it is written after the
                // second disk and again, with the same bytes, after the third.
                writeJoined();
                break;
            case Kind::B:
                cut(kDiskBFiles);
                break;
            case Kind::C:
                // Disk C's files are in two tables because the line for MA302 comes between them
                // on the console. Merging the tables would break the expected order of output.
                cut(kDiskCFirstFiles);
                // An unreadable piece leaves haveC_ false, so a later Disk C can still supply it.
                if (!haveC_ && pieceReadable) {
                    pieceC_ = d88build::setDiskSlice(d.fill, idByte(d.kind), 79, 2, 768, 2816);
                    haveC_ = true;
                }
                writeJoined();
                cut(kDiskCLastFiles);
                break;
            case Kind::D:
                cut(kDiskDFiles);
                break;
        }
    }

    std::string out;
    // Sorted by name, which expectFiles relies on when it compares the names with the directory
    // listing.
    std::map<std::string, Bytes> files;
    std::vector<std::string> order;  // every file written, in order, repeats included

  private:
    // Does nothing until both pieces are there. Disk C's 2816 bytes come first and Disk A's 512
    // follow, whichever disk was read first, which makes 3328 bytes.
    void writeJoined() {
        if (haveA_ && haveC_) {
            Bytes joined = pieceC_;
            joined.insert(joined.end(), pieceA_.begin(), pieceA_.end());
            files["MA302"] = joined;
            out += "cutting ... MA302\n";
            order.push_back("MA302");
        }
    }

    // Once set, these flags are not cleared, which is what makes the first piece win. One
    // ExpectedRun therefore stands for one run of the program.
    bool haveA_ = false, haveC_ = false;
    Bytes pieceA_, pieceC_;
};

// GoogleTest makes a new fixture object for each test, so both directories belong to one test. A
// test that runs the program several times shares them between its runs and has to allow for files
// already left there.
class CutterE2ETest : public ::testing::Test {
  protected:
    testsupport::ProcessResult run(const std::vector<std::string>& args) {
        return testsupport::runProcess(exe_, args, work_.path());
    }
    // Writes the image under the same name each time, so a second call in one test replaces the
    // first image.
    testsupport::ProcessResult runOn(const std::vector<Disk>& disks) {
        return run({images_.write("disks.d88", d88build::serialize(disks))});
    }
    static std::vector<Disk> disksOf(const std::vector<SetDisk>& set) {
        std::vector<Disk> disks;
        for (const SetDisk& d : set) {
            disks.push_back(d.disk);
        }
        return disks;
    }
    // Every file in the working directory is one that was expected, with
    // exactly the expected bytes, and every expected file is there.
    void expectFiles(const std::map<std::string, Bytes>& files) {
        // Filled from a std::map, so the names are in ascending order. The comparison below needs
        // the listing in that same order, and it is the step that catches a file nobody expected.
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) {
            names.push_back(name);
            EXPECT_TRUE(bytesEqual(bytes, d88build::readFile(work_.file(name)))) << name;
        }
        EXPECT_EQ(work_.fileNames(), names);
    }
    // Console text is compared after newline normalisation, so one expectation serves platforms
    // with different line ends. The files are compared byte for byte without it. Warnings alone
    // leave the status at 0, so callers pass `err` and keep the default status.
    void expectRun(const testsupport::ProcessResult& result, const ExpectedRun& expected,
                   const std::string& err = "", int status = 0) {
        EXPECT_EQ(result.exitStatus, status);
        EXPECT_TRUE(bytesEqual(expected.out, testsupport::normalizeNewlines(result.out)));
        EXPECT_TRUE(bytesEqual(err, testsupport::normalizeNewlines(result.err)));
        expectFiles(expected.files);
    }

    const std::string exe_ = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir work_;    // the current directory of the program
    TempDir images_;  // the images, kept apart from what is cut
};

TEST_F(CutterE2ETest, CommandLineAndOpenErrors) {
    // A good image, so the case with two arguments can fail only because of their number.
    const std::string image =
        images_.write("one.d88", d88build::serialize(setDisk(Kind::B, 1).disk));
    // The usage line repeats the path the program was started with, hence exe_ and not a fixed
    // name.
    const std::string usage = "Usage: " + exe_ + " [d88file]\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    for (const Case& c :
         {Case{"no argument", {}, usage}, Case{"two arguments", {image, image}, usage},
          Case{"missing image", {images_.file("missing.d88")}, kCannotOpen},
          Case{"a directory", {testsupport::utf8(images_.path())}, kCannotOpen}}) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(bytesEqual(c.err, testsupport::normalizeNewlines(result.err)));
        EXPECT_TRUE(work_.fileNames().empty());
    }
}

// Exactly -h, --help and --version ask for the help or the version; any
// other argument, and any of them beside another, is an image's name.
TEST_F(CutterE2ETest, HelpAndVersion) {
    const std::string version = std::string("d88cut ") + D88CUT_VERSION + "\n";
    // The element type is std::string on purpose: the list holds character pointers, and the ==
    // below has to compare text, not addresses.
    for (const std::string arg : {"-h", "--help", "--version"}) {
        SCOPED_TRACE(arg);
        const auto result = run({arg});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        const std::string out = testsupport::normalizeNewlines(result.out);
        if (arg == "--version") {
            EXPECT_EQ(out, version);
        } else {
            // rfind with position 0 can match only at the start, so this checks that the help
            // begins with these lines and leaves the rest to the search below.
            EXPECT_EQ(out.rfind("Usage: d88cut IMAGE\n       d88cut --help | --version\n", 0), 0u)
                << out;
            for (const char* part : {"into the current directory", "Exit status: 0", "d88info IMAGE",
                                     "man d88cut", "README.txt"}) {
                EXPECT_NE(out.find(part), std::string::npos) << part;
            }
        }
        EXPECT_TRUE(work_.fileNames().empty());
    }
    // An image that has one of those names is cut by a path.
    const SetDisk b = setDisk(Kind::B, 9);
    // Written into the working directory, so the relative path ./--help finds it. The leading ./
    // keeps the argument from being exactly the option.
    d88build::writeFile(work_.file("--help"), d88build::serialize(b.disk));
    const auto cut = run({"./--help"});
    EXPECT_EQ(cut.exitStatus, 0);
    EXPECT_EQ(testsupport::normalizeNewlines(cut.out),
              "Disk B " + kRecognised + "cutting ... MA200\ncutting ... MB200\n");
    // With two arguments neither counts as an option: the result is the usage error and status 1,
    // even though a file called --help now exists here.
    const auto two = run({"--help", "--version"});
    EXPECT_EQ(two.exitStatus, 1);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(testsupport::normalizeNewlines(two.err), "Usage: " + exe_ + " [d88file]\n");
}

// A disk whose sector headers run on past any real disk's is named once;
// none of its files is written, and the other disks are still cut.
TEST_F(CutterE2ETest, DiskWhoseHeadersRunOnIsNamedAndTheOthersAreCut) {
    // The damaged disk comes first, so the cutting of B shows that the run went on past it. Disk A
    // is still announced as recognised, but no "cutting" line follows for it, and the status is 1.
    const SetDisk b = setDisk(Kind::B, 12);
    const std::string image = images_.write(
        "disks.d88", d88build::serialize({d88build::runOnDisk(testsupport::kDiskAId), b.disk}));
    const auto result = run({image});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(bytesEqual("Disk A " + kRecognised + "Disk B " + kRecognised +
                               "cutting ... MA200\ncutting ... MB200\n",
                           testsupport::normalizeNewlines(result.out)));
    EXPECT_TRUE(bytesEqual(image +
                               ": disk 0: its sector headers run on further than any real disk's; "
                               "the rest of the disk is not read\n",
                           testsupport::normalizeNewlines(result.err)));
    EXPECT_EQ(work_.fileNames(), (std::vector<std::string>{"MA200", "MB200"}));
}

TEST_F(CutterE2ETest, ImagesWithNothingToCut) {
    Disk unknown = setDisk(Kind::A, 2).disk;
    // The identification byte is at index 2 of the sector with R 1 on track 48. Each of the three
    // damaged images disturbs a different condition for reading it: its value, the sector's
    // number, the sector's length.
    d88build::findSector(unknown, 48, 1)->data[2] = 0x89;
    Disk idMissing = setDisk(Kind::A, 3).disk;
    d88build::findSector(idMissing, 48, 1)->r = 6;
    Disk idShort = setDisk(Kind::A, 4).disk;
    // Two bytes leave only indexes 0 and 1, so the byte at index 2 does not exist.
    d88build::findSector(idShort, 48, 1)->data.resize(2);
    struct Case {
        const char* what;
        Bytes image;
    };
    for (const Case& c : {Case{"empty file", {}},
                          Case{"shorter than a disk header", Bytes(687, testsupport::kDiskAId)},
                          Case{"unknown identification byte", d88build::serialize(unknown)},
                          Case{"identification sector missing", d88build::serialize(idMissing)},
                          Case{"identification sector of 2 bytes", d88build::serialize(idShort)}}) {
        SCOPED_TRACE(c.what);
        const auto result = run({images_.write("image.d88", c.image)});
        // An image without a known disk is not an error: the program ends with status 0 and prints
        // nothing on either stream.
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(work_.fileNames().empty());
    }
}

TEST_F(CutterE2ETest, RecognisesOnlyKnownDisksAndCutsTheirFiles) {
    const SetDisk d = setDisk(Kind::D, 5);
    Disk other = setDisk(Kind::A, 6).disk;
    // The unknown disk sits between two known ones and is not added to `expected`, so it must
    // leave no output and must not stop the disk after it from being cut.
    d88build::findSector(other, 48, 1)->data[2] = 0x01;
    const SetDisk b = setDisk(Kind::B, 7);
    ExpectedRun expected;
    expected.add(d);
    expected.add(b);
    expectRun(runOn({d.disk, other, b.disk}), expected);
}

TEST_F(CutterE2ETest, IdentificationByteAloneMakesDiskA) {
    // Nothing but the identification sector: DRIVER gets that one sector,
    // every other cut finds no sector and is passed over in silence.
    Disk full = setDisk(Kind::A, 8).disk;
    // A copy, not a pointer, because the sector is put into another disk and its data serves as
    // the expected contents of DRIVER.
    const d88build::Sector id = *d88build::findSector(full, 48, 1);
    Disk disk;
    disk.tracks[48].sectors.push_back(id);
    const auto result = runOn({disk});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(bytesEqual("Disk A " + kRecognised + "cutting ... DRIVER\n",
                           testsupport::normalizeNewlines(result.out)));
    // The sector holds 1024 of DRIVER's 5120 bytes. For the joined file's piece, the total of 1024
    // is the 512 bytes skipped plus the 512 wanted. Short reads are warnings, so the status above
    // is still 0.
    EXPECT_TRUE(
        bytesEqual("DRIVER: only 1024 of 5120 bytes could be read\n"
                   "MA302: the piece on Disk A could not be read in full (only 0 of 1024 bytes)\n",
                   testsupport::normalizeNewlines(result.err)));
    expectFiles({{"DRIVER", id.data}});
}

TEST_F(CutterE2ETest, FullSetWritesAll32FilesInOrder) {
    const std::vector<SetDisk> set = {setDisk(Kind::A, 11), setDisk(Kind::B, 12),
                                      setDisk(Kind::C, 13), setDisk(Kind::D, 14)};
    ExpectedRun expected;
    for (const SetDisk& d : set) {
        expected.add(d);
    }
    // Checks the model against a separately kept list before the program is run. Without it, a
    // wrong order in ExpectedRun would show up as a fault of the program.
    ASSERT_EQ(expected.order, testsupport::kSetFileOrder);
    expectRun(runOn(disksOf(set)), expected);
}

TEST_F(CutterE2ETest, LineEndAndEndOfFileBytesSurviveIntact) {
    // Sectors made only of LF, CR and Ctrl-Z: a file opened in text mode on
    // Windows would turn LF into CR LF or stop reading at Ctrl-Z.
    const std::uint8_t bytes[] = {0x0A, 0x0D, 0x1A, 0x0D, 0x0A, 0x0A, 0x1A};
    // Captures the array by reference, so the array has to outlive every copy of this fill; here
    // they all stay within the test. Mixing at / 3 with at % 5 varies the neighbours of each byte:
    // offset 2 gives index 2, 0x1A, and offset 7 gives 2 + 2 = 4, 0x0A.
    const Fill fill = [&bytes](std::size_t at) { return bytes[(at / 3 + at % 5) % sizeof bytes]; };
    std::vector<SetDisk> set;
    for (Kind k : {Kind::A, Kind::B, Kind::C, Kind::D}) {
        set.push_back(SetDisk{k, fill, d88build::makeSetDisk(idByte(k), fill)});
    }
    ExpectedRun expected;
    for (const SetDisk& d : set) {
        expected.add(d);
    }
    // `files` is keyed by name, so this counts distinct names and shows that the special bytes go
    // through every file of the set.
    ASSERT_EQ(expected.files.size(), 32u);
    expectRun(runOn(disksOf(set)), expected);
}

TEST_F(CutterE2ETest, OpensAnImageWhosePathIsJapanese) {
    const SetDisk b = setDisk(Kind::B, 9);
    // "ディスク画像" (disk image), in a folder "データ" (data).
    const std::string folder = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";
    const std::string name =
        "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"
        "\xE7\x94\xBB\xE5\x83\x8F.d88";
    // The folder is made first, so that the image can then be written into it. Going through
    // u8path and utf8 keeps the names independent of the system's narrow code page.
    fs::create_directory(images_.path() / fs::u8path(folder));
    const std::string path = images_.write(testsupport::utf8(fs::u8path(folder) / fs::u8path(name)),
                                           d88build::serialize(b.disk));
    ExpectedRun expected;
    expected.add(b);
    expectRun(run({path}), expected);
}

TEST_F(CutterE2ETest, AnyTrackAndSectorLayoutCutsTheSameBytes) {
    // Disk C comes before Disk A here, so the joined file is due only at the last disk.
    std::vector<SetDisk> set = {setDisk(Kind::D, 21), setDisk(Kind::C, 22), setDisk(Kind::B, 23),
                                setDisk(Kind::A, 24)};
    // A fixed seed makes a failure repeatable with the same standard library. Another library may
    // shuffle differently, since the standard does not fix how std::shuffle uses the generator.
    std::mt19937 random(88);
    for (SetDisk& d : set) {
        for (auto& [index, track] : d.disk.tracks) {
            // Only the position in the vector changes; each sector keeps its own number and data.
            // The expected bytes come from the fill and so stay the same.
            std::shuffle(track.sectors.begin(), track.sectors.end(), random);
            d.disk.layoutOrder.push_back(index);
        }
        std::shuffle(d.disk.layoutOrder.begin(), d.disk.layoutOrder.end(), random);
    }
    ExpectedRun expected;
    for (const SetDisk& d : set) {
        expected.add(d);
    }
    expectRun(runOn(disksOf(set)), expected);
}

TEST_F(CutterE2ETest, JoinedFileComesFromTheFirstPieces) {
    struct Case {
        const char* what;
        std::vector<Kind> kinds;
    };
    for (const Case& c : {Case{"C before A", {Kind::C, Kind::B, Kind::A}},
                          Case{"A twice, C once", {Kind::A, Kind::C, Kind::A}},
                          Case{"C twice, A between", {Kind::C, Kind::A, Kind::C}},
                          Case{"A without C", {Kind::A, Kind::D}},
                          Case{"C without A", {Kind::B, Kind::C, Kind::C}}}) {
        SCOPED_TRACE(c.what);
        std::vector<SetDisk> set;
        ExpectedRun expected;
        int seed = 30;
        for (Kind k : c.kinds) {
            // Seeds run 31, 32, 33 within a case, so two disks of one kind differ. In "A twice, C
            // once" the joined file must come from 32 and 31, and the third disk, 33, must not
            // alter it.
            set.push_back(setDisk(k, ++seed));
            expected.add(set.back());
        }
        expectRun(runOn(disksOf(set)), expected);
        // The cases share one working directory, and expectFiles rejects unexpected files. A
        // leftover MA302 would make "A without C" fail.
        for (const std::string& name : work_.fileNames()) {
            fs::remove(work_.path() / name);
        }
    }
}

TEST_F(CutterE2ETest, MissingStartSectorSkipsOnlyThatFile) {
    SetDisk a = setDisk(Kind::A, 41);
    // Renumbering hides the sector without removing its data. The file is then passed over
    // silently: no console line, no warning, and status 0.
    d88build::findSector(a.disk, 34, 3)->r = 9;  // MA102's first sector
    ExpectedRun expected;
    expected.add(a, {"MA102"});
    expectRun(runOn({a.disk}), expected);
}

TEST_F(CutterE2ETest, ExistingFilesAreReplaced) {
    const SetDisk b = setDisk(Kind::B, 42);
    // The old contents are single repeated bytes of other lengths, so a tail left over from them
    // or an append would show in the byte comparison.
    work_.write("MA200", Bytes(9000, 0x11));
    work_.write("MB200", Bytes(3, 0x22));
    ExpectedRun expected;
    expected.add(b);
    expectRun(runOn({b.disk}), expected);
}

TEST_F(CutterE2ETest, ShortRunWritesOnlyTheBytesRead) {
    SetDisk a = setDisk(Kind::A, 43);
    // MA103 runs from track 39 R 5 into track 40 R 1, which is gone.
    auto& sectors = a.disk.tracks[40].sectors;
    // Relies on the sectors being stored in the order of their numbers, with R 1 first.
    sectors.erase(sectors.begin());
    ExpectedRun expected;
    expected.add(a);
    // Done after add, which records the file at its full 768 bytes. The "cutting" line stays in
    // the expected output, because a short file is still written.
    expected.files["MA103"].resize(512);
    const auto result = runOn({a.disk});
    expectRun(result, expected, "MA103: only 512 of 768 bytes could be read\n");
}

TEST_F(CutterE2ETest, IncompletePieceIsNotJoined) {
    SetDisk c1 = setDisk(Kind::C, 51);
    // The run for the joined file's first piece ends in track 79 R 5.
    d88build::findSector(c1.disk, 79, 5)->data.resize(500);
    SetDisk a = setDisk(Kind::A, 52);
    SetDisk c2 = setDisk(Kind::C, 53);

    ExpectedRun expected;
    // Shortening R 5 also costs Disk C its MA301, which is skipped without a warning. The false
    // tells the model not to keep this disk's piece.
    expected.add(c1, {"MA301"}, false);
    expected.add(a);
    expected.add(c2);
    // c1 gave no piece, so the joined file is written only once c2 came,
    // from c2's piece.
    const std::string warning =
        "MA302: the piece on Disk C could not be read in full (only 3072 of 3584 bytes)\n";
    const auto result = runOn({c1.disk, a.disk, c2.disk});
    // Checks the model itself: one entry means that the joined file was not due when Disk A came,
    // but only at the second Disk C.
    EXPECT_EQ(std::count(expected.order.begin(), expected.order.end(), "MA302"), 1);
    expectRun(result, expected, warning);
}

// Disk A three times, MA106 short on the first and the third copy: the
// complete copy of the second stays, and the third does not undo it.
TEST_F(CutterE2ETest, CompleteCopyStaysBetweenTwoDamagedOnes) {
    const auto damaged = [&](int seed) {
        SetDisk a = setDisk(Kind::A, seed);
        auto& sectors = a.disk.tracks[69].sectors;
        // MA106 starts at R 2 after 768 skipped bytes, so it gets 256 bytes there and 1024 from R
        // 3. Reading stops at the gap with 1280 of 3328. Unlike the count for a joined piece, this
        // one leaves out the skipped bytes.
        sectors.erase(sectors.begin() + 3);  // R 4, the third sector of MA106
        return a;
    };
    const SetDisk first = damaged(81);
    const SetDisk complete = setDisk(Kind::A, 82);
    const SetDisk third = damaged(83);
    ExpectedRun expected;
    // This records a full MA106 for the damaged disk, but the next add replaces it with the
    // complete copy, so only the console line from here lasts.
    expected.add(first);
    expected.add(complete);
    // Naming MA106 as missing keeps the earlier bytes in the model and expects no "cutting" line
    // for it. The third disk's other files still replace the older ones.
    expected.add(third, {"MA106"});
    const std::string err =
        "MA106: only 1280 of 3328 bytes could be read\n"
        "MA106: only 1280 of 3328 bytes could be read; the complete copy from an earlier disk "
        "is kept\n";
    expectRun(runOn({first.disk, complete.disk, third.disk}), expected, err);
    // Checks MA106 once more straight from the second disk's fill, so the result does not rest on
    // how ExpectedRun handles replacement.
    EXPECT_TRUE(bytesEqual(d88build::setDiskSlice(complete.fill, idByte(Kind::A), 69, 2, 768, 3328),
                           d88build::readFile(work_.file("MA106"))));
}

TEST_F(CutterE2ETest, UnwritableFileIsReportedAndTheRunGoesOn) {
    const SetDisk b = setDisk(Kind::B, 61);
    // A directory under the output's name cannot be replaced by a file, which makes the write fail
    // without depending on permissions.
    fs::create_directory(work_.path() / "MA200");
    ExpectedRun expected;
    expected.add(b);
    const auto result = runOn({b.disk});
    EXPECT_EQ(result.exitStatus, 1);
    // The "cutting" line for MA200 is expected although its write fails. expectRun is not used,
    // since the end of the error text depends on the system and MA200 is not a file to compare.
    EXPECT_TRUE(bytesEqual(expected.out, testsupport::normalizeNewlines(result.out)));
    const std::string err = testsupport::normalizeNewlines(result.err);
    const std::string prefix = "MA200: cannot be written: ";
    EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
    // One character beyond the prefix is the newline, so more than that means some reason was
    // given. The count below then makes sure it is a single line.
    EXPECT_GT(err.size(), prefix.size() + 1) << "the system's reason follows";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(fs::is_directory(work_.path() / "MA200"));
    EXPECT_TRUE(bytesEqual(expected.files["MB200"], d88build::readFile(work_.file("MB200"))));
}

#ifndef _WIN32
// An output name that is a symlink is replaced by the file, never written
// through: nothing outside the current directory is created or changed.
TEST_F(CutterE2ETest, SymlinksUnderOutputNamesAreReplacedNotFollowed) {
    const SetDisk b = setDisk(Kind::B, 62);
    const std::string elsewhere = images_.write("precious", toBytes("keep me"));
    fs::create_symlink(elsewhere, work_.path() / "MA200");
    // This link's target does not exist. Opening the link for writing would create the target,
    // which the last check of the test would see.
    fs::create_symlink(images_.path() / "created-outside", work_.path() / "MB200");
    // On Linux, writes to /dev/full fail for lack of space. The link has a name that is not an
    // output of Disk B, so it must not affect the run; the check allows for systems without the
    // device.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", work_.path() / "unrelated");
    }
    ExpectedRun expected;
    expected.add(b);
    const auto result = runOn({b.disk});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(bytesEqual(expected.out, testsupport::normalizeNewlines(result.out)));
    for (const char* name : {"MA200", "MB200"}) {
        // symlink_status looks at the name itself. fs::status would follow a link and could not
        // tell it from the file it leads to.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(work_.path() / name))) << name;
        EXPECT_TRUE(bytesEqual(expected.files[name], d88build::readFile(work_.file(name))));
    }
    EXPECT_TRUE(bytesEqual(toBytes("keep me"), d88build::readFile(elsewhere)));
    EXPECT_FALSE(fs::exists(images_.path() / "created-outside"));
}
#endif

}  // namespace
