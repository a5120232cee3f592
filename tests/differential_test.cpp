// The reader and the cutter against the naive reference on images that
// stress the search: disagreeing counts, looping and overlapping tracks,
// damaged headers, files cut short.
#include "testsupport/differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "d88/d88_image.h"
#include "testsupport/info_check.h"
#include "testsupport/set_files.h"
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

// The sector a search of the track at `start` takes, walked byte by byte:
// its data offset, or -1, and how many later headers of the walk share its
// ID, counted up to 255.
std::pair<std::int64_t, int> naiveFind(const Bytes& image, std::int64_t start, int c, int h, int r,
                                       int n) {
    std::int64_t found = -1;
    int later = 0;
    std::int64_t at = start;
    for (int i = 0; at + 16 <= static_cast<std::int64_t>(image.size()); ++i) {
        const std::uint8_t* p = image.data() + at;
        const int count = p[4] | (p[5] << 8);
        if (count == 0) {
            break;
        }
        if (p[0] == c && p[1] == h && p[2] == r && p[3] == n) {
            if (found < 0) {
                found = at + 16;
            } else if (later < 255) {
                ++later;
            }
        }
        at += 16 + (p[14] | (p[15] << 8));
        if (i + 1 >= count) {
            break;
        }
    }
    return {found, later};
}

// The headers a listing of the track at `start` shows, walked byte by byte:
// each header's 16 bytes and its offset, at most `most` of them.
std::vector<std::pair<std::int64_t, Bytes>> naiveList(const Bytes& image, std::int64_t start,
                                                      std::size_t most) {
    std::vector<std::pair<std::int64_t, Bytes>> listed;
    std::int64_t at = start;
    while (listed.size() < most && at + 16 <= static_cast<std::int64_t>(image.size())) {
        const std::uint8_t* p = image.data() + at;
        listed.emplace_back(at, Bytes(p, p + 16));
        if (listed.size() == static_cast<std::size_t>(p[4] | (p[5] << 8))) {
            break;
        }
        at += 16 + (p[14] | (p[15] << 8));
    }
    return listed;
}

class DifferentialTest : public ::testing::Test {
  protected:
    void check(const Bytes& image, const differential::Probe& probe) {
        EXPECT_EQ(differential::compareReaders(image.data(), image.size(), probe), "");
        EXPECT_EQ(cutter_.compare(image.data(), image.size()), "");
        // d88info's verdicts against what d88cut leaves, with and without
        // the listing, and the image cut in two and joined again.
        for (const differential::InfoCheck::Options& options :
             {differential::InfoCheck::Options{},
              differential::InfoCheck::Options{true, true, image.size() / 3}}) {
            EXPECT_EQ(info_.compare(image.data(), image.size(), options), "");
        }
    }

    differential::CutterCheck cutter_;
    differential::InfoCheck info_;
};

TEST_F(DifferentialTest, RoughenedSetsAgreeWithTheReference) {
    std::mt19937 random(2026);
    const std::uint8_t ids[] = {testsupport::kDiskAId, testsupport::kDiskBId, testsupport::kDiskCId,
                                testsupport::kDiskDId, 0x00};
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
    id.data.assign(1024, testsupport::kDiskAId);
    sectors.push_back(id);
    const std::int32_t offset = static_cast<std::int32_t>(0x2B0);
    for (int t = 0; t < 164; ++t) {
        disk.trackOffsets[t] = offset;
    }
    check(d88build::serialize(std::vector<Disk>{disk, disk}), differential::Probe{});
}

TEST_F(DifferentialTest, TracksStartingInsideChainsAgreeWithTheReference) {
    // One chain of headers per disk whose counts mostly reach far, some
    // stop soon and some are 0, with IDs from a small set so that sectors
    // are found and repeat; the tracks start at headers of it in any order,
    // so that walks stop at different places, chains read for one track are
    // met and joined by others, and some start in the middle of a header.
    std::mt19937 random(88);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Disk> disks;
        for (int d = 0; d < 3; ++d) {
            Disk disk;
            disk.media = 0x10;
            auto& sectors = disk.tracks[0].sectors;
            std::vector<std::int32_t> at;
            std::int32_t offset = 0x2B0;
            const int count = 200 + static_cast<int>(random() % 3000);
            for (int i = 0; i < count; ++i) {
                d88build::Sector s;
                s.c = static_cast<std::uint8_t>(random() % 41);
                s.h = static_cast<std::uint8_t>(random() % 2);
                s.r = static_cast<std::uint8_t>(1 + random() % 6);
                const int p = percent(random);
                s.sectorCount = static_cast<std::uint16_t>(p < 70   ? 65535
                                                           : p < 85 ? 1 + random() % 40
                                                           : p < 90 ? 0
                                                                    : random() % 4000);
                s.data.assign(random() % 3 == 0 ? 1024 : random() % 40, 0);
                for (std::size_t b = 0; b < s.data.size(); ++b) {
                    s.data[b] = static_cast<std::uint8_t>(i * 13 + b);
                }
                at.push_back(offset);
                offset += static_cast<std::int32_t>(16 + s.data.size());
                sectors.push_back(s);
            }
            for (int t = 0; t < 164; ++t) {
                const int p = percent(random);
                const std::int32_t header = at[random() % at.size()];
                disk.trackOffsets[t] = p < 5 ? header + 3 : header;
            }
            if (round % 2 == 1) {
                // Falling starts: each track's walk reaches the one before.
                std::vector<std::int32_t> starts;
                for (int t = 0; t < 164; ++t) {
                    starts.push_back(disk.trackOffsets[t]);
                }
                std::sort(starts.rbegin(), starts.rend());
                for (int t = 0; t < 164; ++t) {
                    disk.trackOffsets[t] = starts[static_cast<std::size_t>(t)];
                }
            }
            disks.push_back(disk);
        }
        Bytes image = d88build::serialize(disks);
        if (round % 4 == 3) {
            image.resize(image.size() - random() % (image.size() / 3));  // cut short
        }
        // Every track's search, sector found, its data and its repeats,
        // against a walk of the bytes.
        d88::D88Image reader;
        reader.open(d88::memorySource(image.data(), image.size(), true));
        for (int d = 0; d < reader.diskCount(); ++d) {
            for (int t = 0; t < 164; ++t) {
                // Each track with the disk's budget afresh: the walks of all
                // its tracks together may take more steps than a disk may.
                ASSERT_TRUE(reader.selectDisk(d));
                if (!reader.trackInImage(t)) {
                    continue;
                }
                const std::int64_t start =
                    static_cast<std::int64_t>(reader.diskBase()) + reader.trackOffset(t);
                for (int q = 0; q < 4; ++q) {
                    const d88::SectorId id{static_cast<int>(random() % 41),
                                           static_cast<int>(random() % 2),
                                           static_cast<int>(1 + random() % 6), 3};
                    const auto want = naiveFind(image, start, id.c, id.h, id.r, id.n);
                    const d88::SectorLookup lookup = reader.findSector({t, id});
                    const d88::FoundSector& got = lookup.sector;
                    const bool found = lookup.found();
                    ASSERT_EQ(found, want.first >= 0) << "disk " << d << " track " << t;
                    if (found) {
                        EXPECT_EQ(got.dataOffset, want.first);
                        EXPECT_EQ(got.laterDuplicates, want.second);
                    }
                }
            }
        }
        differential::Probe probe;
        probe.track = static_cast<int>(random() % 164);
        probe.c = static_cast<int>(random() % 41);
        probe.h = static_cast<int>(random() % 2);
        probe.r = static_cast<int>(1 + random() % 6);
        probe.lastSector = 6;
        check(image, probe);
    }
}

TEST(LongChainTest, EveryFieldOfEveryHeaderComesBackFromLongChains) {
    // Chains far longer than a track, in which a few headers record a bad
    // read, a deleted mark or single density, as a damaged dump's do; the
    // tracks start at headers of them in any order, so that chains are
    // joined front and back. One reader is used for every image, a fresh
    // one for each too: what the first kept from an image does not show.
    struct Case {
        const char* name;
        int headers;
        int marked;  // in 1000 headers
        bool falling;
    };
    const Case cases[] = {
        {"clean chains, rising starts", 3000, 0, false},
        {"a few marked headers, falling starts", 3000, 10, true},
        {"many marked headers, rising starts", 1500, 400, false},
        {"short chains, some marked", 200, 50, true},
    };
    std::mt19937 random(1988);
    d88::D88Image reused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Disk> disks;
        std::vector<std::vector<std::int32_t>> marks(2);
        for (int d = 0; d < 2; ++d) {
            Disk disk;
            disk.media = 0x10;
            auto& sectors = disk.tracks[0].sectors;
            std::vector<std::int32_t> at;
            std::int32_t offset = 0x2B0;
            for (int i = 0; i < c.headers; ++i) {
                d88build::Sector s;
                s.c = static_cast<std::uint8_t>(random() % 5);
                s.r = static_cast<std::uint8_t>(1 + random() % 4);
                s.sectorCount = 65535;
                s.data.assign(random() % 24, 0x5A);
                at.push_back(offset);
                if (static_cast<int>(random() % 1000) < c.marked) {
                    marks[static_cast<std::size_t>(d)].push_back(offset);
                }
                offset += static_cast<std::int32_t>(16 + s.data.size());
                sectors.push_back(s);
            }
            std::vector<std::int32_t> starts;
            for (int t = 0; t < 164; ++t) {
                starts.push_back(at[random() % at.size()]);
            }
            if (c.falling) {
                std::sort(starts.rbegin(), starts.rend());
            }
            for (int t = 0; t < 164; ++t) {
                disk.trackOffsets[t] = starts[static_cast<std::size_t>(t)];
            }
            disks.push_back(disk);
        }
        Bytes image = d88build::serialize(disks);
        for (std::size_t d = 0; d < 2; ++d) {
            const std::int64_t base = d == 0 ? 0
                                             : (image[0x1C] | (image[0x1D] << 8) |
                                                (image[0x1E] << 16) | (image[0x1F] << 24));
            for (const std::int32_t offset : marks[d]) {
                std::uint8_t* header = image.data() + base + offset;
                header[0x06] = random() % 2 == 0 ? 0x40 : 0x00;
                header[0x07] = random() % 2 == 0 ? 0x10 : 0x00;
                header[0x08] =
                    static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : 0xA0 + random() % 16);
            }
        }
        d88::D88Image fresh;
        for (d88::D88Image* reader : {&reused, &fresh}) {
            SCOPED_TRACE(reader == &reused ? "the reader used for every image" : "a fresh reader");
            reader->open(d88::memorySource(image.data(), image.size(), true));
            ASSERT_EQ(reader->diskCount(), 2);
            for (int d = 0; d < 2; ++d) {
                for (int t = 0; t < 164; ++t) {
                    // Each track with the disk's budget afresh: the walks of
                    // all its tracks take more steps than a disk may.
                    ASSERT_TRUE(reader->selectDisk(d));
                    const std::int64_t start =
                        static_cast<std::int64_t>(reader->diskBase()) + reader->trackOffset(t);
                    // Searched before and after the listing, which reads
                    // headers of its own.
                    for (int q = 0; q < 2; ++q) {
                        const d88::SectorId id{static_cast<int>(random() % 5), 0,
                                               static_cast<int>(1 + random() % 4), 3};
                        const auto want = naiveFind(image, start, id.c, id.h, id.r, id.n);
                        const d88::SectorLookup lookup = reader->findSector({t, id});
                        const d88::FoundSector& got = lookup.sector;
                        ASSERT_EQ(lookup.found(), want.first >= 0)
                            << "disk " << d << " track " << t;
                        if (want.first >= 0) {
                            const std::uint8_t* p = image.data() + want.first - 16;
                            EXPECT_EQ(got.dataOffset, want.first);
                            EXPECT_EQ(got.laterDuplicates, want.second);
                            EXPECT_EQ(got.header.density, p[0x06]);
                            EXPECT_EQ(got.header.deleted, p[0x07]);
                            EXPECT_EQ(got.header.status, p[0x08]);
                            EXPECT_EQ(got.header.dataSize, p[0x0E] | (p[0x0F] << 8));
                        }
                        if (q == 1) {
                            break;
                        }
                        const std::size_t most = 1 + random() % 400;
                        const d88::TrackListing listing = reader->listSectorHeaders(t, most);
                        const auto listed = naiveList(image, start, most);
                        ASSERT_EQ(listing.headers.size(), listed.size()) << "track " << t;
                        for (std::size_t i = 0; i < listed.size(); ++i) {
                            const d88::PlacedHeader& h = listing.headers[i];
                            const Bytes& raw = listed[i].second;
                            ASSERT_EQ(h.dataOffset, listed[i].first + 16) << "header " << i;
                            EXPECT_EQ(h.header.id, (d88::SectorId{raw[0], raw[1], raw[2], raw[3]}));
                            EXPECT_EQ(h.header.density, raw[0x06]);
                            EXPECT_EQ(h.header.deleted, raw[0x07]);
                            EXPECT_EQ(h.header.status, raw[0x08]);
                            EXPECT_EQ(h.header.dataSize, raw[0x0E] | (raw[0x0F] << 8));
                        }
                    }
                }
            }
        }
        differential::Probe probe;
        probe.lastSector = 4;
        EXPECT_EQ(differential::compareReaders(image.data(), image.size(), probe), "");
    }
}

}  // namespace
