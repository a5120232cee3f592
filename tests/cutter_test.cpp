// The cutter in-process: what the executable's tests cannot reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cutter/cut_table.h"
#include "cutter/disk_plans.h"
#include "cutter/driver.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using testsupport::bytesEqual;
using testsupport::TempDir;

// Runs each test inside a scratch directory, since the cutter writes into
// the current one.
class CutterTest : public ::testing::Test {
  protected:
    // previous_ is set before the body changes directory. The destructor changes back in its body,
    // which runs before the members are destroyed, so dir_ is no longer the current directory when
    // it goes.
    CutterTest() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~CutterTest() override { fs::current_path(previous_); }

    // Does by hand the setup that tests calling cutFile or cutTable directly need: open the image,
    // select its first disk and accept sectors 1 to 5. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void openImage(cutter::CutRun& run, const Bytes& image) {
        ASSERT_TRUE(run.image.open(images_.write("image.d88", image).c_str()));
        ASSERT_TRUE(run.image.selectDisk(0));
        run.image.setSectorRange(1, 5);
    }

    TempDir dir_;
    TempDir images_;
    fs::path previous_;
    std::ostringstream out_, err_;
};

// at * 37 alone repeats every 256 bytes once cut to 8 bits. Adding at >> 9 shifts the pattern
// every 512 bytes, so offset 0 gives 0 and offset 512 gives 1, and a slice taken from the wrong
// half of a sector shows.
std::uint8_t byteAt(std::size_t at) {
    return static_cast<std::uint8_t>(at * 37 + (at >> 9));
}

TEST(FileNameTest, FormatsTheRowIndex) {
    EXPECT_EQ(cutter::fileName("MA1%02d", 0), "MA100");
    EXPECT_EQ(cutter::fileName("MB4%02d", 7), "MB407");
    EXPECT_EQ(cutter::fileName(cutter::kMa3Format, 12), "MA312");
    EXPECT_EQ(cutter::joinedFileName(), "MA302");
}

TEST(PlanTest, EveryRunFitsTheReadBuffer) {
    for (const cutter::KnownDisk& disk : cutter::kKnownDisks) {
        // The step list carries no count; the loop depends on the closing kEnd step.
        for (const cutter::PlanStep* s = disk.steps; s->kind != cutter::StepKind::kEnd; ++s) {
            for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
                // Skipped bytes are read into the buffer as well, so the sum has to fit, not just
                // the length.
                EXPECT_LE(f.row.skip + f.row.length, static_cast<int>(cutter::kReadBufferSize))
                    << f.name;
            }
        }
    }
}

TEST_F(CutterTest, RunThatEndsWithinTheSkippedBytesWritesNothing) {
    cutter::CutRun run(out_, err_);
    d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskBId, byteAt);
    disk.tracks[10].sectors.erase(disk.tracks[10].sectors.begin() + 1);  // R 2
    openImage(run, d88build::serialize(disk));
    // R 1 gives 1024 bytes, fewer than the 1500 to skip, so none of the 100 is left. The result is
    // still true because a sector was read; starting at the missing R 2 gives false.
    EXPECT_TRUE(cutter::cutFile(run, "PART", 10, 5, 0, 1, 3, 1500, 100));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "PART: only 0 of 100 bytes could be read\n");
    EXPECT_TRUE(dir_.fileNames().empty());
    EXPECT_FALSE(cutter::cutFile(run, "NONE", 10, 5, 0, 2, 3, 0, 100)) << "nothing read";
    EXPECT_FALSE(cutter::cutFile(run, "HUGE", 10, 5, 0, 1, 3, 0, 327681)) << "beyond readBuffer";
    EXPECT_FALSE(cutter::cutFile(run, "NEG", 10, 5, 0, 1, 3, -1, 100));
    EXPECT_TRUE(dir_.fileNames().empty());
}

TEST_F(CutterTest, SkipAcrossSectors) {
    cutter::CutRun run(out_, err_);
    openImage(run, d88build::serialize(d88build::makeSetDisk(testsupport::kDiskAId, byteAt)));
    // skip 256, length 1792 from R 4: sectors 4 and 5, from byte 256 on.
    EXPECT_TRUE(cutter::cutFile(run, "SLICE", 17, 8, 1, 4, 3, 256, 1792));
    EXPECT_EQ(out_.str(), "cutting ... SLICE\n");
    EXPECT_TRUE(bytesEqual(d88build::setDiskSlice(byteAt, testsupport::kDiskAId, 17, 4, 256, 1792),
                           d88build::readFile("SLICE")));
}

TEST_F(CutterTest, TableStartingWithTheEndRowCutsNothing) {
    cutter::CutRun run(out_, err_);
    openImage(run, d88build::serialize(d88build::makeSetDisk(testsupport::kDiskAId, byteAt)));
    // Track 0 in the first row ends the table although its other fields are not all zero. The
    // second row is the slice cut successfully in SkipAcrossSectors, so reading on would leave a
    // file behind.
    const cutter::CutEntry empty[] = {{0, 1, 0, 1024}, {17, 4, 256, 1792}, {0, 0, 0, 0}};
    cutter::cutTable(run, empty, "XX1%02d");
    EXPECT_EQ(out_.str(), "");
    EXPECT_TRUE(dir_.fileNames().empty());
}

TEST_F(CutterTest, RunsAreIndependent) {
    // Each run starts with its own empty buffers and flags: a piece captured
    // in one run is never joined in another.
    const Bytes diskA = d88build::serialize(d88build::makeSetDisk(testsupport::kDiskAId, byteAt));
    const Bytes diskC = d88build::serialize(d88build::makeSetDisk(testsupport::kDiskCId, byteAt));
    const std::string a = images_.write("a.d88", diskA);
    const std::string c = images_.write("c.d88", diskC);
    // With this order both pieces turn up in successive runs, A before C and C before A, so state
    // kept between runs would produce MA302.
    for (const std::string& image : {a, c, a}) {
        cutter::CutRun run(out_, err_);
        const char* argv[] = {"d88cut", image.c_str()};
        EXPECT_EQ(cutter::runCutter(run, 2, argv).status, 0);
        EXPECT_FALSE(fs::exists("MA302"));
        EXPECT_FALSE(run.walk.joinComplete());
    }
    // The stream is shared by all three runs, so this one check covers them all.
    EXPECT_EQ(err_.str(), "");
}

TEST(DriverTest, NoArgumentVectorAtAll) {
    std::ostringstream out, err;
    cutter::CutRun run(out, err);
    // With no argv[0] to quote, the usage line falls back to the plain name "d88cut".
    EXPECT_EQ(cutter::runCutter(run, 0, nullptr).status, 1);
    EXPECT_EQ(err.str(), "Usage: d88cut [d88file]\n");
}

}  // namespace
