// What an image costs is bounded by its disks, whatever its shape: the walks
// of a disk step onto at most d88::kHeaderStepBudget headers, a disk that
// has taken them reads nothing more, and headers walked again come from the
// reader's own memory. Counted in steps and in reads of the image, not in
// time; and every such image reads as the reference reader reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>

#include "cutter/driver.h"
#include "cutter/plan_walk.h"
#include "d88/d88_image.h"
#include "testsupport/differential.h"
#include "testsupport/image_builder.h"
#include "testsupport/info_check.h"
#include "testsupport/memory_output.h"
#include "testsupport/reference_reader.h"
#include "d88info/image_analysis.h"

namespace {

using d88build::Bytes;
using d88build::ChainShape;

// Reads of a header's length, by their offset.
using HeaderReads = std::unordered_map<std::int64_t, int>;

// Memory read without the window, so that every header read is a read here.
class CountingSource final : public d88::ByteSource {
  public:
    CountingSource(const Bytes& bytes, long long& reads, HeaderReads* headerReads = nullptr)
        : bytes_(bytes), reads_(reads), headerReads_(headerReads) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        ++reads_;
        if (headerReads_ != nullptr && length == d88::kSectorHeaderSize) {
            ++(*headerReads_)[offset];
        }
        return source_->readAt(offset, out, length);
    }
    std::string failure() const override { return ""; }

  private:
    const Bytes& bytes_;
    long long& reads_;
    HeaderReads* headerReads_;
    std::unique_ptr<d88::ByteSource> source_ = d88::memorySource(bytes_.data(), bytes_.size());
};

// The cutter's walk, holding every disk to its budget: after each step,
// the steps taken are within it, and once they have all been taken, no read
// of the disk gives a byte or takes a step.
class BudgetWatch final : public cutter::PlanSink {
  public:
    explicit BudgetWatch(d88::D88Image& image) : image_(image) {}

    // Every disk of the image, walked as d88cut walks it.
    void walk() {
        cutter::WalkState state;
        for (int index = 0; index < image_.diskCount(); ++index) {
            const cutter::DiskVerdict verdict = cutter::reachDisk(image_, state, index);
            EXPECT_LE(image_.headerSteps(), d88::kHeaderStepBudget) << "disk " << index;
            reached_ = image_.budgetReached();
            if (verdict.disk != nullptr) {
                cutter::walkPlan(image_, state, verdict.disk->steps, *this);
            }
        }
    }
    void file(const cutter::FileRead& f) override { check(f.run.bytes, f.run.status); }
    void piece(const cutter::PieceRead& p) override {
        if (!p.alreadyHeld) {
            check(p.run.bytes, p.run.status);
        }
    }
    void joined(const cutter::JoinedFile&) override {}

    int mostSteps = 0;  // of any disk

  private:
    void check(int bytes, d88::ReadStatus status) {
        const int steps = image_.headerSteps();
        EXPECT_LE(steps, d88::kHeaderStepBudget);
        EXPECT_EQ(image_.budgetReached(), steps >= d88::kHeaderStepBudget);
        if (reached_) {
            EXPECT_EQ(bytes, 0);
            EXPECT_EQ(status, d88::ReadStatus::kHeadersRunOn) << d88::describe(status);
            EXPECT_EQ(steps, d88::kHeaderStepBudget);
        }
        reached_ = image_.budgetReached();
        mostSteps = std::max(mostSteps, steps);
    }

    d88::D88Image& image_;
    bool reached_ = false;  // before the step now checked
};

enum class Tool { kCut, kInfo, kInfoSectors };

long long readsOf(Tool tool, const Bytes& image, HeaderReads* headerReads = nullptr) {
    long long reads = 0;
    std::ostringstream out, err;
    if (tool == Tool::kCut) {
        cutter::CutRun run(out, err,
                           std::unique_ptr<cutter::OutputTarget>(new testsupport::MemoryOutput));
        run.image.open(std::make_unique<CountingSource>(image, reads, headerReads));
        cutter::cutImage(run);
    } else {
        d88::D88Image reader;
        reader.open(std::make_unique<CountingSource>(image, reads, headerReads));
        d88info::ImageReport report;
        d88info::ImageAnalyser(tool == Tool::kInfoSectors)
            .analyse("image.d88", reader, false, report);
    }
    return reads;
}

// The most steps any disk's walks took in a cut of `image`; every call the
// walk made is checked against the budget.
int mostStepsOfCut(const Bytes& image) {
    d88::D88Image reader;
    reader.open(d88::memorySource(image.data(), image.size()));
    BudgetWatch watch(reader);
    watch.walk();
    return watch.mostSteps;
}

// Reads besides the walks' headers: the scan's disk headers, and of each
// disk its header and the sectors its plan takes, one read each.
constexpr long long kScanReads = 64;
constexpr long long kReadsOutsideWalks = 1 + 2000;

struct Shape {
    const char* name;
    ChainShape chain;
};

// The two shapes of the benchmark's hostile images, made smaller: one chain
// through every disk with each disk's header in a sector's data, and a
// chain of its own on every disk. Every track starts at a header of its own.
const Shape kShapes[] = {
    {"one chain through four disks", ChainShape{4, 8192, 688, true, 6}},
    {"a chain on each of four disks", ChainShape{4, 8192, 14, false, 6}},
};

Bytes imageOf(const ChainShape& shape) {
    std::int64_t size = 0;
    const std::vector<d88build::Piece> pieces = d88build::chainImage(shape, &size);
    return d88build::assemble(pieces, size);
}

std::int64_t headersIn(const ChainShape& shape) {
    return shape.shared ? shape.headers : static_cast<std::int64_t>(shape.disks) * shape.headers;
}

const char* nameOf(Tool tool) {
    return tool == Tool::kCut ? "d88cut" : tool == Tool::kInfo ? "d88info" : "d88info --sectors";
}

TEST(BoundedWorkTest, ReadsFollowTheHeadersNotTracksTimesTheirCounts) {
    for (const Shape& shape : kShapes) {
        const Bytes image = imageOf(shape.chain);
        const long long headers = headersIn(shape.chain);
        // Each disk's header twice, each track's first header, and the few
        // sectors read: well under one more read per header. A walk of each
        // track anew reads the rest of the chain for every track.
        for (const Tool tool : {Tool::kCut, Tool::kInfo, Tool::kInfoSectors}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + nameOf(tool));
            EXPECT_LE(readsOf(tool, image), 2 * headers);
        }
    }
}

TEST(BoundedWorkTest, ChainsAgreeWithTheReference) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const Bytes image = imageOf(shape.chain);
        EXPECT_EQ(differential::compareReaders(image.data(), image.size(), {}), "");
        EXPECT_EQ(differential::CutterCheck().compare(image.data(), image.size()), "");
        EXPECT_EQ(differential::InfoCheck().compare(image.data(), image.size(), {}), "");
    }
}

// Every other track of each disk starts in a copy of its chain that lies a
// multiple of 2 MB - 16 bytes after it: a cache of headers placed by their
// offset's 16-byte unit among 131071 places puts both copies of a header in
// one place, and walks of the two chains in turn take each other's headers
// out. Each header is still read once: none of these chains is walked by
// more than one disk.
TEST(BoundedWorkTest, HeadersSpacedToShareAPlaceAreReadOnceADisk) {
    constexpr std::int64_t kShared = 131071 * 16;
    struct Twin {
        const char* name;
        ChainShape chain;
    };
    const Twin twins[] = {
        {"short sectors, 2 MB apart", ChainShape{4, 2048, 14, false, 1, false, kShared}},
        {"1 KB sectors, 6 MB apart", ChainShape{2, 2048, 1024, false, 3, false, 3 * kShared}},
        {"a disk's set at the end", ChainShape{2, 4096, 14, false, 2, true, kShared}},
        // Each disk's chain is longer than the budget: the headers of
        // earlier disks give way to those of the one selected.
        {"past the budget", ChainShape{3, 65535, 14, false, 400, false, 0}},
    };
    for (const Twin& twin : twins) {
        const Bytes image = imageOf(twin.chain);
        for (const Tool tool : {Tool::kCut, Tool::kInfo, Tool::kInfoSectors}) {
            SCOPED_TRACE(std::string(twin.name) + ", " + nameOf(tool));
            HeaderReads headerReads;
            readsOf(tool, image, &headerReads);
            const auto most = std::max_element(
                headerReads.begin(), headerReads.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
            ASSERT_NE(most, headerReads.end());
            EXPECT_EQ(most->second, 1) << "the header at " << most->first;
            // The chains' headers, and where a chain runs on into the next
            // disk's header.
            EXPECT_LE(static_cast<std::int64_t>(headerReads.size()),
                      (twin.chain.twinApart > 0 ? 2 : 1) * headersIn(twin.chain) +
                          twin.chain.disks);
        }
    }
}

// More headers on each disk than its walks may step onto: a disk's reads
// stop at the budget, in the reader and in the reference alike.
TEST(BoundedWorkTest, DisksPastTheBudgetAgreeWithTheReference) {
    const ChainShape shape{3, 65535, 14, false, 400};
    ASSERT_GT(headersIn(shape), static_cast<std::int64_t>(d88::kHeaderStepBudget));

    const Bytes image = imageOf(shape);
    EXPECT_EQ(differential::compareReaders(image.data(), image.size(), {}), "");
    EXPECT_EQ(differential::CutterCheck().compare(image.data(), image.size()), "");
    EXPECT_EQ(differential::InfoCheck().compare(image.data(), image.size(), {}), "");
    EXPECT_LE(readsOf(Tool::kCut, image), 2 * headersIn(shape));
    EXPECT_EQ(mostStepsOfCut(image), d88::kHeaderStepBudget);
}

// Reads of the set's sectors, track after track, in the reader and the
// reference side by side, on a disk of `image`: the same bytes and the same
// steps, and once the budget is met, nothing from either, with no step more,
// for any read or listing of any track.
void readPastTheBudget(const Bytes& image, int disk) {
    d88::D88Image real;
    real.open(d88::memorySource(image.data(), image.size(), true));
    reference::Reader ref(image.data(), image.size());
    ASSERT_TRUE(real.selectDisk(disk));
    ASSERT_TRUE(ref.selectDisk(disk));
    Bytes got(2048), want(2048);
    int readsAfter = 0;
    for (int k = 0; k < 4000 && readsAfter < 50; ++k) {
        const int track = k % 80, r = 1 + k / 80 % 5;
        const bool reached = real.budgetReached();
        const d88::ReadResult read =
            real.read({track, {track >> 1, track & 1, r, 3}}, got.data(), 1024);
        ASSERT_EQ(read.bytes, ref.readSector(track, track >> 1, track & 1, r, 3, want.data(), 1024))
            << "read " << k;
        ASSERT_EQ(real.headerSteps(), ref.steps()) << "read " << k;
        ASSERT_LE(real.headerSteps(), d88::kHeaderStepBudget);
        if (!reached) {
            continue;
        }
        ++readsAfter;
        EXPECT_EQ(read.status, d88::ReadStatus::kHeadersRunOn);
        EXPECT_EQ(real.readSectors(track, track >> 1, track & 1, r, 3, got.data(), 2048), 0);
        EXPECT_EQ(ref.readSectors(track, track >> 1, track & 1, r, 3, want.data(), 2048), 0);
        EXPECT_EQ(real.listSectorIds(track, got.data(), 64), 0);
        EXPECT_EQ(ref.listSectorIds(track, want.data(), 64), 0);
        EXPECT_TRUE(real.listSectorHeaders(track, 16).headers.empty());
        EXPECT_EQ(real.findSector({track, {track >> 1, track & 1, r, 3}}).status,
                  d88::ReadStatus::kHeadersRunOn);
        EXPECT_EQ(real.headerSteps(), d88::kHeaderStepBudget);
        EXPECT_EQ(ref.steps(), d88::kHeaderStepBudget);
    }
    ASSERT_EQ(readsAfter, 50) << "the budget was never met";
    // Another disk selected, or the same again: the budget starts afresh.
    ASSERT_TRUE(real.selectDisk(disk));
    ASSERT_TRUE(ref.selectDisk(disk));
    EXPECT_FALSE(real.budgetReached());
    EXPECT_EQ(real.headerSteps(), 0);
    EXPECT_EQ(real.readSector(48, 24, 0, 1, 3, got.data(), 1024),
              ref.readSector(48, 24, 0, 1, 3, want.data(), 1024));
    EXPECT_GT(real.headerSteps(), 0);
    EXPECT_EQ(real.headerSteps(), ref.steps());
}

TEST(BoundedWorkTest, EveryReadOfADiskPastItsBudgetFailsInBothReaders) {
    // The set's sectors at the end of one chain through four disks: each
    // read walks deep into it, and finds its sector there.
    ChainShape shape{4, 8192, 688, true, 6};
    shape.setDeep = true;
    const Bytes image = imageOf(shape);
    for (int disk = 0; disk < shape.disks; ++disk) {
        SCOPED_TRACE("disk " + std::to_string(disk));
        readPastTheBudget(image, disk);
    }
}

// Random images of chains of headers. Each disk holds a part of the
// chains: headers whose IDs are drawn from a few of the set's, so that
// reads find sectors, miss them and meet their IDs again; whose counts
// reach far, but for one header in so many, drawn for each image (or none),
// that stops a walk soon or at once; whose data is mostly short. A disk's
// tracks start at any header of its part, deep ones too, several at the
// same. With `shared`, the chain runs on through the disks, every disk's
// header in the data of a sector of it.
class ChainMaker {
  public:
    explicit ChainMaker(std::mt19937& random) : random_(random) {}

    Bytes make() {
        const int disks = 1 + pick(6);
        const bool shared = pick(2) == 0;
        const int stopEvery[] = {0, 20000, 2000, 200, 20};
        stopEvery_ = stopEvery[pick(5)];
        std::vector<std::size_t> diskAt;
        std::vector<std::vector<std::int64_t>> parts(static_cast<std::size_t>(disks));
        for (int d = 0; d < disks; ++d) {
            diskAt.push_back(startDisk(shared && d > 0));
            const int p = pick(100);
            const int headers = p < 40 ? 50 + pick(3000) : p < 80 ? 3000 + pick(30000) : 65535;
            for (int k = 0; k < headers && out_.size() < kMostBytes; ++k) {
                parts[static_cast<std::size_t>(d)].push_back(header(headers == 65535));
            }
        }
        for (int d = 0; d < disks; ++d) {
            const std::size_t end =
                d + 1 < disks ? diskAt[static_cast<std::size_t>(d) + 1] : out_.size();
            finishDisk(diskAt[static_cast<std::size_t>(d)], end,
                       parts[static_cast<std::size_t>(d)]);
        }
        return std::move(out_);
    }

  private:
    static constexpr std::size_t kMostBytes = 16u << 20;

    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    void putLe16(std::size_t at, int value) {
        out_[at] = static_cast<std::uint8_t>(value & 0xFF);
        out_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void putLe32(std::size_t at, std::int64_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            out_[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        }
    }

    // A disk header, laid plainly or in the data of the header before.
    std::size_t startDisk(bool inData) {
        if (inData && lastHeader_ >= 0) {
            const std::size_t field =
                static_cast<std::size_t>(lastHeader_) + d88::kSectorDataSizeOffset;
            putLe16(field, std::min(65535, (out_[field] | (out_[field + 1] << 8)) + 688));
        }
        const std::size_t at = out_.size();
        out_.resize(at + d88::kDiskHeaderSize, 0);
        return at;
    }

    std::int64_t header(bool longChain) {
        const std::size_t at = out_.size();
        out_.resize(at + d88::kSectorHeaderSize, 0);
        const int track = pick(3) == 0 ? 48 : pick(80);
        const bool set = pick(10) < 6;
        out_[at + d88::kSectorCOffset] = static_cast<std::uint8_t>(set ? track >> 1 : 0xFF);
        out_[at + d88::kSectorHOffset] = static_cast<std::uint8_t>(track & 1);
        out_[at + d88::kSectorROffset] = static_cast<std::uint8_t>(1 + pick(5));
        out_[at + d88::kSectorNOffset] = 3;
        const int p = pick(3);
        const bool stops = stopEvery_ > 0 && pick(stopEvery_) == 0;
        putLe16(at + d88::kSectorCountOffset, !stops   ? 65535
                                              : p == 0 ? 0
                                              : p == 1 ? 1 + pick(40)
                                                       : pick(65536));
        const int q = pick(100);
        const int size = longChain || q < 70 ? pick(41) : q < 90 ? 1024 : 128 + pick(600);
        putLe16(at + d88::kSectorDataSizeOffset, size);
        for (int b = 0; b < size; ++b) {
            // Byte 2 names one of the set's disks, or none, if this is
            // the identification sector.
            out_.push_back(b == 2 ? kIdBytes[pick(5)] : static_cast<std::uint8_t>(at + b));
        }
        lastHeader_ = static_cast<std::int64_t>(at);
        return lastHeader_;
    }

    void finishDisk(std::size_t base, std::size_t end, const std::vector<std::int64_t>& part) {
        putLe32(base + d88::kDiskSizeOffset, static_cast<std::int64_t>(end - base));
        for (int t = 0; t < d88::kTrackCount && !part.empty(); ++t) {
            const int p = pick(100);
            const std::int64_t first = part[static_cast<std::size_t>(
                p < 30 ? pick(std::min(8, static_cast<int>(part.size())))
                       : pick(static_cast<int>(part.size())))];
            const std::int64_t offset = first - static_cast<std::int64_t>(base);
            putLe32(base + d88::kTrackTableOffset + 4 * static_cast<std::size_t>(t),
                    p < 95   ? offset
                    : p < 98 ? offset + 3
                             : 0);
        }
    }

    static constexpr std::uint8_t kIdBytes[] = {0x88, 0x02, 0x03, 0x04, 0x00};

    std::mt19937& random_;
    int stopEvery_ = 0;
    Bytes out_;
    std::int64_t lastHeader_ = -1;
};

TEST(BoundedWorkTest, RandomChainsKeepToTheBudgetAndAgreeWithTheReference) {
    std::mt19937 random(131072);
    differential::CutterCheck cutter;
    differential::InfoCheck info;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Bytes image = ChainMaker(random).make();
        d88::D88Image reader;
        reader.open(d88::memorySource(image.data(), image.size()));
        const int disks = reader.diskCount();
        ASSERT_GT(disks, 0);
        EXPECT_LE(mostStepsOfCut(image), d88::kHeaderStepBudget);
        for (const Tool tool : {Tool::kCut, Tool::kInfo, Tool::kInfoSectors}) {
            SCOPED_TRACE(nameOf(tool));
            EXPECT_LE(readsOf(tool, image),
                      kScanReads + disks * (d88::kHeaderStepBudget + kReadsOutsideWalks));
        }
        differential::Probe probe;
        probe.lastSector = 5;
        probe.track = static_cast<int>(random() % 80);
        probe.c = probe.track >> 1;
        probe.h = probe.track & 1;
        probe.r = static_cast<int>(1 + random() % 5);
        EXPECT_EQ(differential::compareReaders(image.data(), image.size(), probe), "");
        EXPECT_EQ(cutter.compare(image.data(), image.size()), "");
        EXPECT_EQ(info.compare(image.data(), image.size(), {}), "");
        // The listing comes after each disk's plan, so it cannot take the
        // budget the plan needs.
        EXPECT_EQ(info.compare(image.data(), image.size(), {true, false, 0}), "");
        EXPECT_EQ(info.compare(image.data(), image.size(), {false, true, image.size() / 2}), "");
    }
}

}  // namespace
