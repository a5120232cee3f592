// d88info on built images, checked against what d88cut actually does with
// the same images.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;
using testsupport::TempDir;

std::uint8_t contents(std::size_t at) {
    return static_cast<std::uint8_t>(at * 91 + (at >> 10));
}

Disk setDisk(std::uint8_t id) {
    return d88build::makeSetDisk(id, contents);
}

std::vector<Disk> fullSet() {
    return {setDisk(0x88), setDisk(0x02), setDisk(0x03), setDisk(0x9E)};
}

struct Report {
    // name -> the words after its size, for every file line
    std::map<std::string, std::string> files;
    std::map<std::string, int> sizes;
    std::string text;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

Report parse(const std::string& text) {
    Report r;
    r.text = text;
    for (const std::string& line : lines(text)) {
        // "    MA103          768 bytes  short, 512 read: ..."
        std::istringstream in(line);
        std::string name, bytes;
        int size = 0;
        if (line.rfind("    ", 0) != 0 || line.rfind("    track", 0) == 0 ||
            !(in >> name >> size >> bytes) || bytes != "bytes") {
            continue;
        }
        std::string state;
        std::getline(in, state);
        r.files[name] = state.substr(state.find_first_not_of(' '));
        r.sizes[name] = size;
    }
    return r;
}

class D88InfoTest : public ::testing::Test {
  protected:
    Report info(const std::string& image) {
        const auto result = testsupport::runProcess(info_, {image}, infoDir_.path());
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(infoDir_.fileNames().empty()) << "d88info writes no files";
        return parse(testsupport::normalizeNewlines(result.out));
    }

    // Runs both tools on `disks` and checks every file line of d88info against
    // the file d88cut left: complete and short files exist with the stated
    // size, files not written do not exist.
    Report check(const std::vector<Disk>& disks) {
        const std::string image = images_.write("image.d88", d88build::serialize(disks));
        const auto cut = testsupport::runProcess(cut_, {image}, cutDir_.path());
        EXPECT_EQ(cut.exitStatus, 0);
        const Report report = info(image);
        for (const auto& [name, state] : report.files) {
            if (name == "MA302" && state.rfind("complete", 0) != 0) {
                continue;
            }
            const fs::path file = cutDir_.path() / name;
            SCOPED_TRACE(name + ": " + state);
            if (state.rfind("complete", 0) == 0) {
                EXPECT_TRUE(fs::exists(file));
                EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(report.sizes.at(name)));
            } else if (state.rfind("short, ", 0) == 0) {
                EXPECT_EQ(fs::file_size(file), std::stoul(state.substr(7)));
            } else {
                EXPECT_EQ(state.rfind("not written: ", 0), 0u);
                EXPECT_FALSE(fs::exists(file));
            }
        }
        return report;
    }

    std::size_t filesCut() const { return cutDir_.fileNames().size(); }

    const std::string info_ = testsupport::toolPath(D88INFO_EXE_NAME);
    const std::string cut_ = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir images_, cutDir_, infoDir_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(D88InfoTest, CompleteSet) {
    const Report r = check(fullSet());
    EXPECT_EQ(r.files.size(), 32u) << r.text;
    for (const auto& [name, state] : r.files) {
        EXPECT_EQ(state.rfind("complete", 0), 0u) << name;
    }
    EXPECT_EQ(r.files.at("MA302"), "complete (joined)");
    EXPECT_EQ(filesCut(), 32u);
    EXPECT_TRUE(contains(r.text, "disk 1 at offset 416688 (0x00065BB0)\n"));
    EXPECT_TRUE(contains(r.text, "  media 0x10 (2DD), write-protect 0x00, size 416688\n"));
    EXPECT_TRUE(contains(r.text, "  80 of 164 tracks present\n"));
    EXPECT_TRUE(contains(r.text, "  recognised: Disk C (identification byte 0x03)\n"));
    EXPECT_TRUE(contains(r.text, "    MA302 piece   2816 bytes  supplied by this disk\n"));
    EXPECT_TRUE(contains(
        r.text, "\nsummary: the image yields 32 of the 32 files of the set, 32 complete\n"))
        << r.text;
}

TEST_F(D88InfoTest, MissingAndShortSectors) {
    Disk a = setDisk(0x88);
    d88build::findSector(a, 34, 3)->r = 9;  // MA102 starts here
    auto& track40 = a.tracks[40].sectors;   // MA103 runs on into 40 R 1
    track40.erase(track40.begin());
    d88build::findSector(a, 76, 2)->data.resize(500);  // MB105's second sector
    d88build::findSector(a, 69, 5)->data.resize(100);  // Disk A's piece of MA302
    a.name = std::string("DISK\x01\xFF", 6);
    a.media = 0x20;
    a.writeProtect = 0x10;
    const Report r = check({a, setDisk(0x03)});
    EXPECT_EQ(r.files.at("MA102"), "not written: C 17 H 0 R 3 N 3 on track 34 missing");
    EXPECT_EQ(r.files.at("MA103"), "short, 512 read: C 20 H 0 R 1 N 3 on track 40 missing");
    EXPECT_EQ(r.files.at("MB105"),
              "short, 768 read: C 38 H 0 R 2 N 3 on track 76 short (500 bytes)");
    EXPECT_EQ(r.files.at("MA107"), "complete");
    EXPECT_TRUE(contains(r.text,
                         "    MA302 piece    512 bytes  cannot be read, 0 of 1024: "
                         "C 34 H 1 R 5 N 3 on track 69 short (100 bytes)\n"))
        << r.text;
    EXPECT_EQ(r.files.count("MA302"), 0u) << "never joined";
    EXPECT_TRUE(contains(r.text, "  name \"DISK\\x01\\xFF\"\n"));
    EXPECT_TRUE(contains(r.text, "  media 0x20 (2HD), write-protect 0x10,"));
    EXPECT_EQ(r.files.at("MA106"),
              "short, 2304 read: C 34 H 1 R 5 N 3 on track 69 short (100 bytes)");
    EXPECT_TRUE(contains(r.text,
                         "summary: the image yields 22 of the 32 files of the set, "
                         "19 complete, 3 short\n"))
        << r.text;
    EXPECT_TRUE(contains(r.text, "  short: MA103 MA106 MB105\n"));
    EXPECT_TRUE(contains(r.text, "  missing: MA102 MA302 MA200 MB200 MA400"));
    EXPECT_EQ(filesCut(), 22u);
}

TEST_F(D88InfoTest, DisksThatAreNotRecognised) {
    Disk unknown = setDisk(0x88);
    d88build::findSector(unknown, 48, 1)->data[2] = 0x77;
    Disk tiny = setDisk(0x88);
    d88build::findSector(tiny, 48, 1)->data.resize(2);
    Disk noId = setDisk(0x88);
    noId.tracks.erase(48);
    noId.media = 0x30;
    const Report r = check({unknown, tiny, noId});
    EXPECT_TRUE(r.files.empty());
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
    EXPECT_TRUE(contains(r.text, "  79 of 164 tracks present\n"));
    EXPECT_TRUE(
        contains(r.text, "summary: the image yields 0 of the 32 files of the set, 0 complete\n"));
}

TEST_F(D88InfoTest, FilesThatAreNotD88) {
    Bytes text(5000);
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<std::uint8_t>("Not a disk image.\n"[i % 18]);
    }
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    };
    for (const Case& c : {Case{"short", Bytes(500, 0x41),
                               ": 0 disks\n  no disk: the file is shorter "
                               "than one disk header (688 bytes)\n"},
                          Case{"text", text, "  not recognised: "}}) {
        SCOPED_TRACE(c.what);
        const std::string image = images_.write(std::string(c.what) + ".d88", c.bytes);
        const auto cut = testsupport::runProcess(cut_, {image}, cutDir_.path());
        EXPECT_EQ(cut.exitStatus, 0);
        EXPECT_EQ(filesCut(), 0u);
        const Report r = info(image);
        EXPECT_TRUE(contains(r.text, c.says)) << r.text;
        EXPECT_TRUE(r.files.empty());
        EXPECT_TRUE(contains(r.text, "summary: the image yields 0 of the 32 files"));
    }
}

TEST_F(D88InfoTest, SectorListing) {
    Disk b = setDisk(0x02);
    b.tracks[7].sectors.erase(b.tracks[7].sectors.begin() + 2);
    const std::string image = images_.write("b.d88", d88build::serialize(b));
    const auto result = testsupport::runProcess(info_, {"--sectors", image}, infoDir_.path());
    EXPECT_EQ(result.exitStatus, 0);
    const std::string out = testsupport::normalizeNewlines(result.out);
    EXPECT_TRUE(contains(out, "    track  48: 24/0/1/3 24/0/2/3 24/0/3/3 24/0/4/3 24/0/5/3\n"))
        << out;
    EXPECT_TRUE(contains(out, "    track   7: 3/1/1/3 3/1/2/3 3/1/4/3 3/1/5/3\n"));
    for (const std::string& line : lines(out)) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(D88InfoTest, BadArguments) {
    const std::string image = images_.write("b.d88", d88build::serialize(setDisk(0x02)));
    const std::string usage =
        "Usage: d88info [--sectors] IMAGE...\n"
        "       d88info --help | --version\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (const Case& c : {Case{{}, usage}, Case{{"--sectors"}, usage},
                          Case{{"--bytes", image}, "d88info: unknown option --bytes\n" + usage},
                          Case{{image, "-"}, "d88info: unknown option -\n" + usage}}) {
        const auto result = testsupport::runProcess(info_, c.args, infoDir_.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(testsupport::normalizeNewlines(result.err), c.err);
    }
    const std::string missing = images_.file("missing.d88");
    const auto result = testsupport::runProcess(info_, {missing}, infoDir_.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        testsupport::normalizeNewlines(result.err).rfind("d88info: cannot open " + missing, 0), 0u)
        << result.err;
}

}  // namespace
