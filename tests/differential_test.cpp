// The reader and the cutter against the naive reference on images that
// stress the search: disagreeing counts, looping and overlapping tracks,
// damaged headers, files cut short.
#include "testsupport/differential.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;

// A set disk roughened at random: sectors dropped, shortened, renumbered or
// given odd counts, tracks shuffled, aliased or pointed out of range.
Disk roughDisk(std::mt19937& random, std::uint8_t idByte) {
    Disk disk = d88build::makeSetDisk(
        idByte, [](std::size_t at) { return static_cast<std::uint8_t>(at * 251 + (at >> 10)); });
    std::uniform_int_distribution<int> percent(0, 99);
    for (auto& [index, track] : disk.tracks) {
        for (auto& s : track.sectors) {
            const int p = percent(random);
            if (p < 3) {
                s.data.resize(static_cast<std::size_t>(percent(random)) * 10);
            } else if (p < 6) {
                s.sectorCount = static_cast<std::uint16_t>(percent(random) % 8);
            } else if (p < 8) {
                s.r = static_cast<std::uint8_t>(percent(random) % 8);
            } else if (p < 10) {
                s.dataSize = static_cast<std::uint16_t>(percent(random) * 20);
            }
        }
        if (percent(random) < 20) {
            std::shuffle(track.sectors.begin(), track.sectors.end(), random);
        }
        disk.layoutOrder.push_back(index);
    }
    std::shuffle(disk.layoutOrder.begin(), disk.layoutOrder.end(), random);
    for (int t = 0; t < 164; ++t) {
        const int p = percent(random);
        if (p < 3) {
            disk.trackOffsets[t] = 0x2B0 + percent(random) * 1000;  // mid-track
        } else if (p < 5) {
            disk.trackOffsets[t] = -percent(random);
        } else if (p < 7) {
            disk.trackOffsets[t] = 0x7FFFFFF0;
        }
    }
    return disk;
}

class DifferentialTest : public ::testing::Test {
  protected:
    void check(const Bytes& image, const differential::Probe& probe) {
        EXPECT_EQ(differential::compareReaders(image.data(), image.size(), probe), "");
        EXPECT_EQ(cutter_.compare(image.data(), image.size()), "");
    }

    differential::CutterCheck cutter_;
};

TEST_F(DifferentialTest, RoughenedSetsAgreeWithTheReference) {
    std::mt19937 random(2026);
    const std::uint8_t ids[] = {0x88, 0x02, 0x03, 0x9E, 0x00};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Disk> disks;
        for (int d = 0; d < 3; ++d) {
            disks.push_back(roughDisk(random, ids[random() % 5]));
        }
        Bytes image = d88build::serialize(disks);
        if (round % 3 == 1) {
            image.resize(image.size() - random() % (image.size() / 2));  // cut short
        }
        differential::Probe probe;
        probe.firstSector = static_cast<int>(random() % 3);
        probe.lastSector = static_cast<int>(random() % 7);
        probe.maxBytes = static_cast<int>(random() % 3000) - 100;
        probe.totalBytes = static_cast<int>(random() % 12000) - 100;
        check(image, probe);
    }
}

TEST_F(DifferentialTest, TracksOfManyHeadersAgreeWithTheReference) {
    // Every track entry points at one track of 65535 empty headers whose
    // counts vary; the identification sector comes last.
    Disk disk;
    disk.media = 0x10;
    auto& sectors = disk.tracks[0].sectors;
    for (int i = 0; i < 65534; ++i) {
        d88build::Sector s;
        s.c = static_cast<std::uint8_t>(i % 41);
        s.h = static_cast<std::uint8_t>(i % 2);
        s.r = static_cast<std::uint8_t>(i % 7);
        s.sectorCount = static_cast<std::uint16_t>(i < 60000 ? 65535 : 65535 - i % 3);
        sectors.push_back(s);
    }
    d88build::Sector id;
    id.c = 24;
    id.r = 1;
    id.data.assign(1024, 0x88);
    sectors.push_back(id);
    const std::int32_t offset = static_cast<std::int32_t>(0x2B0);
    for (int t = 0; t < 164; ++t) {
        disk.trackOffsets[t] = offset;
    }
    check(d88build::serialize(std::vector<Disk>{disk, disk}), differential::Probe{});
}

}  // namespace
