// The D88 writer and the merge of several dumps of one disk, on images
// built here.
#include "d88/disk_merge.h"

#include <gtest/gtest.h>

#include "d88/d88_writer.h"
#include "testsupport/test_support.h"

namespace {

using d88::DiskSectors;
using d88build::Bytes;
using d88build::Disk;
using testsupport::bytesEqual;

std::uint8_t fillA(std::size_t at) {
    return static_cast<std::uint8_t>((at * 131 + (at >> 10) * 7) & 0xFF);
}

Disk setDisk(std::uint8_t idByte = 0x88) {
    return d88build::makeSetDisk(idByte, fillA);
}

std::vector<DiskSectors> disksOf(const Bytes& image) {
    d88::D88Image reader;
    reader.open(d88::memorySource(image.data(), image.size()));
    return d88::readAllDisks(reader);
}

// What d88merge makes of the dumps `images`, and how.
struct Merged {
    d88::MergeOutcome outcome;
    Bytes image;
};
Merged merge(const std::vector<Bytes>& images) {
    std::vector<DiskSectors> all;
    for (const Bytes& image : images) {
        for (DiskSectors& disk : disksOf(image)) {
            all.push_back(std::move(disk));
        }
    }
    Merged merged;
    merged.outcome = d88::mergeAll(all);
    std::vector<const DiskSectors*> out;
    for (const d88::MergedDisk& disk : merged.outcome.merged) {
        out.push_back(&disk.disk);
    }
    EXPECT_TRUE(d88::writeImage(out, merged.image));
    return merged;
}

// Sets a header byte of sector `r` of track `track` of disk `disk` of a
// one- or more-disk image.
void patch(Bytes& image, int track, int r, std::size_t field, std::uint8_t value, int disk = 0) {
    std::size_t base = 0;
    for (int i = 0; i < disk; ++i) {
        base += image[base + 0x1C] | (image[base + 0x1D] << 8) | (image[base + 0x1E] << 16);
    }
    Bytes one(image.begin() + static_cast<std::ptrdiff_t>(base), image.end());
    testsupport::patchHeader(one, track, r, field, value);
    std::copy(one.begin(), one.end(), image.begin() + static_cast<std::ptrdiff_t>(base));
}

// The data of sector `r` of `track` in a one-disk image, to spoil it.
std::uint8_t* dataOf(Bytes& image, int track, int r) {
    std::size_t p =
        image[0x20 + 4 * track] | (image[0x21 + 4 * track] << 8) | (image[0x22 + 4 * track] << 16);
    while (image[p + 2] != r) {
        p += 16 + (image[p + 14] | (image[p + 15] << 8));
    }
    return image.data() + p + 16;
}

bool sameDisks(const std::vector<DiskSectors>& a, const std::vector<DiskSectors>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t d = 0; d < a.size(); ++d) {
        if (a[d].head != b[d].head) {
            return false;
        }
        for (int t = 0; t < d88::kTrackCount; ++t) {
            const auto& ta = a[d].tracks[static_cast<std::size_t>(t)];
            const auto& tb = b[d].tracks[static_cast<std::size_t>(t)];
            if (ta.size() != tb.size()) {
                return false;
            }
            for (std::size_t i = 0; i < ta.size(); ++i) {
                // A sector the image cut short is written with the data
                // that came, and a data size that says so.
                auto raw = ta[i].raw;
                if (!ta[i].whole()) {
                    raw[d88::kSectorDataSizeOffset] = tb[i].raw[d88::kSectorDataSizeOffset];
                    raw[d88::kSectorDataSizeOffset + 1] = tb[i].raw[d88::kSectorDataSizeOffset + 1];
                }
                if (raw != tb[i].raw || ta[i].data != tb[i].data || !tb[i].whole()) {
                    return false;
                }
            }
        }
    }
    return true;
}

TEST(DiskMergeTest, ComplementaryDamageMergesToTheCleanDisk) {
    const Bytes clean = d88build::serialize(setDisk());
    // The first dump: a CRC error, a sector not found, a track read short.
    Disk first = setDisk();
    first.tracks[20].sectors.erase(first.tracks[20].sectors.begin() + 1);
    first.tracks[30].sectors.resize(3);
    Bytes one = d88build::serialize(first);
    patch(one, 10, 3, d88::kSectorStatusOffset, 0xB0);
    dataOf(one, 10, 3)[7] ^= 0x55;
    // The second: a deleted mark and single density where the first is
    // clean, a track missing, and the dump cut short inside its last track.
    Disk second = setDisk();
    second.tracks.erase(40);
    Bytes two = d88build::serialize(second);
    patch(two, 11, 1, d88::kSectorDeletedOffset, 0x10);
    patch(two, 12, 5, d88::kSectorDensityOffset, 0x40);
    two.resize(two.size() - 3000);

    for (const auto& order : {std::vector<Bytes>{one, two}, std::vector<Bytes>{two, one}}) {
        const Merged merged = merge(order);
        ASSERT_EQ(merged.outcome.merged.size(), 1u);
        EXPECT_TRUE(merged.outcome.merged[0].stillBad.empty());
        EXPECT_TRUE(bytesEqual(clean, merged.image));
    }
    const Merged merged = merge({one, two});
    // From the second: track 10 R3, track 20 R2 and track 30 R4-5.
    EXPECT_EQ(merged.outcome.merged[0].fromMember, (std::vector<int>{400 - 4, 4}));
}

TEST(DiskMergeTest, DamageInBothDumpsStaysBadAndIsNamed) {
    Bytes one = d88build::serialize(setDisk());
    Bytes two = one;
    patch(one, 10, 3, d88::kSectorStatusOffset, 0xB0);
    patch(two, 10, 3, d88::kSectorStatusOffset, 0xA0);
    dataOf(two, 10, 3)[0] ^= 1;
    const Merged merged = merge({one, two});
    ASSERT_EQ(merged.outcome.merged.size(), 1u);
    const auto& bad = merged.outcome.merged[0].stillBad;
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].track, 10);
    EXPECT_EQ(bad[0].id, (d88::SectorId{5, 0, 3, 3}));
    // Two reads make no vote: the first full read stays, status and all.
    EXPECT_EQ(bad[0].how, d88::SectorSource::How::kFirstFull);
    EXPECT_TRUE(bytesEqual(one, merged.image));
}

TEST(DiskMergeTest, ThreeReadsVoteEachByteUnderTheFirstHeader) {
    const Bytes clean = d88build::serialize(setDisk());
    std::vector<Bytes> dumps(3, clean);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        patch(dumps[i], 7, 2, d88::kSectorStatusOffset, static_cast<std::uint8_t>(0xB0 + i));
        dataOf(dumps[i], 7, 2)[i * 400] ^= 0xFF;
    }
    Merged merged = merge(dumps);
    ASSERT_EQ(merged.outcome.merged.size(), 1u);
    EXPECT_EQ(merged.outcome.merged[0].voted, 1);
    ASSERT_EQ(merged.outcome.merged[0].stillBad.size(), 1u);
    EXPECT_EQ(merged.outcome.merged[0].stillBad[0].how, d88::SectorSource::How::kVoted);
    // The bytes are the clean disk's; the header keeps the first read's
    // status, since no vote proves a CRC.
    Bytes expected = clean;
    patch(expected, 7, 2, d88::kSectorStatusOffset, 0xB0);
    EXPECT_TRUE(bytesEqual(expected, merged.image));

    // A byte on which the three reads all differ has no majority: the
    // first full read is taken whole.
    dataOf(dumps[1], 7, 2)[0] ^= 0x0F;
    merged = merge(dumps);
    EXPECT_EQ(merged.outcome.merged[0].voted, 0);
    EXPECT_TRUE(bytesEqual(dumps[0], merged.image));
}

TEST(DiskMergeTest, TwoVersionsOfADiskStayApartUnlessTheirDifferenceIsDamaged) {
    const Bytes v1 = d88build::serialize(setDisk());
    Bytes v2 = v1;
    dataOf(v2, 30, 1)[5] ^= 0x01;
    Merged merged = merge({v1, v2});
    ASSERT_EQ(merged.outcome.merged.size(), 2u);
    ASSERT_EQ(merged.outcome.grouping.apart.size(), 1u);
    const d88::KeptApart& apart = merged.outcome.grouping.apart[0];
    EXPECT_EQ(apart.disk, 1);
    ASSERT_EQ(apart.against.size(), 1u);
    EXPECT_EQ(apart.against[0].why.verdict, d88::Comparison::Verdict::kSectorDiffers);
    EXPECT_EQ(apart.against[0].why.track, 30);
    EXPECT_EQ(apart.against[0].why.id, (d88::SectorId{15, 0, 1, 3}));
    // Both come out, as a join of the two would.
    Bytes joined = v1;
    joined.insert(joined.end(), v2.begin(), v2.end());
    EXPECT_TRUE(bytesEqual(joined, merged.image));
    // Read with an error in the second, the difference is no evidence: the
    // rule's limit, which the manual states.
    patch(v2, 30, 1, d88::kSectorStatusOffset, 0xB0);
    merged = merge({v1, v2});
    EXPECT_EQ(merged.outcome.merged.size(), 1u);
    EXPECT_TRUE(bytesEqual(v1, merged.image));
}

TEST(DiskMergeTest, TheFourDisksOfTheSetStayApartInTheirOrder) {
    std::vector<Disk> set;
    for (std::uint8_t id : {0x88, 0x02, 0x03, 0x04}) {
        set.push_back(setDisk(id));
    }
    // Each disk twice, damaged where the other copy is clean.
    Bytes first = d88build::serialize(set);
    Bytes second = first;
    for (int d = 0; d < 4; ++d) {
        patch(first, 2 + d, 1, d88::kSectorStatusOffset, 0xB0, d);
        patch(second, 3 + d, 2, d88::kSectorStatusOffset, 0xB0, d);
    }
    const Merged merged = merge({first, second});
    ASSERT_EQ(merged.outcome.merged.size(), 4u);
    EXPECT_EQ(merged.outcome.grouping.groups,
              (std::vector<std::vector<int>>{{0, 4}, {1, 5}, {2, 6}, {3, 7}}));
    EXPECT_TRUE(bytesEqual(d88build::serialize(set), merged.image));
}

TEST(DiskMergeTest, FillBytesAloneNeverMakeTwoDisksOne) {
    // Two disks of one byte value in every sector but `many`, the
    // identification sector among them.
    auto sparse = [](std::uint8_t seed, int many) {
        Disk disk = d88build::makeSetDisk(0x88, [](std::size_t) { return std::uint8_t{0xE5}; });
        for (int i = 0; i < many - 1; ++i) {
            d88build::findSector(disk, 50 + i / 5, 1 + i % 5)->data[3] = seed;
        }
        return d88build::serialize(disk);
    };
    Merged merged = merge({sparse(1, d88::kLeastAlike), sparse(1, d88::kLeastAlike)});
    EXPECT_EQ(merged.outcome.merged.size(), 1u);
    merged = merge({sparse(1, d88::kLeastAlike - 1), sparse(1, d88::kLeastAlike - 1)});
    ASSERT_EQ(merged.outcome.merged.size(), 2u);
    ASSERT_EQ(merged.outcome.grouping.apart.size(), 1u);
    EXPECT_EQ(merged.outcome.grouping.apart[0].against[0].why.verdict,
              d88::Comparison::Verdict::kTooFewAlike);
    EXPECT_EQ(merged.outcome.grouping.apart[0].against[0].why.alike, d88::kLeastAlike - 1);
    // Media types that differ keep disks apart whatever they hold.
    Disk other = setDisk();
    other.media = 0x20;
    merged = merge({d88build::serialize(setDisk()), d88build::serialize(other)});
    EXPECT_EQ(merged.outcome.merged.size(), 2u);
    EXPECT_TRUE(merged.outcome.grouping.apart.empty());
}

TEST(DiskMergeTest, ARepeatedIdMatchesByItsOccurrence) {
    // Track 9 holds R 2 twice; the first dump lacks R 4, the second the
    // first R 2, so that each dump adds what the other lacks in its place.
    Disk disk = setDisk();
    auto& sectors = disk.tracks[9].sectors;
    d88build::Sector again = sectors[1];
    for (std::size_t i = 0; i < again.data.size(); ++i) {
        again.data[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    sectors.insert(sectors.begin() + 2, again);
    const Bytes whole = d88build::serialize(disk);
    // Three dumps, each spoiling another byte of the second R 2: the vote
    // needs each occurrence matched with its own.
    std::vector<Bytes> dumps;
    for (int i = 0; i < 3; ++i) {
        Disk copy = disk;
        copy.tracks[9].sectors[2].data[static_cast<std::size_t>(i) * 10] ^= 0xFF;
        if (i == 1) {
            copy.tracks[9].sectors.erase(copy.tracks[9].sectors.begin() + 4);
        }
        dumps.push_back(d88build::serialize(copy));
    }
    const Merged merged = merge(dumps);
    ASSERT_EQ(merged.outcome.merged.size(), 1u);
    EXPECT_EQ(merged.outcome.merged[0].voted, 2);
    EXPECT_TRUE(bytesEqual(whole, merged.image));
    // Neither copy of the ID is ever read clean.
    EXPECT_EQ(merged.outcome.merged[0].stillBad.size(), 2u);
}

TEST(DiskMergeTest, ASectorOnlyALaterDumpHoldsFollowsItsNeighbour) {
    Disk first = setDisk();
    first.tracks[4].sectors.erase(first.tracks[4].sectors.begin());      // no R 1
    first.tracks[5].sectors.erase(first.tracks[5].sectors.begin() + 2);  // no R 3
    Disk second = setDisk();
    // The second dump reads track 5 in another order: 5, 4, 3.
    std::swap(second.tracks[5].sectors[2], second.tracks[5].sectors[4]);
    const Merged merged = merge({d88build::serialize(first), d88build::serialize(second)});
    const auto& track5 = merged.outcome.merged[0].disk.tracks[5];
    std::vector<int> order;
    for (const auto& s : track5) {
        order.push_back(s.header.id.r);
        EXPECT_EQ(s.header.sectorCount, 5);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3, 5}));
    EXPECT_EQ(merged.outcome.merged[0].disk.tracks[4].front().header.id.r, 1);
}

// One dump alone gives back the same disks; laid out in track order
// without gaps, the same bytes.
TEST(DiskMergeTest, OneDumpAloneRoundTrips) {
    struct Case {
        const char* what;
        Bytes image;
        bool inOrder;
    };
    std::vector<Case> cases;
    cases.push_back({"the sample", d88build::readFile(D88CUT_SAMPLE_IMAGE), true});
    cases.push_back({"Disk A", d88build::serialize(setDisk()), true});
    Disk odd = setDisk();
    odd.name = "ODD FIELDS";
    odd.writeProtect = 0x10;
    odd.tracks[3].sectors[1].n = 1;
    odd.tracks[3].sectors[1].data.resize(300);
    odd.tracks[3].sectors[3].sectorCount = 9;
    odd.tracks[100].sectors.push_back(odd.tracks[3].sectors[0]);
    Bytes oddBytes = d88build::serialize(odd);
    patch(oddBytes, 3, 1, d88::kSectorDensityOffset, 0x40);
    patch(oddBytes, 3, 1, d88::kSectorDeletedOffset, 0x10);
    patch(oddBytes, 3, 1, d88::kSectorStatusOffset, 0xE0);
    patch(oddBytes, 3, 1, 0x0B, 0x5A);  // a reserved byte
    oddBytes[0x12] = 0x77;              // a reserved byte of the disk header
    cases.push_back({"every field set", oddBytes, true});
    Disk shuffled = setDisk();
    shuffled.layoutOrder = {70, 3, 12};
    cases.push_back({"tracks out of order", d88build::serialize(shuffled), false});
    Bytes cut = d88build::serialize(setDisk());
    cut.resize(cut.size() - 700);
    cases.push_back({"cut short", cut, false});
    Disk repeated = setDisk();
    repeated.tracks[8].sectors.push_back(repeated.tracks[8].sectors[0]);
    cases.push_back({"a repeated ID", d88build::serialize(repeated), true});
    Disk two = setDisk(0x02);
    two.media = 0x20;
    cases.push_back({"two disks", d88build::serialize(std::vector<Disk>{setDisk(), two}), true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.image.empty());
        const Merged merged = merge({c.image});
        EXPECT_TRUE(sameDisks(disksOf(c.image), disksOf(merged.image)));
        if (c.inOrder) {
            EXPECT_TRUE(bytesEqual(c.image, merged.image));
        }
    }
}

TEST(DiskMergeTest, ADiskWhoseWalksRunOnIsSetApart) {
    const Bytes image =
        d88build::serialize(std::vector<Disk>{setDisk(), d88build::runOnDisk(0x02), setDisk(0x02)});
    const Merged merged = merge({image});
    EXPECT_EQ(merged.outcome.overBudget, (std::vector<int>{1}));
    EXPECT_EQ(merged.outcome.grouping.groups, (std::vector<std::vector<int>>{{0}, {2}}));
    EXPECT_TRUE(
        bytesEqual(d88build::serialize(std::vector<Disk>{setDisk(), setDisk(0x02)}), merged.image));
}

TEST(DiskMergeTest, ATrackKeepsTheCountsOfItsFirstRead) {
    // The first dump's R 2 is read with an error and says the track has
    // 5 sectors; the clean read of the second says 2, which would end the
    // track there.
    Disk second = setDisk();
    second.tracks[6].sectors[1].sectorCount = 2;
    Bytes one = d88build::serialize(setDisk());
    patch(one, 6, 2, d88::kSectorStatusOffset, 0xB0);
    const Merged merged = merge({one, d88build::serialize(second)});
    EXPECT_TRUE(bytesEqual(d88build::serialize(setDisk()), merged.image));
}

}  // namespace

// Each disk read into the memory of the one before holds what a read of it
// alone holds: nothing of a larger disk, a longer sector or a longer name
// stays behind.
TEST(DiskSectorsTest, ADiskReadOverAnotherHoldsOnlyItsOwnReads) {
    Disk large = setDisk();
    large.name = "A LONG DISK NAME";
    Disk small;
    small.name = "S";
    small.media = 0x10;
    small.tracks[0].sectors.resize(3);
    small.tracks[0].sectors[1].n = 0;
    small.tracks[0].sectors[1].r = 2;
    small.tracks[0].sectors[1].data.assign(128, 0x11);
    small.tracks[0].sectors[0].data.assign(256, 0x22);
    small.tracks[0].sectors[2].r = 3;
    small.tracks[0].sectors[2].data.assign(1024, 0x33);
    small.tracks[2] = small.tracks[0];
    // The image ends inside the last sector of the small disk.
    Bytes image = d88build::serialize(std::vector<Disk>{large, d88build::runOnDisk(0x02), small});
    image.resize(image.size() - 500);
    d88::D88Image reader;
    reader.open(d88::memorySource(image.data(), image.size()));
    ASSERT_EQ(reader.diskCount(), 3);

    DiskSectors over;
    for (const int index : {0, 2, 0, 1, 2, 3}) {
        SCOPED_TRACE(index);
        d88::readDiskSectors(reader, index, over);
        const DiskSectors alone = d88::readDiskSectors(reader, index);
        EXPECT_EQ(over.head, alone.head);
        EXPECT_EQ(over.budgetReached, alone.budgetReached);
        EXPECT_EQ(over.cutShort, alone.cutShort);
        EXPECT_EQ(over.readFailed, alone.readFailed);
        for (std::size_t t = 0; t < over.tracks.size(); ++t) {
            const auto& a = over.tracks[t];
            const auto& b = alone.tracks[t];
            ASSERT_EQ(a.size(), b.size()) << "track " << t;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].raw, b[i].raw) << "track " << t << " sector " << i;
                EXPECT_EQ(a[i].header.id, b[i].header.id);
                EXPECT_EQ(a[i].header.dataSize, b[i].header.dataSize);
                EXPECT_EQ(a[i].data, b[i].data) << "track " << t << " sector " << i;
            }
        }
    }
    // The small disk was read short, as it is in the image.
    d88::readDiskSectors(reader, 2, over);
    EXPECT_TRUE(over.cutShort);
    EXPECT_EQ(over.tracks[2].back().data.size(), 1024u - 500u);
}
