// The image reader on images built here: disk directory, sector search, runs.
#include "d88/d88_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>

#include "d88cut/closing_lines.h"
#include "cutter/driver.h"
#include "d88/disk_header_check.h"
#include "testsupport/memory_output.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

using d88::D88Image;
using d88build::Bytes;
using d88build::Disk;
using d88build::Sector;
using d88build::Track;
using testsupport::bytesEqual;
using testsupport::TempDir;

// Data whose every byte tells where it came from.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    // Byte i is seed + 7i + i/256, cut to eight bits. The last term matters: 7 * 256 is a multiple
    // of 256, so without it each 256-byte block would repeat the one before. With seed 10, bytes 0
    // and 1 are 10 and 17, and byte 256 is 11 instead of 10 again, so a copy taken from the wrong
    // block shows up.
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    }
    return b;
}

// The size code n and the number of data bytes are set independently of each other. Tests use this
// to build sectors that hold less than their code announces, such as code 3 with 128, 64 or 500
// bytes.
Sector sector(int c, int h, int r, int n, std::size_t size, std::uint8_t seed) {
    Sector s;
    s.c = static_cast<std::uint8_t>(c);
    s.h = static_cast<std::uint8_t>(h);
    s.r = static_cast<std::uint8_t>(r);
    s.n = static_cast<std::uint8_t>(n);
    s.data = pattern(size, seed);
    return s;
}

// Track index t = 2C + H with sectors 1–5 of 1024 bytes, seeded by t and R.
Track standardTrack(int t) {
    // Track 30 gets C 15, H 0 and seeds 151 to 155, track 31 gets C 15, H 1 and seeds 156 to 160.
    // A step of 5 a track matches the five sectors, so no two sectors share a seed as long as t *
    // 5 + r stays below 256, which is up to track 50.
    Track track;
    for (int r = 1; r <= 5; ++r) {
        track.sectors.push_back(
            sector(t >> 1, t & 1, r, 3, 1024, static_cast<std::uint8_t>(t * 5 + r)));
    }
    return track;
}

// Gives the tracks named and no others; the rest stay absent, which the tests of missing tracks
// rely on.
Disk diskWithTracks(std::initializer_list<int> tracks) {
    Disk disk;
    for (int t : tracks) {
        disk.tracks[t] = standardTrack(t);
    }
    return disk;
}

// The size field is set by hand and need not agree with the bytes written, which lets a test steer
// the disk scan with zero, negative or oversized values.
Disk emptyDisk(std::int32_t sizeField) {
    Disk disk;
    disk.sizeField = sizeField;
    return disk;
}

class ReaderTest : public ::testing::Test {
  protected:
    // The name is the same at each call, so a later image replaces the earlier one in the
    // directory. A test that needs two images in turn has to be done with the first before it
    // writes the second.
    std::string imageOf(const Bytes& bytes) { return dir_.write("image.d88", bytes); }
    // A failed ASSERT leaves this helper, not the test that called it. The test then goes on with
    // an image that did not open, and its own assertions have to catch that.
    void open(const Bytes& bytes) { ASSERT_TRUE(image_.open(imageOf(bytes).c_str())); }

    // Members are destroyed in reverse order, so the reader goes first and the directory its file
    // lies in goes after it. Keep this order.
    TempDir dir_;
    D88Image image_;
};

TEST(LittleEndianTest, DecodesFromUnsignedBytes) {
    // The values overlap on purpose. The two bytes at offset 2 give 0xFFFF and the four there give
    // -1, so the 16-bit value must come out unsigned and the 32-bit one signed. Offset 6 has just
    // the top bit set, the smallest 32-bit number, and offset 10 gives 0x2B0, a bare header's
    // size.
    const std::uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                  0x00, 0x00, 0x80, 0xB0, 0x02, 0x00, 0x00};
    EXPECT_EQ(d88::readLe16(bytes), 0x1234);
    EXPECT_EQ(d88::readLe16(bytes + 2), 0xFFFF);
    EXPECT_EQ(d88::readLe32(bytes + 2), -1);
    EXPECT_EQ(d88::readLe32(bytes + 6), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(d88::readLe32(bytes + 10), 0x2B0);
}

TEST_F(ReaderTest, OpenFailsOnlyWhenTheFileCannotBeOpened) {
    // A missing file and an empty one both end with a disk count of 0; the return value of open is
    // what tells them apart. A true result therefore does not mean that there is a disk to select.
    EXPECT_FALSE(image_.open(dir_.file("missing.d88").c_str()));
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_FALSE(image_.selectDisk(0));
    EXPECT_TRUE(image_.open(imageOf({}).c_str()));
    EXPECT_EQ(image_.diskCount(), 0);
}

// One image for the scan that open makes: a row of bare headers, each with its own size field,
// then a tail of filler. The size field of one header is what leads the scan to the next.
struct ScanCase {
    const char* what;
    std::vector<std::int32_t> sizeFields;  // one empty disk (bare header) each
    std::size_t trailingBytes;
    int expectedDisks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's label on failure, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.what;
}

class ScanTest : public ReaderTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, FindsTheDisks) {
    const ScanCase& c = GetParam();
    Bytes bytes;
    // The disks are serialized one at a time and joined here, so a wrong size field changes where
    // the scan looks next but not where the next header really lies.
    for (std::int32_t size : c.sizeFields) {
        const Bytes one = d88build::serialize(emptyDisk(size));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The filler matters for the tail of 688 bytes: read as a header, its size field is
    // 0xE5E5E5E5, which is negative as a signed number. The tail is counted as a disk and the scan
    // ends there, giving 2.
    bytes.resize(bytes.size() + c.trailingBytes, 0xE5);
    open(bytes);
    EXPECT_EQ(image_.diskCount(), c.expectedDisks);
}

// The scan counts a disk first and looks at its size field afterwards, so a negative size still
// leaves that disk counted. A size of 0 leads back to the same header, and what ends that loop is
// the limit of 64 disks, the limit that also cuts the row of 65.
INSTANTIATE_TEST_SUITE_P(
    Directory, ScanTest,
    ::testing::Values(ScanCase{"size equal to the file", {0x2B0}, 0, 1},
                      ScanCase{"short tail ignored", {0x2B0}, 687, 1},
                      ScanCase{"full-header tail is a disk", {0x2B0}, 688, 2},
                      ScanCase{"three disks", {0x2B0, 0x2B0, 0x2B0}, 0, 3},
                      ScanCase{"size 0 finds the same header again", {0}, 0, 64},
                      ScanCase{"size past the end", {0x10000}, 0, 1},
                      ScanCase{"negative size ends the scan", {-0x2B0, 0x2B0}, 0, 1},
                      ScanCase{"offset past 2 GiB ends the scan", {0x7FFFFF00}, 688, 1},
                      ScanCase{"shorter than a header", {}, 687, 0},
                      ScanCase{"65 disks", std::vector<std::int32_t>(65, 0x2B0), 0, 64}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
        // GoogleTest accepts letters, digits and underscores in the name of a parameterized test
        // and needs the names to differ. "short tail ignored" becomes "short_tail_ignored"; two
        // labels that differ just in punctuation would collide.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// The largest size code a read names, 23 (1 GiB a sector), is read as any
// other: the sector's own data, as far as it goes; one past it is on no
// track.
TEST_F(ReaderTest, SectorOfTheLargestSizeCodeIsReadThroughEveryRead) {
    // Size code 23 stands for 128 << 23 = 2^30 bytes. One code more would be 2^31, which no longer
    // fits a signed 32-bit number, so the reader must turn it away before it computes a size from
    // it.
    d88build::Disk disk;
    d88build::Sector big;
    big.c = 3;
    big.h = 1;
    big.r = 2;
    big.n = 23;
    big.data.resize(1024);
    for (std::size_t i = 0; i < big.data.size(); ++i) {
        big.data[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    disk.tracks[7].sectors.push_back(big);
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    const d88::SectorAddress at{7, {3, 1, 2, 23}};
    // Larger than any count asked for below, so a reader that trusted the size code over the
    // stored data would still be stopped by the requested length.
    std::vector<std::uint8_t> buffer(4096, 0xEE);
    const d88::ReadResult one = image_.read(at, buffer.data(), 1024);
    EXPECT_EQ(one.bytes, 1024);
    EXPECT_EQ(one.status, d88::ReadStatus::kComplete);
    EXPECT_TRUE(std::equal(big.data.begin(), big.data.end(), buffer.begin()));
    // Twice the stored length is asked for and 1024 bytes come back. A single read hands over what
    // the sector holds, where the run below counts nothing for the same sector.
    EXPECT_EQ(image_.readSector(7, 3, 1, 2, 23, buffer.data(), 2048), 1024);
    EXPECT_TRUE(image_.findSector(at).found());
    // A run takes whole sectors: this one holds less than its size code says.
    const d88::RunResult run = image_.readRun(at, buffer.data(), 4096);
    EXPECT_EQ(run.bytes, 0);
    EXPECT_EQ(run.status, d88::ReadStatus::kSectorShort);
    EXPECT_EQ(run.stoppedAt, at);
    // The step wanted min(1 GiB, 4096) = 4096 bytes and got 1024. Those 1024 are reported here and
    // left out of run.bytes, so a caller can tell a short step from an absent sector.
    EXPECT_EQ(run.stepBytes, 1024);
    // With 1024 bytes asked in total, the one step wants 1024 and the sector has them, so the same
    // sector now makes a complete run.
    EXPECT_EQ(image_.readSectors(7, 3, 1, 2, 23, buffer.data(), 1024), 1024);
    const d88::RunResult past = image_.readRun({7, {3, 1, 2, 24}}, buffer.data(), 1024);
    EXPECT_EQ(past.bytes, 0);
    EXPECT_EQ(past.status, d88::ReadStatus::kNotOnTrack);
}

TEST_F(ReaderTest, SelectDiskLoadsHeaderFields) {
    // The two disks differ in their tracks as well as in name and media, so data read through the
    // wrong disk's track table cannot pass unnoticed.
    Disk a = diskWithTracks({0});
    a.name = "0123456789ABCDEF";  // exactly 16 characters, no terminator in the file
    a.media = 0x20;
    Disk b = diskWithTracks({1});
    // The length is passed because a string built from the literal alone would stop at the zero
    // byte. The name in the file then has characters behind its terminator, and the reader has to
    // stop at "AB".
    b.name = std::string("AB\0CD", 5);
    b.media = 0x10;
    const Bytes bytes = d88build::serialize(std::vector<Disk>{a, b});
    open(bytes);
    ASSERT_EQ(image_.diskCount(), 2);

    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_STREQ(image_.diskName(), "0123456789ABCDEF");
    EXPECT_EQ(image_.mediaType(), 0x20);
    EXPECT_EQ(image_.diskBase(), 0);

    ASSERT_TRUE(image_.selectDisk(1));
    EXPECT_STREQ(image_.diskName(), "AB");
    EXPECT_EQ(image_.mediaType(), 0x10);
    // The second disk begins where the first one's bytes end, so its base is the serialized size
    // of the first.
    EXPECT_EQ(image_.diskBase(), static_cast<int>(d88build::serialize(a).size()));
    std::uint8_t buf[1024];
    EXPECT_EQ(image_.readSector(1, 0, 1, 1, 3, buf, 1024), 1024);
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buf, 1024), 0) << "disk 0's track is not disk 1's";
}

TEST_F(ReaderTest, FailedSelectLeavesNoDiskSelected) {
    Disk a = diskWithTracks({0});
    a.name = "NAME";
    open(d88build::serialize(a));
    std::uint8_t buf[1024];
    // With one disk in the image, index 1 is the first past the end and -1 the first below. Disk 0
    // is selected and read again before both tries; otherwise the second round would pass on the
    // state the first failure left behind.
    for (int index : {1, -1}) {
        ASSERT_TRUE(image_.selectDisk(0));
        ASSERT_EQ(image_.readSector(0, 0, 0, 1, 3, buf, 1024), 1024);
        EXPECT_FALSE(image_.selectDisk(index));
        // A failed selection clears the name too, which closing the image does not do.
        EXPECT_STREQ(image_.diskName(), "");
        EXPECT_EQ(image_.mediaType(), -1);
        EXPECT_EQ(image_.diskSize(), 0);
        EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buf, 1024), 0);
    }
}

// Where a disk's track entries point tells a D88 image from other files:
// an entry is outside the file from the file's last byte on, not past it.
TEST_F(ReaderTest, HeaderCheckPlacesTrackEntriesAgainstTheFile) {
    // The plain image is 688 bytes of disk header, 16 of sector header and 256 of data, so end is
    // 960. With one disk at base 0, an entry's offset in the disk is also its offset in the file.
    Disk disk;
    d88build::Sector sector;
    sector.data.assign(256, 0xE5);
    disk.tracks[0].sectors.push_back(sector);
    const Bytes plain = d88build::serialize(disk);
    const std::int32_t end = static_cast<std::int32_t>(plain.size());
    // An entry of 0x29F lies one byte short of 0x2A0 and counts as in the header, and 0x2A0 itself
    // does not. Two of three entries outside make the image unlike a disk; one of two, exactly
    // half, does not.
    const struct {
        const char* what;
        std::map<int, std::int32_t> entries;  // besides track 0's own
        int outside, inHeader;
        bool likeADisk;
    } cases[] = {
        {"every entry inside", {}, 0, 0, true},
        {"at the file's last byte", {{1, end - 1}}, 0, 0, true},
        {"exactly at the file's end", {{1, end}}, 1, 0, true},
        {"past the end", {{1, end + 1}}, 1, 0, true},
        {"negative", {{1, -5}}, 1, 0, true},
        {"into the header", {{1, 0x29F}}, 0, 1, true},
        {"at the end of the shortest header", {{1, 0x2A0}}, 0, 0, true},
        {"most outside", {{1, end}, {2, end + 16}}, 2, 0, false},
    };
    for (const auto& c : cases) {
        Disk d = disk;
        // This sets the entries of the track table and adds no data, so the serialized image keeps
        // the length that the offsets were worked out from.
        d.trackOffsets = c.entries;
        d.sizeField = end;
        open(d88build::serialize(d));
        ASSERT_TRUE(image_.selectDisk(0)) << c.what;
        const d88::HeaderCheck check = d88::checkHeader(image_);
        EXPECT_EQ(check.trackEntries, 1 + static_cast<int>(c.entries.size())) << c.what;
        EXPECT_EQ(check.entriesOutside, c.outside) << c.what;
        EXPECT_EQ(check.entriesInHeader, c.inHeader) << c.what;
        EXPECT_EQ(check.likeADisk(), c.likeADisk) << c.what;
        // Lets go of the file before the next case writes its own image under the same name.
        image_.open(nullptr);
    }
}

TEST_F(ReaderTest, SelectDiskFailsWhenTheHeaderIsGoneFromTheFile) {
    // Any disk that can be listed twice would do here; the test looks at the headers and not at
    // what the disk holds.
    const Disk set = d88build::makeSetDisk(
        testsupport::kDiskBId, [](std::size_t at) { return static_cast<std::uint8_t>(at); });
    const Bytes one = d88build::serialize(set);
    const std::string path = imageOf(d88build::serialize(std::vector<Disk>{set, set}));
    ASSERT_TRUE(image_.open(path.c_str()));
    ASSERT_EQ(image_.diskCount(), 2);
    // The file shrinks under the reader: the second header can no longer be read.
    std::filesystem::resize_file(std::filesystem::u8path(path), one.size() + 100);
    // The count of 2 was taken at opening, but selecting reads the header from the file again.
    // Only 100 of the second header's 688 bytes are left, so the selection fails although the
    // index is in range.
    EXPECT_FALSE(image_.selectDisk(1));
    EXPECT_EQ(image_.diskBase(), -1);
    EXPECT_EQ(image_.mediaType(), -1);
    EXPECT_STREQ(image_.diskName(), "");
    // The failure harms nothing beyond that selection: the first disk still lies whole in the
    // shortened file.
    EXPECT_TRUE(image_.selectDisk(0));
}

TEST_F(ReaderTest, CloseKeepsTheLastSelectionButReadsNothing) {
    Disk a = diskWithTracks({0});
    a.name = "KEPT";
    open(d88build::serialize(a));
    ASSERT_TRUE(image_.selectDisk(0));
    // A null path closes the image and counts as success, also when there is nothing to close, as
    // the last line of the test shows.
    EXPECT_TRUE(image_.open(nullptr));
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_EQ(image_.mediaType(), -1);
    // Closing and a failed selection differ here: the name survives the close, while the media
    // type goes to -1 in both cases. Code that wants to know whether a disk is selected must not
    // go by the name.
    EXPECT_STREQ(image_.diskName(), "KEPT");
    std::uint8_t buf[1024];
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buf, 1024), 0);
    EXPECT_EQ(image_.listSectorIds(0, buf, 1024), 0);
    EXPECT_FALSE(image_.selectDisk(0));
    EXPECT_TRUE(image_.open(nullptr)) << "closing a closed image";
}

TEST_F(ReaderTest, ReadSectorCopiesAtMostMaxBytes) {
    open(d88build::serialize(diskWithTracks({0, 30})));
    ASSERT_TRUE(image_.selectDisk(0));
    // Index 2 holds R 3, since R counts from 1. Track 30 is C 15, H 0, the ID asked for below.
    const Bytes expected = standardTrack(30).sectors[2].data;
    struct Case {
        int maxBytes;
        int expected;
    };
    for (const Case& c : {Case{256, 256}, Case{2048, 1024}, Case{1024, 1024}, Case{1, 1},
                          Case{0, 0}, Case{-5, 0}}) {
        // The fill is the witness for what was not written. With maxBytes 256 the buffer must hold
        // 256 bytes of the sector and then 3840 of 0xAA; with 0 or -5 it must still be 0xAA
        // throughout.
        Bytes buf(4096, 0xAA);
        ASSERT_EQ(image_.readSector(30, 15, 0, 3, 3, buf.data(), c.maxBytes), c.expected)
            << "maxBytes " << c.maxBytes;
        Bytes want(expected.begin(), expected.begin() + c.expected);
        want.resize(4096, 0xAA);
        EXPECT_TRUE(bytesEqual(want, buf)) << "maxBytes " << c.maxBytes;
    }
}

TEST_F(ReaderTest, ReadSectorFailuresLeaveTheBufferUntouched) {
    Disk disk = diskWithTracks({0, 30});
    // Track 2 is really in the image, and just its table entry is spoilt on the next line. The
    // failure can then come from the entry alone and not from missing data.
    disk.tracks[2] = standardTrack(2);
    disk.trackOffsets[2] = -0x1000;     // top bit set
    // Track 3 has an entry but no sectors, so it differs from track 1, which has neither.
    disk.trackOffsets[3] = 0x7FFFFFF0;  // beyond the disk size
    disk.tracks[4] = standardTrack(4);
    // Index 1 is R 2. A count of 0 rejects the header that carries it as well as those behind it,
    // so R 2 cannot be found although its ID matches; R 1, met before it, still can.
    disk.tracks[4].sectors[1].sectorCount = 0;  // count 0 ends the search at R 2
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    struct Case {
        const char* what;
        int track, c, h, r, n;
    };
    // Each case changes the request so that one thing stands in its way. C 256 would become 0 if
    // it were cut to a byte, and would then match R 1 of track 0, so the result of 0 shows that
    // the ID is compared at full width.
    for (const Case& c : {
             Case{"sector not on the track", 30, 15, 0, 6, 3},
             Case{"wrong cylinder", 30, 14, 0, 1, 3},
             Case{"wrong head", 30, 15, 1, 1, 3},
             Case{"wrong size code", 30, 15, 0, 1, 2},
             Case{"absent track", 1, 0, 1, 1, 3},
             Case{"track index -1", -1, 0, 0, 1, 3},
             Case{"track index 164", 164, 82, 0, 1, 3},
             Case{"negative track offset", 2, 1, 0, 1, 3},
             Case{"track offset beyond the disk", 3, 1, 1, 1, 3},
             Case{"header with sector count 0", 4, 2, 0, 2, 3},
             Case{"behind a header with sector count 0", 4, 2, 0, 3, 3},
             Case{"ID outside the byte range", 0, 256, 0, 1, 3},
         }) {
        Bytes buf(1024, 0x5A);
        EXPECT_EQ(image_.readSector(c.track, c.c, c.h, c.r, c.n, buf.data(), 1024), 0) << c.what;
        EXPECT_TRUE(bytesEqual(Bytes(1024, 0x5A), buf)) << c.what;
    }
    // The counterpart of the two cases on track 4: without it, they would also pass if the whole
    // track could not be read.
    Bytes buf(1024);
    EXPECT_EQ(image_.readSector(4, 2, 0, 1, 3, buf.data(), 1024), 1024) << "before the count of 0";
}

TEST_F(ReaderTest, SearchEndsWhereTheLatestSectorCountSays) {
    Disk disk;
    Track& track = disk.tracks[10];
    for (int r = 1; r <= 6; ++r) {
        // The sectors hold 128 bytes although their size code is 3. The search has to step by the
        // stored data size; stepping by the code would land inside later sectors.
        track.sectors.push_back(sector(5, 0, r, 3, 128, static_cast<std::uint8_t>(r)));
    }
    // The counts disagree: 6, 6, 2 … the search stops after the third header,
    // since three headers have been examined and the latest count is 2.
    track.sectors[2].sectorCount = 2;
    // A count of 9 would carry the search beyond the track's six headers, but it sits behind the
    // stop and must have no effect.
    track.sectors[5].sectorCount = 9;
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    std::uint8_t buf[128];
    // R 3 is found although its own count ends the search, so the ID is compared before the number
    // of headers examined is held against the count.
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(image_.readSector(10, 5, 0, r, 3, buf, 128), 128) << "R " << r;
    }
    for (int r = 4; r <= 6; ++r) {
        EXPECT_EQ(image_.readSector(10, 5, 0, r, 3, buf, 128), 0) << "R " << r;
    }
}

TEST_F(ReaderTest, FirstOfTwoSectorsWithTheSameIdWins) {
    Disk disk;
    // The two IDs are equal and the data differ by their seeds, so the bytes show which one was
    // taken.
    disk.tracks[0].sectors = {sector(0, 0, 1, 3, 64, 1), sector(0, 0, 1, 3, 64, 99)};
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    Bytes buf(64);
    ASSERT_EQ(image_.readSector(0, 0, 0, 1, 3, buf.data(), 64), 64);
    EXPECT_TRUE(bytesEqual(pattern(64, 1), buf));
}

TEST_F(ReaderTest, ReadSectorsWalksSectorsThenSidesThenCylinders) {
    open(d88build::serialize(diskWithTracks({29, 30, 31, 32})));
    ASSERT_TRUE(image_.selectDisk(0));
    // The range tells the run which R is the last of a side and which is the first of the next.
    // The default upper end is higher than 5, and the run would look for an R 6 instead of
    // changing sides.
    image_.setSectorRange(1, 5);
    // Builds the expected bytes by joining the named sectors, given as track and R, and then
    // cutting to the total. For {30,1}, {30,2}, {30,3} and 2304 that is 1024 + 1024 + the first
    // 256 bytes of the third.
    auto expect = [](std::initializer_list<std::pair<int, int>> sectors, std::size_t total) {
        Bytes b;
        for (const auto& [t, r] : sectors) {
            const Bytes d = standardTrack(t).sectors[static_cast<std::size_t>(r - 1)].data;
            b.insert(b.end(), d.begin(), d.end());
        }
        b.resize(total);
        return b;
    };
    Bytes buf(8192);
    // R 5 is the last of the range, so the next step is R 1 on side 1 of the same cylinder: track
    // 31, C 15, H 1.
    ASSERT_EQ(image_.readSectors(30, 15, 0, 5, 3, buf.data(), 2048), 2048);
    EXPECT_TRUE(
        bytesEqual(expect({{30, 5}, {31, 1}}, 2048), Bytes(buf.begin(), buf.begin() + 2048)));
    // From side 1 the run goes on to side 0 of the next cylinder. Track index, C and H have to
    // move together, to track 32, C 16, H 0, since the ID is compared with the headers there.
    ASSERT_EQ(image_.readSectors(31, 15, 1, 5, 3, buf.data(), 2048), 2048);
    EXPECT_TRUE(
        bytesEqual(expect({{31, 5}, {32, 1}}, 2048), Bytes(buf.begin(), buf.begin() + 2048)));
    ASSERT_EQ(image_.readSectors(30, 15, 0, 1, 3, buf.data(), 2304), 2304) << "two steps and 256";
    EXPECT_TRUE(bytesEqual(expect({{30, 1}, {30, 2}, {30, 3}}, 2304),
                           Bytes(buf.begin(), buf.begin() + 2304)));
    // The first step is kept when the second finds no track, so the result is the bytes of the
    // whole steps before the stop and not a failure of the run.
    EXPECT_EQ(image_.readSectors(32, 16, 0, 5, 3, buf.data(), 2048), 1024) << "track 33 absent";
    EXPECT_EQ(image_.readSectors(30, 15, 0, 1, 3, buf.data(), 0), 0);
    EXPECT_EQ(image_.readSectors(30, 15, 0, 1, 3, buf.data(), -1), 0);
    // Size codes below 0 and above 23 give no step length and must be refused before a shift is
    // made with them.
    EXPECT_EQ(image_.readSectors(30, 15, 0, 1, -1, buf.data(), 1024), 0);
    EXPECT_EQ(image_.readSectors(30, 15, 0, 1, 24, buf.data(), 1024), 0);
    EXPECT_EQ(image_.readSectors(28, 14, 0, 1, 3, buf.data(), 1024), 0) << "first track absent";
}

TEST_F(ReaderTest, ReadSectorsUsesTheSectorRange) {
    Disk disk;
    for (int r = 1; r <= 9; ++r) {
        disk.tracks[0].sectors.push_back(sector(0, 0, r, 1, 256, static_cast<std::uint8_t>(r)));
    }
    // Side 1 has R 3 and nothing else, so a run can enter it just when the range begins at 3, and
    // it stops again at R 4.
    disk.tracks[1].sectors.push_back(sector(0, 1, 3, 1, 256, 42));
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    Bytes buf(4096);
    EXPECT_EQ(image_.readSectors(0, 0, 0, 1, 1, buf.data(), 4096), 9 * 256)
        << "the default range 1…16 stays on the track up to the first missing R";
    image_.setSectorRange(3, 4);
    EXPECT_EQ(image_.readSectors(0, 0, 0, 3, 1, buf.data(), 4096), 3 * 256)
        << "R 3, R 4, then side 1 from R 3, then side 1 R 4 is missing";
    // The third step, bytes 512 to 767, must carry seed 42. The count alone would not show that
    // the data came from side 1 and not from R 5 of side 0.
    EXPECT_TRUE(bytesEqual(pattern(256, 42), Bytes(buf.begin() + 512, buf.begin() + 768)));
    EXPECT_EQ(image_.readSectors(0, 0, 0, 6, 1, buf.data(), 4096), 4 * 256)
        << "starting above the last sector: R counts up on the same track, 6 to 9";
}

TEST_F(ReaderTest, ShortSectorEndsARun) {
    Disk disk = diskWithTracks({0});
    // The data shrink to 512 bytes while the size code stays at 3, which announces 1024.
    disk.tracks[0].sectors[1].data.resize(512);
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    image_.setSectorRange(1, 5);
    Bytes buf(4096);
    EXPECT_EQ(image_.readSector(0, 0, 0, 2, 3, buf.data(), 1024), 512);
    // R 1 gives 1024 bytes. R 2 falls 512 short of its step, so its bytes are not counted and R 3
    // is not tried, although it is whole.
    EXPECT_EQ(image_.readSectors(0, 0, 0, 1, 3, buf.data(), 3072), 1024);
    EXPECT_EQ(image_.readSectors(0, 0, 0, 1, 3, buf.data(), 1536), 1536)
        << "512 bytes of R 2 are a whole last step";
}

TEST_F(ReaderTest, ListSectorIds) {
    Disk disk = diskWithTracks({0});
    // These sectors carry C 0, H 1 and code 2, unlike those of track 0, so the listing shows from
    // which track each entry came.
    disk.tracks[1].sectors = {sector(0, 1, 7, 2, 16, 0), sector(0, 1, 8, 2, 16, 0)};
    for (Sector& s : disk.tracks[1].sectors) {
        s.sectorCount = 0;  // never equal to i + 1: listed until the buffer is full
    }
    // Puts the bytes of track 1 directly in front of those of track 0. A walk that does not stop
    // at the end of track 1 then meets real headers, which makes the outcome predictable.
    disk.layoutOrder = {1, 0};
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    std::uint8_t buf[64];
    std::memset(buf, 0xEE, sizeof buf);
    // An entry is the four bytes C, H, R, N, and five sectors give 20. The 0xEE that ends the
    // wanted bytes checks that the twenty-first byte was left alone.
    ASSERT_EQ(image_.listSectorIds(0, buf, sizeof buf), 20);
    const std::uint8_t want[] = {0, 0, 1, 3, 0, 0, 2, 3, 0, 0, 3, 3, 0, 0, 4, 3, 0, 0, 5, 3, 0xEE};
    EXPECT_EQ(0, std::memcmp(buf, want, sizeof want));
    // Entries are written whole: 6 bytes have room for one entry, and 3 for none.
    EXPECT_EQ(image_.listSectorIds(0, buf, 6), 4);
    EXPECT_EQ(image_.listSectorIds(0, buf, 3), 0);
    EXPECT_EQ(image_.listSectorIds(0, buf, -1), 0);
    EXPECT_EQ(image_.listSectorIds(2, buf, 64), 0) << "absent track";
    // Track 1 runs on past its two headers into track 0's and stops at the
    // third of those, the first whose count (5) equals the entries listed.
    std::uint8_t big[256];
    // Two entries of track 1 and three of track 0 make 5, the count that track 0's headers carry.
    // The first two of those headers are passed because 3 and 4 entries do not equal 5.
    ASSERT_EQ(image_.listSectorIds(1, big, sizeof big), 4 * 5);
    const std::uint8_t listed[] = {0, 1, 7, 2, 0, 1, 8, 2, 0, 0, 1, 3, 0, 0, 2, 3, 0, 0, 3, 3};
    EXPECT_EQ(0, std::memcmp(big, listed, sizeof listed));
    EXPECT_EQ(image_.listSectorIds(1, big, 8), 8);
}

// Every prefix of an image that ends at or next to a header or sector
// boundary: the reader never reports a byte the file does not have.
TEST_F(ReaderTest, ImageCutShortAtEveryBoundary) {
    Disk disk;
    disk.tracks[0].sectors = {sector(0, 0, 1, 3, 1024, 10), sector(0, 0, 2, 3, 1024, 20)};
    disk.tracks[1].sectors = {sector(0, 1, 1, 3, 1024, 30)};
    const Bytes full = d88build::serialize(disk);
    // Where a sector's header lies in the file and which bytes follow it. The expected result of
    // each cut is worked out from this and not from the reader.
    struct Placed {
        int track, r;
        std::size_t header;
        Bytes data;
    };
    const std::size_t hdr = d88::kDiskHeaderSize;
    // The headers lie at 688, 1728 and 2768, since a sector takes 16 + 1024 = 1040 bytes, and the
    // whole image is 3808 bytes long.
    const std::vector<Placed> placed = {
        {0, 1, hdr, disk.tracks[0].sectors[0].data},
        {0, 2, hdr + 16 + 1024, disk.tracks[0].sectors[1].data},
        {1, 1, hdr + 2 * (16 + 1024), disk.tracks[1].sectors[0].data},
    };
    std::vector<std::size_t> cuts = {0, hdr - 1, hdr};
    for (const Placed& p : placed) {
        // The four points are the start of the header, the start of the data, the middle of the
        // data and their end. One byte to either side of them catches comparisons that are off by
        // one.
        for (std::size_t at :
             {p.header, p.header + 16, p.header + 16 + 512, p.header + 16 + 1024}) {
            cuts.insert(cuts.end(), {at - 1, at, at + 1});
        }
    }
    for (std::size_t cut : cuts) {
        // The cut one past the last sector's end would be 3809 of 3808 bytes; there is nothing to
        // cut, and the iterator below would run past the end.
        if (cut > full.size()) {
            continue;
        }
        SCOPED_TRACE("image cut to " + std::to_string(cut) + " bytes");
        // A reader of its own for each cut: it is destroyed at the end of the round, before the
        // next round writes the same file again.
        D88Image image;
        ASSERT_TRUE(image.open(
            imageOf(Bytes(full.begin(), full.begin() + static_cast<long>(cut))).c_str()));
        if (cut < hdr) {
            EXPECT_EQ(image.diskCount(), 0);
            continue;
        }
        ASSERT_EQ(image.diskCount(), 1);
        ASSERT_TRUE(image.selectDisk(0));
        image.setSectorRange(1, 2);
        for (const Placed& p : placed) {
            const std::size_t dataStart = p.header + 16;
            // For the second sector the data start at 1744. A cut at 2256 leaves 512 bytes of it,
            // and a cut at 1743 leaves its header incomplete, so nothing can be read.
            const std::size_t expected =
                cut < dataStart ? 0 : std::min<std::size_t>(1024, cut - dataStart);
            Bytes buf(1024, 0xCC);
            // Both tracks are on cylinder 0, so the track index serves as H as well.
            const int got = image.readSector(p.track, 0, p.track, p.r, 3, buf.data(), 1024);
            ASSERT_EQ(static_cast<std::size_t>(got), expected)
                << "track " << p.track << " R " << p.r;
            Bytes want(p.data.begin(), p.data.begin() + static_cast<long>(expected));
            want.resize(1024, 0xCC);
            EXPECT_TRUE(bytesEqual(want, buf));
        }
        Bytes run(3072);
        // The run goes R 1, R 2, then R 1 on side 1, in steps of 1024. A sector that was cut adds
        // nothing, so the count stays a multiple of 1024.
        const int whole = image.readSectors(0, 0, 0, 1, 3, run.data(), 3072);
        EXPECT_EQ(whole % 1024, 0);
        EXPECT_LE(static_cast<std::size_t>(whole), cut > hdr ? cut - hdr : 0);
        std::uint8_t ids[64];
        const int listed = image.listSectorIds(0, ids, sizeof ids);
        // A listing needs the headers and not the data. The second header is complete from a
        // length of 1744 on, which gives two entries, the first from 704 on, which gives one.
        EXPECT_EQ(listed, cut >= hdr + 16 + 1024 + 16 ? 8 : cut >= hdr + 16 ? 4 : 0);
    }
}

// Memory whose reads fail from a given offset on, as a failing drive or a
// file truncated under the reader would.
class FailingSource : public d88::ByteSource {
  public:
    // failFrom is an offset in the source: bytes before it can be read and bytes from it on fail.
    // The largest 64-bit value therefore means that no read fails.
    FailingSource(Bytes bytes, std::int64_t failFrom, bool windowed = false)
        : bytes_(std::move(bytes)), failFrom_(failFrom), windowed_(windowed) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        // The local name hides the method, hence the this-> in front of the call.
        const std::int64_t size = this->size();
        const std::int64_t end = std::min(size, offset + static_cast<std::int64_t>(length));
        // A read that crosses failFrom delivers the bytes before it and reports the failure as
        // well. With 1000 bytes failing from 600, 200 bytes at 500 give 100 and failed. With no
        // failure set, 20 bytes at 990 give 10 and no failure, as the source simply ends.
        const std::int64_t good = std::min(end, failFrom_);
        std::size_t got = 0;
        // Also covers an offset at or past the end or the first bad byte, where nothing is copied
        // and the subtraction would go negative.
        if (good > offset) {
            got = static_cast<std::size_t>(good - offset);
            std::memcpy(out, bytes_.data() + offset, got);
        }
        // Only bytes that are there can fail to come.
        const bool failed = end > std::max(offset, failFrom_);
        failedReads += failed ? 1 : 0;
        return {got, failed};
    }
    // How often the bad bytes were read: a failing drive retries each read
    // of them for seconds.
    int failedReads = 0;
    std::string failure() const override { return "Input/output error"; }
    // Served through the reader's window, as a file is.
    bool windowed() const override { return windowed_; }

  private:
    Bytes bytes_;
    std::int64_t failFrom_;
    bool windowed_;
};

// Track 0: R1 of 1024 bytes, R2 of 500, then R3 of 1024; track 1: R1 of
// 1024. The image is laid out in that order.
Disk reasonsDisk() {
    // The headers lie at 688, 1728 and 2244 on track 0 and at 3284 on track 1. R 2 holds 500 bytes
    // under a code that announces 1024, which makes the short sector the cases need.
    Disk disk;
    disk.tracks[0].sectors = {sector(0, 0, 1, 3, 1024, 10), sector(0, 0, 2, 3, 500, 20),
                              sector(0, 0, 3, 3, 1024, 30)};
    disk.tracks[1].sectors = {sector(0, 1, 1, 3, 1024, 40)};
    return disk;
}

// Track 1 begins behind the disk header, three sector headers and 2548 bytes of data: 688 + 48 +
// 2548 = 3284. It has to follow any change of reasonsDisk, as the cut points and failing offsets
// below are counted from it.
constexpr std::size_t kTrack1Header = d88::kDiskHeaderSize + 3 * 16 + 1024 + 500 + 1024;

TEST(ReadReasonTest, EveryReadSaysWhyItStopped) {
    using d88::ReadStatus;
    const Bytes full = d88build::serialize(reasonsDisk());
    struct Case {
        const char* name;
        std::size_t imageBytes;  // the image cut to this length
        std::int64_t failFrom;   // reads from here on fail
        d88::SectorAddress at;
        int maxBytes;
        int bytes;
        ReadStatus status;
    };
    const std::int64_t never = std::numeric_limits<std::int64_t>::max();
    const std::size_t all = full.size();
    // A cut image and a failing drive both give fewer bytes but must be told apart. A cut at 3284
    // + 16 + 300 = 3600 gives 300 bytes and kImageEnded; failing from 3500 gives 200 and
    // kReadError. A short sector is neither, and is reported as short just when more was asked
    // than it holds.
    const std::vector<Case> cases = {
        {"whole sector", all, never, {0, {0, 0, 1, 3}}, 1024, 1024, ReadStatus::kComplete},
        {"part of a sector", all, never, {0, {0, 0, 1, 3}}, 100, 100, ReadStatus::kComplete},
        {"nothing asked", all, never, {0, {0, 0, 1, 3}}, 0, 0, ReadStatus::kComplete},
        {"short sector", all, never, {0, {0, 0, 2, 3}}, 1024, 500, ReadStatus::kSectorShort},
        {"short sector, asked no more",
         all,
         never,
         {0, {0, 0, 2, 3}},
         500,
         500,
         ReadStatus::kComplete},
        {"R not on the track", all, never, {0, {0, 0, 9, 3}}, 1024, 0, ReadStatus::kNotOnTrack},
        {"N differs", all, never, {0, {0, 0, 1, 2}}, 1024, 0, ReadStatus::kNotOnTrack},
        {"C beyond a byte", all, never, {0, {256, 0, 1, 3}}, 1024, 0, ReadStatus::kNotOnTrack},
        {"negative R", all, never, {0, {0, 0, -1, 3}}, 1024, 0, ReadStatus::kNotOnTrack},
        {"track with no entry",
         all,
         never,
         {2, {1, 0, 1, 3}},
         1024,
         0,
         ReadStatus::kTrackNotInImage},
        {"track -1", all, never, {-1, {0, 0, 1, 3}}, 1024, 0, ReadStatus::kTrackNotInImage},
        {"track 164", all, never, {164, {0, 0, 1, 3}}, 1024, 0, ReadStatus::kTrackNotInImage},
        {"image ends in the data",
         kTrack1Header + 16 + 300,
         never,
         {1, {0, 1, 1, 3}},
         1024,
         300,
         ReadStatus::kImageEnded},
        {"image ends in the header",
         kTrack1Header + 8,
         never,
         {1, {0, 1, 1, 3}},
         1024,
         0,
         ReadStatus::kImageEnded},
        {"read fails in the data",
         all,
         static_cast<std::int64_t>(kTrack1Header + 16 + 200),
         {1, {0, 1, 1, 3}},
         1024,
         200,
         ReadStatus::kReadError},
        {"read fails in the header",
         all,
         static_cast<std::int64_t>(kTrack1Header + 4),
         {1, {0, 1, 1, 3}},
         1024,
         0,
         ReadStatus::kReadError},
        {"read fails before a later sector",
         all,
         static_cast<std::int64_t>(kTrack1Header),
         {0, {0, 0, 3, 3}},
         1024,
         1024,
         ReadStatus::kComplete},
    };
    for (const Case& c : cases) {
        // The result must not depend on whether small reads go straight to the source or through
        // the window, so both ways face the same expectations.
        for (const bool windowed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (windowed ? ", through the window" : ""));
            // A new image for each round, so that a failure noted by an earlier read cannot answer
            // for this one.
            D88Image image;
            // A read error in bytes the read does not need, as the window may
            // reach, is no error of the read.
            image.open(std::make_unique<FailingSource>(
                Bytes(full.begin(), full.begin() + static_cast<long>(c.imageBytes)), c.failFrom,
                windowed));
            ASSERT_TRUE(image.selectDisk(0));
            Bytes buffer(1024, 0xEE);
            const d88::ReadResult got = image.read(c.at, buffer.data(), c.maxBytes);
            EXPECT_EQ(got.bytes, c.bytes);
            EXPECT_EQ(got.status, c.status) << d88::describe(got.status);
            // A failure flag must come with kReadError and with no other status in these cases,
            // even where the window reached into the bad bytes.
            EXPECT_EQ(image.readFailed(), c.status == ReadStatus::kReadError);
            if (image.readFailed()) {
                EXPECT_EQ(image.readFailure(), "Input/output error");
            }
            // The old contract: the same count, and nothing past it touched.
            Bytes again(1024, 0xEE);
            EXPECT_EQ(image.readSector(c.at.track, c.at.id.c, c.at.id.h, c.at.id.r, c.at.id.n,
                                       again.data(), c.maxBytes),
                      c.bytes);
            EXPECT_TRUE(std::all_of(again.begin() + c.bytes, again.end(),
                                    [](std::uint8_t b) { return b == 0xEE; }));
        }
    }
}

TEST(ReadReasonTest, BadBytesBeyondTheReadsAreTriedOnce) {
    const Bytes full = d88build::serialize(reasonsDisk());
    auto source = std::make_unique<FailingSource>(
        full, static_cast<std::int64_t>(kTrack1Header + 16 + 200), true);
    // The reference is taken before the pointer is moved. The image then owns the source, and the
    // object itself stays where it is, so its counter can still be read while the image holds it.
    FailingSource& counted = *source;
    D88Image image;
    image.open(std::move(source));
    ASSERT_TRUE(image.selectDisk(0));
    Bytes buffer(1024);
    // The second round matters: it reads the same places again and would raise the counter if the
    // bad stretch were tried anew.
    for (int r : {1, 2, 3, 1, 2, 3}) {
        EXPECT_GT(image.read({0, {0, 0, r, 3}}, buffer.data(), 1024).bytes, 0);
    }
    EXPECT_FALSE(image.readFailed());
    // The one failed read comes from reading ahead. It is not reported as a failure of the image,
    // since no read needed those bytes.
    EXPECT_EQ(counted.failedReads, 1);
}

TEST(ReadReasonTest, RunSaysWhereItStoppedAndHowMuchOfThatStepCame) {
    using d88::ReadStatus;
    const Bytes full = d88build::serialize(reasonsDisk());
    // stoppedAt names the step that did not complete, and stepBytes says how much of it came. In
    // the cases that complete, stoppedAt is the start address and stepBytes is 0.
    struct Case {
        const char* name;
        std::int64_t failFrom;
        int first, last;  // the sector range
        d88::SectorAddress start;
        int totalBytes;
        int bytes;
        ReadStatus status;
        d88::SectorAddress stoppedAt;
        int stepBytes;
    };
    const std::int64_t never = std::numeric_limits<std::int64_t>::max();
    // In the read error case R 3 gives 1024 bytes and the run changes to side 1. There the bytes
    // fail from 3284 + 16 + 10 on, so 10 bytes of that step came: bytes stays at 1024, and the 10
    // appear in stepBytes.
    const std::vector<Case> cases = {
        {"ends in a short sector",
         never,
         1,
         3,
         {0, {0, 0, 1, 3}},
         3072,
         1024,
         ReadStatus::kSectorShort,
         {0, {0, 0, 2, 3}},
         500},
        {"crosses to the other side",
         never,
         1,
         3,
         {0, {0, 0, 3, 3}},
         2048,
         2048,
         ReadStatus::kComplete,
         {0, {0, 0, 3, 3}},
         0},
        {"next side has no sector 2",
         never,
         1,
         2,
         {1, {0, 1, 1, 3}},
         4096,
         1024,
         ReadStatus::kNotOnTrack,
         {1, {0, 1, 2, 3}},
         0},
        {"next track not in the image",
         never,
         1,
         1,
         {1, {0, 1, 1, 3}},
         2048,
         1024,
         ReadStatus::kTrackNotInImage,
         {2, {1, 0, 1, 3}},
         0},
        {"last step only partly asked",
         never,
         1,
         1,
         {1, {0, 1, 1, 3}},
         600,
         600,
         ReadStatus::kComplete,
         {1, {0, 1, 1, 3}},
         0},
        {"read error on the second side",
         static_cast<std::int64_t>(kTrack1Header + 16 + 10),
         1,
         3,
         {0, {0, 0, 3, 3}},
         2048,
         1024,
         ReadStatus::kReadError,
         {1, {0, 1, 1, 3}},
         10},
        {"size code out of range",
         never,
         1,
         3,
         {0, {0, 0, 1, 8}},
         1024,
         0,
         ReadStatus::kNotOnTrack,
         {0, {0, 0, 1, 8}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image image;
        image.open(std::make_unique<FailingSource>(full, c.failFrom));
        ASSERT_TRUE(image.selectDisk(0));
        image.setSectorRange(c.first, c.last);
        Bytes buffer(static_cast<std::size_t>(c.totalBytes));
        const d88::RunResult run = image.readRun(c.start, buffer.data(), c.totalBytes);
        EXPECT_EQ(run.bytes, c.bytes);
        EXPECT_EQ(run.status, c.status) << d88::describe(run.status);
        EXPECT_EQ(run.stoppedAt, c.stoppedAt)
            << "stopped at track " << run.stoppedAt.track << " R " << run.stoppedAt.id.r;
        EXPECT_EQ(run.stepBytes, c.stepBytes);
        // The plain count must agree with the detailed result, also where the run stopped early.
        EXPECT_EQ(image.readSectors(c.start.track, c.start.id.c, c.start.id.h, c.start.id.r,
                                    c.start.id.n, buffer.data(), c.totalBytes),
                  c.bytes);
    }
}

TEST_F(ReaderTest, HeadersAreListedWithEveryField) {
    Disk disk;
    disk.tracks[0].sectors = {sector(0, 0, 1, 3, 1024, 1), sector(0, 0, 2, 3, 256, 2),
                              sector(0, 0, 3, 3, 1024, 3)};
    Bytes bytes = d88build::serialize(disk);
    // Density, deleted mark and status of the second header, written as a
    // dump of a damaged sector would carry them.
    const std::size_t second = d88::kDiskHeaderSize + 16 + 1024;
    bytes[second + d88::kSectorDensityOffset] = 0x40;
    bytes[second + d88::kSectorDeletedOffset] = 0x10;
    bytes[second + d88::kSectorStatusOffset] = 0xB0;
    open(bytes);
    ASSERT_TRUE(image_.selectDisk(0));

    const d88::TrackListing listing = image_.listSectorHeaders(0, 16);
    EXPECT_FALSE(listing.truncated);
    ASSERT_EQ(listing.headers.size(), 3u);
    const d88::PlacedHeader& h = listing.headers[1];
    EXPECT_EQ(h.header.id, (d88::SectorId{0, 0, 2, 3}));
    EXPECT_EQ(h.header.sectorCount, 3);
    EXPECT_EQ(h.header.density, 0x40);
    EXPECT_EQ(h.header.deleted, 0x10);
    EXPECT_EQ(h.header.status, 0xB0);
    EXPECT_EQ(h.header.dataSize, 256);
    EXPECT_EQ(h.dataOffset, static_cast<std::int64_t>(second + 16));
    // The headers on both sides of the patched one must keep their plain values, which shows that
    // a field is read at its own header's offset.
    for (std::size_t i : {0u, 2u}) {
        const d88::SectorHeader& clean = listing.headers[i].header;
        EXPECT_EQ(clean.density, d88::kDoubleDensity);
        EXPECT_EQ(clean.deleted, 0);
        EXPECT_EQ(clean.status, 0);
    }
    // The search finds the same header, so a report can say how a sector a
    // file takes was dumped.
    const d88::SectorLookup lookup = image_.findSector({0, {0, 0, 2, 3}});
    ASSERT_TRUE(lookup.found());
    const d88::FoundSector& found = lookup.sector;
    EXPECT_EQ(found.header.status, 0xB0);
    EXPECT_EQ(found.header.deleted, 0x10);
    EXPECT_EQ(found.header.density, 0x40);
    EXPECT_EQ(found.dataOffset, h.dataOffset);

    struct Limit {
        std::size_t maxHeaders;
        std::size_t listed;
        bool truncated;
    };
    // The track has three headers. A cap of 3 lists them and still reports truncation; a cap of 4
    // is the first that lets the walk see the end. To learn whether a listing is complete, ask for
    // one header more than expected.
    for (const Limit& l : {Limit{0, 0, true}, Limit{1, 1, true}, Limit{2, 2, true},
                           Limit{3, 3, true}, Limit{4, 3, false}}) {
        SCOPED_TRACE("at most " + std::to_string(l.maxHeaders) + " headers");
        const d88::TrackListing some = image_.listSectorHeaders(0, l.maxHeaders);
        EXPECT_EQ(some.headers.size(), l.listed);
        // Three headers asked for and three listed: the walk stopped at the
        // cap before it could see that the count ends the track.
        EXPECT_EQ(some.truncated, l.truncated);
    }
    // A track that is not in the image gives an empty listing that is not truncated, unlike a cap
    // of 0, which is empty and truncated.
    const d88::TrackListing none = image_.listSectorHeaders(5, 16);
    EXPECT_TRUE(none.headers.empty());
    EXPECT_FALSE(none.truncated);
}

TEST_F(ReaderTest, SearchCountsTheLaterHeadersWithTheSameId) {
    // R 2 comes first, third and fifth. The fifth holds 512 bytes where the others hold 1024, so
    // duplicates are counted by ID, whatever the data length.
    Disk disk;
    disk.tracks[0].sectors = {sector(0, 0, 2, 3, 1024, 1), sector(0, 0, 1, 3, 1024, 2),
                              sector(0, 0, 2, 3, 1024, 3), sector(0, 0, 3, 3, 1024, 4),
                              sector(0, 0, 2, 3, 512, 5)};
    open(d88build::serialize(disk));
    ASSERT_TRUE(image_.selectDisk(0));
    struct Case {
        int r;
        int laterDuplicates;
        std::size_t dataOffset;
    };
    // The data of the first sector start at 704. A sector takes 1040 bytes, so R 1, the second on
    // the track, has its data at 1744, and R 3, the fourth, at 704 + 3120 = 3824.
    const std::size_t base = d88::kDiskHeaderSize + 16;
    for (const Case& c : {Case{2, 2, base}, Case{1, 0, base + 1040}, Case{3, 0, base + 3 * 1040}}) {
        SCOPED_TRACE("R " + std::to_string(c.r));
        const d88::SectorLookup lookup = image_.findSector({0, {0, 0, c.r, 3}});
        ASSERT_TRUE(lookup.found());
        const d88::FoundSector& found = lookup.sector;
        EXPECT_EQ(found.laterDuplicates, c.laterDuplicates);
        EXPECT_EQ(found.dataOffset, static_cast<std::int64_t>(c.dataOffset));
        // The length is that of the first match; the last R 2 would have given 512.
        EXPECT_EQ(found.header.dataSize, 1024);
    }
    // Not there, and why: the track's walk ended without it.
    EXPECT_EQ(image_.findSector({0, {0, 0, 4, 3}}).status, d88::ReadStatus::kNotOnTrack);
    EXPECT_EQ(image_.findSector({200, {0, 0, 1, 3}}).status, d88::ReadStatus::kTrackNotInImage);
}

// A folder is no image: both tools say so in the system's words for it,
// on every system.
TEST(OpenReasonTest, AFolderIsSaidToBeOne) {
    TempDir dir;
    // The folder carries an image's file extension, so the refusal has to come from what it is and
    // not from how it is named.
    std::filesystem::create_directory(dir.path() / "images.d88");
    const std::string folder = dir.file("images.d88");
    const char kIsAFolder[] = "Is a directory";

    d88::ImageFile file;
    const d88::OpenOutcome opened = file.open(folder.c_str());
    EXPECT_EQ(opened.status, d88::OpenStatus::kCannotOpen);
    EXPECT_EQ(opened.reason, kIsAFolder);
    D88Image image;
    EXPECT_EQ(image.openFile(folder.c_str()).reason, kIsAFolder);
    EXPECT_FALSE(image.open(folder.c_str()));

    // d88cut's closing lines, as a console shows them.
    std::ostringstream out, err;
    // Output goes to memory, so the run can be made inside the test process without writing files.
    cutter::CutRun run(out, err,
                       std::unique_ptr<cutter::OutputTarget>(new testsupport::MemoryOutput));
    const char* argv[] = {"d88cut", folder.c_str()};
    const cutter::CutResult result = cutter::runCutter(run, 2, argv);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.end.kind, cutter::RunEnd::Kind::kCannotOpen);
    const d88cut::Surroundings around;
    // The whole list is compared, so a further line after the reason would fail the test too.
    EXPECT_EQ(d88cut::closingLines(result, around, platform::Language::kEnglish),
              std::vector<std::string>{"d88cut: cannot open " + folder + ": " + kIsAFolder + "\n"});

    // The tool runs in the directory and gets the bare name, and its message must repeat the name
    // as it was typed and not as a full path.
    const testsupport::ProcessResult info = testsupport::infoIn(dir, {"images.d88"});
    EXPECT_EQ(info.exitStatus, 1);
    EXPECT_TRUE(bytesEqual("", info.out));
    EXPECT_TRUE(bytesEqual("d88info: cannot open images.d88: Is a directory\n", info.err));
    const testsupport::ProcessResult json = testsupport::infoIn(dir, {"--json", "images.d88"});
    EXPECT_EQ(json.exitStatus, 1);
    // Just the error object is searched for, so other fields of the JSON output may change without
    // touching this test.
    EXPECT_NE(json.out.find("\"error\":{\"kind\":\"cannot_open\",\"reason\":\"Is a directory\"}"),
              std::string::npos)
        << json.out;
}

// A pipe's bytes that do not fit in memory end the opening with a reason,
// which both tools print; they do not abort.
TEST(OpenReasonTest, APipeThatDoesNotFitInMemoryIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "the memory of a process is bounded on POSIX systems";
#else
    if (testsupport::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer cannot start in a bounded address space";
    }
    TempDir dir;
    // 200 MB of zeros, fewer than the most read from a pipe, piped into a
    // tool whose address space holds 128 MB.
    const std::string image = dir.file("zeros.d88");
    d88build::writeFile(image, {});
    // Growing the file fills it with zeros without the test having to hold 200 MB itself.
    std::filesystem::resize_file(std::filesystem::u8path(image), 200u << 20);
    // ulimit counts in units of 1024 bytes, so 131072 is 128 MB. The parentheses keep the limit to
    // the tool and off cat, and && stops the tool from running without it. The status of a
    // pipeline is that of its last command, so cat being cut off does not show.
    const char kScript[] = "cat \"$2\" | (ulimit -v 131072 && exec \"$1\" \"$3\")";
    const std::string reason = ": not enough memory to hold the image from the pipe\n";
    // The file name is the one difference in the reason, and d88info puts its own name in front
    // where d88cut does not. "-" is tried as a second name for standard input.
    const struct {
        const char* tool;
        const char* image;
        std::string err;
    } cases[] = {
        {D88CUT_EXE_NAME, "/dev/stdin", "/dev/stdin" + reason},
        {D88INFO_EXE_NAME, "/dev/stdin", "d88info: /dev/stdin" + reason},
        {D88INFO_EXE_NAME, "-", "d88info: -" + reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.image);
        // The argument after the script becomes $0, so the tool is $1, the zeros file $2 and the
        // image name $3.
        const testsupport::ProcessResult r = testsupport::runProcess(
            "/bin/sh", {"-c", kScript, "sh", testsupport::toolPath(c.tool), image, c.image},
            dir.path());
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(bytesEqual("", r.out));
        EXPECT_TRUE(bytesEqual(c.err, r.err));
    }
#endif
}

// One track of 65535 headers of no data, each announcing 65535 sectors:
// R 1 first, then R 2 to the last; a search walks all of them.
Bytes longTrack() {
    Disk disk;
    auto& sectors = disk.tracks[0].sectors;
    for (int i = 0; i < 65535; ++i) {
        // The first header has 16 bytes of data, so a read of R 1 would succeed if the budget
        // allowed it; the failure after the budget is met then has no other cause. The rest have
        // none, which keeps 65535 headers to about 1 MB.
        sectors.push_back(sector(0, 0, i == 0 ? 1 : 2, 3, i == 0 ? 16 : 0, 1));
        sectors.back().sectorCount = 65535;
    }
    return d88build::serialize(disk);
}

// The budget counts every header a walk steps onto, on past the sector
// found; a read that found its sector before the budget was met reads it,
// every read after fails, and selecting a disk starts the budget afresh.
TEST(BudgetTest, ReadsStopWhereTheDisksBudgetIsMet) {
    const Bytes bytes = longTrack();
    D88Image image;
    image.open(d88::memorySource(bytes.data(), bytes.size(), true));
    struct Step {
        const char* what;
        d88::SectorId id;
        d88::ReadStatus status;
        int laterDuplicates;
        int steps;  // taken by the disk's walks after it
    };
    using d88::ReadStatus;
    const d88::SectorId first{0, 0, 1, 3}, other{0, 0, 2, 3}, missing{0, 0, 3, 3};
    // The budget is 131072 steps. Two walks over the whole track take 2 * 65535 = 131070 and leave
    // two: the third steps onto R 1 and then onto R 2, found with the last. The first walk passes
    // 65533 later headers of the same ID and reports 255, where the count stops.
    const Step steps[] = {
        {"R 2, the whole track walked", other, ReadStatus::kComplete, 255, 65535},
        {"not on the track", missing, ReadStatus::kNotOnTrack, 0, 131070},
        {"found at the last step the budget allows", other, ReadStatus::kComplete, 0, 131072},
        {"after the budget is met", first, ReadStatus::kHeadersRunOn, 0, 131072},
    };
    // The second round asks for an ID that is not there at the step where the budget runs out. The
    // walk is the same length in both rounds, and what was found by then decides the status.
    for (const bool found : {true, false}) {
        // The second round starts from 0 steps because of this call, though the first one used up
        // the budget of the same disk.
        ASSERT_TRUE(image.selectDisk(0));
        EXPECT_EQ(image.headerSteps(), 0);
        for (const Step& s : steps) {
            // Or a sector that is not there, from the same walks: the budget
            // met before it was found fails the read.
            const bool missed = !found && s.status == ReadStatus::kComplete && s.steps > 65535;
            SCOPED_TRACE(std::string(s.what) + (missed ? ", missed" : ""));
            const d88::SectorId id = missed ? missing : s.id;
            const d88::SectorLookup lookup = image.findSector({0, id});
            EXPECT_EQ(lookup.status, missed ? ReadStatus::kHeadersRunOn : s.status);
            EXPECT_EQ(image.headerSteps(), s.steps);
            EXPECT_EQ(image.budgetReached(), s.steps == d88::kHeaderStepBudget);
            if (lookup.found()) {
                // R 2 is the second header: 688 + 16 for the first header, 16 for its data and 16
                // for the second header itself give 736.
                EXPECT_EQ(lookup.sector.dataOffset,
                          static_cast<std::int64_t>(d88::kDiskHeaderSize + 16 + 16 + 16));
                EXPECT_EQ(lookup.sector.laterDuplicates, s.laterDuplicates);
            }
        }
        // R 1 is the track's first header and would take one step, but no walk begins once the
        // budget is met. The calls return their empty results, the buffer keeps its fill and the
        // step count does not move.
        Bytes buffer(64, 0xEE);
        EXPECT_EQ(image.read({0, first}, buffer.data(), 16).status, ReadStatus::kHeadersRunOn);
        EXPECT_EQ(image.readSector(0, 0, 0, 1, 3, buffer.data(), 16), 0);
        EXPECT_EQ(image.readSectors(0, 0, 0, 1, 3, buffer.data(), 16), 0);
        EXPECT_EQ(image.listSectorIds(0, buffer.data(), 64), 0);
        EXPECT_TRUE(image.listSectorHeaders(0, 4).headers.empty());
        EXPECT_TRUE(
            std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(image.headerSteps(), d88::kHeaderStepBudget);
    }
    // A listing's headers are steps too.
    ASSERT_TRUE(image.selectDisk(0));
    EXPECT_EQ(image.listSectorHeaders(0, 100).headers.size(), 100u);
    EXPECT_EQ(image.headerSteps(), 100);
    std::uint8_t ids[40];
    // 40 bytes hold ten entries of four bytes, so ten steps are added to the 100.
    EXPECT_EQ(image.listSectorIds(0, ids, sizeof ids), 40);
    EXPECT_EQ(image.headerSteps(), 110);
}

// A read error where the walk goes on past the sector found, only to count
// the later headers of its ID, fails no read: the image notes it all the same.
TEST(ReadReasonTest, ReadErrorPastTheSectorFoundFailsNoRead) {
    const Bytes full = d88build::serialize(reasonsDisk());
    // The third header lies at 688 + 32 + 1024 + 500 = 2244. Reads fail from its fifth byte on, so
    // the first two sectors are whole and this header cannot be read in full.
    const std::int64_t third =
        static_cast<std::int64_t>(d88::kDiskHeaderSize + 2 * 16 + 1024 + 500);
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "through the window" : "every small read");
        D88Image image;
        image.open(std::make_unique<FailingSource>(full, third + 4, windowed));
        ASSERT_TRUE(image.selectDisk(0));
        Bytes buffer(1024);
        const d88::ReadResult read = image.read({0, {0, 0, 1, 3}}, buffer.data(), 1024);
        EXPECT_EQ(read.bytes, 1024);
        EXPECT_EQ(read.status, d88::ReadStatus::kComplete);
        EXPECT_TRUE(bytesEqual(pattern(1024, 10), buffer));
        // The flag covers what the walks ran into and not just the read that was asked for. A
        // caller that wants to know about one read has to go by its status.
        EXPECT_TRUE(image.readFailed());
        EXPECT_EQ(image.readFailure(), "Input/output error");
        // Here the same bad header stands between the walk and the sector asked for, so the read
        // itself fails.
        EXPECT_EQ(image.read({0, {0, 0, 3, 3}}, buffer.data(), 1024).status,
                  d88::ReadStatus::kReadError);
    }
}

TEST(DoubtfulTest, OneRuleForEverySector) {
    // The middle cases set one mark and leave the others clear, so each is shown to be enough by
    // itself. A rule that dropped one of them would fail one named case.
    struct Case {
        const char* what;
        std::uint8_t density, deleted, status;
        int laterDuplicates;
        bool doubtful;
    };
    for (const Case& c : {
             Case{"a clean double-density read", 0x00, 0x00, 0x00, 0, false},
             Case{"the controller's status", 0x00, 0x00, 0xB0, 0, true},
             Case{"a deleted-data mark", 0x00, 0x10, 0x00, 0, true},
             Case{"single density", 0x40, 0x00, 0x00, 0, true},
             Case{"a later header with its ID", 0x00, 0x00, 0x00, 1, true},
             Case{"all of it", 0x40, 0x10, 0xA0, 3, true},
         }) {
        // The sector IDs and sizes are left alone: the rule looks at the three marks in the header
        // and the number of later duplicates, which is passed separately as it is no field of the
        // header.
        d88::SectorHeader h;
        h.density = c.density;
        h.deleted = c.deleted;
        h.status = c.status;
        EXPECT_EQ(d88::isDoubtful(h, c.laterDuplicates), c.doubtful) << c.what;
    }
}

}  // namespace
