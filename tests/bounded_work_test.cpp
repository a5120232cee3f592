// What an image costs follows the headers in it: tracks that start at
// different headers of long chains of headers do not have the chains read
// again for each track. Counted in reads of the image, not in time.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "cutter/driver.h"
#include "d88/d88_image.h"
#include "testsupport/differential.h"
#include "testsupport/image_builder.h"
#include "testsupport/info_check.h"
#include "testsupport/memory_output.h"
#include "d88info/image_analysis.h"

namespace {

using d88build::Bytes;
using d88build::ChainShape;

// Memory read without the window, so that every header read is a read here.
class CountingSource final : public d88::ByteSource {
  public:
    CountingSource(const Bytes& bytes, long long& reads) : bytes_(bytes), reads_(reads) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        ++reads_;
        return source_->readAt(offset, out, length);
    }
    std::string failure() const override { return ""; }

  private:
    const Bytes& bytes_;
    long long& reads_;
    std::unique_ptr<d88::ByteSource> source_ = d88::memorySource(bytes_.data(), bytes_.size());
};

enum class Tool { kCut, kInfo, kInfoSectors };

long long readsOf(Tool tool, const Bytes& image) {
    long long reads = 0;
    std::ostringstream out, err;
    if (tool == Tool::kCut) {
        cutter::CutRun run(out, err,
                           std::unique_ptr<cutter::OutputTarget>(new testsupport::MemoryOutput));
        run.image.open(std::make_unique<CountingSource>(image, reads));
        cutter::cutImage(run);
        run.image.open(nullptr);
    } else {
        d88::D88Image reader;
        reader.open(std::make_unique<CountingSource>(image, reads));
        d88info::ImageReport report;
        d88info::ImageAnalyser(tool == Tool::kInfoSectors)
            .analyse("image.d88", reader, false, report);
    }
    return reads;
}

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

TEST(BoundedWorkTest, ReadsFollowTheHeadersNotTracksTimesTheirCounts) {
    for (const Shape& shape : kShapes) {
        const Bytes image = imageOf(shape.chain);
        const long long headers = headersIn(shape.chain);
        // Each disk's header twice, each track's first header, at most 7
        // headers read again where a track starts inside a chain, and the
        // few sectors read: well under one more read per header. A walk of
        // each track anew reads the rest of the chain for every track.
        for (const Tool tool : {Tool::kCut, Tool::kInfo, Tool::kInfoSectors}) {
            SCOPED_TRACE(std::string(shape.name) + (tool == Tool::kCut    ? ", d88cut"
                                                    : tool == Tool::kInfo ? ", d88info"
                                                                          : ", d88info --sectors"));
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

// More headers than the reader holds at once: it starts over and goes on.
TEST(BoundedWorkTest, MoreHeadersThanHeldAgreeWithTheReference) {
    const ChainShape shape{3, 65535, 14, false, 400};
    ASSERT_GT(headersIn(shape), static_cast<std::int64_t>(d88::kHeaderStepBudget));

    const Bytes image = imageOf(shape);
    EXPECT_EQ(differential::compareReaders(image.data(), image.size(), {}), "");
    EXPECT_EQ(differential::CutterCheck().compare(image.data(), image.size()), "");
    EXPECT_EQ(differential::InfoCheck().compare(image.data(), image.size(), {}), "");
    EXPECT_LE(readsOf(Tool::kCut, image), 2 * headersIn(shape));
}

}  // namespace
