// Memory running out is a failure the programs say and exit 1 on, never a
// crash: at every bound of the address space from the least at which the
// loader can start a program up to the most the run needs, every mode of
// both tools either runs as it runs unbounded or says that memory ran out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cutter/disk_plans.h"
#include "d88/d88_image.h"
#include "d88info/image_analysis.h"
#include "d88info/json_words.h"
#include "testsupport/image_builder.h"
#include "testsupport/test_support.h"

namespace {

// Allocations made while `counting`, in this whole test program.
bool counting = false;
long allocations = 0;

}  // namespace

#if !D88CUT_ADDRESS_SANITIZER
void* operator new(std::size_t size) {
    allocations += counting ? 1 : 0;
    if (void* p = std::malloc(size > 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using testsupport::TempDir;

std::vector<d88build::Disk> sixtyFourDisks() {
    // Disk A to D sixteen times over: a JSON document and a map of some
    // size, so that memory runs out inside each of them at some bound.
    std::vector<d88build::Disk> disks;
    for (int copy = 0; copy < 16; ++copy) {
        for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
            disks.push_back(d88build::makeSetDisk(
                known.idByte,
                [](std::size_t at) { return static_cast<std::uint8_t>(at * 131 + (at >> 10) * 7); }));
        }
    }
    return disks;
}

// Destructors run while an allocation failure unwinds, and one that
// allocates then ends the program: the JSON document of an image, its
// sectors listed, is destroyed without one allocation.
TEST(LowMemory, AJsonDocumentIsDestroyedWithoutAllocating) {
    if (testsupport::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's allocations are not counted here";
    }
    const d88build::Bytes bytes = d88build::serialize(sixtyFourDisks());
    d88::D88Image reader;
    reader.open(d88::memorySource(bytes.data(), bytes.size()));
    d88info::ImageReport report;
    d88info::ImageAnalyser(true).analyse("images.d88", reader, false, report);
    std::optional<d88info::json::Json> document = d88info::json::imageOf(report, true);
    ASSERT_GT(document->dump().size(), 100000u);
    allocations = 0;
    counting = true;
    document.reset();
    counting = false;
    EXPECT_EQ(allocations, 0);
}

struct Mode {
    const char* name;
    const char* tool;
    std::vector<std::string> args;  // before the image
    bool terminal;                  // both streams at a terminal
};

#ifndef _WIN32
// The loader could not start the program: its own words, exit status 127.
// A statically linked program's C library says it in words of its own.
bool loaderRefused(const testsupport::ProcessResult& r) {
    return r.exitStatus == 127 && (r.err.find("error while loading shared libraries") !=
                                       std::string::npos ||
                                   r.err.find("cannot allocate TLS") != std::string::npos ||
                                   r.err.find("Cannot allocate TLS block") != std::string::npos);
}
#endif

TEST(LowMemory, EveryBoundFromTheLoadersLeastIsAMessageOrTheWholeRun) {
#ifdef _WIN32
    GTEST_SKIP() << "the address space of a process is bounded on POSIX systems";
#else
    if (testsupport::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer cannot start in a bounded address space";
    }
    TempDir dir;
    const std::string image = dir.write("images.d88", d88build::serialize(sixtyFourDisks()));
    const Mode modes[] = {
        {"d88cut", D88CUT_EXE_NAME, {}, false},
        {"d88cut at a terminal", D88CUT_EXE_NAME, {}, true},
        {"text", D88INFO_EXE_NAME, {}, false},
        {"text at a terminal", D88INFO_EXE_NAME, {}, true},
        {"--json", D88INFO_EXE_NAME, {"--json"}, false},
        {"--sectors", D88INFO_EXE_NAME, {"--sectors"}, false},
        {"--svg", D88INFO_EXE_NAME, {"--svg", "map.svg"}, false},
    };
    // No core file is left in the folder by a crash: the test says it.
    const std::string script = "ulimit -c 0; ulimit -v \"$1\" && shift && exec \"$@\"";
    constexpr int kStepKb = 8;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        std::vector<std::string> command = {testsupport::toolPath(mode.tool)};
        command.insert(command.end(), mode.args.begin(), mode.args.end());
        command.push_back(image);
        // Standard output and error, or what the terminal shows of both.
        const auto run = [&](const std::string& bound) {
            std::vector<std::string> args = {"-c", script, "sh", bound};
            args.insert(args.end(), command.begin(), command.end());
            if (!mode.terminal) {
                return testsupport::runProcess("/bin/sh", args, dir.path());
            }
            args.insert(args.begin(), "sh");
            const testsupport::ChildRun r = testsupport::runWith(
                "/bin/sh", args, dir.path(), testsupport::Sink::kTerminal,
                testsupport::Sink::kTerminal, nullptr);
            return testsupport::ProcessResult{r.status, "", r.terminal};
        };
        const testsupport::ProcessResult whole = run("unlimited");
        ASSERT_EQ(whole.exitStatus, 0) << whole.err;
        bool started = false;
        int wholeRuns = 0;
        // Up from a bound no loader starts in, to well past the first at
        // which the run is whole.
        for (int kb = 2048; wholeRuns < 64 && kb < 256 * 1024; kb += kStepKb) {
            SCOPED_TRACE("address space " + std::to_string(kb) + " KiB");
            const testsupport::ProcessResult r = run(std::to_string(kb));
            // A statically linked program has no loader to refuse: the C
            // library's own start-up dies by a signal, before the program
            // has said a word, where it cannot map what it needs.
            const bool diedStarting = r.exitStatus > 128 && r.out.empty() && r.err.empty();
            if (!started && (loaderRefused(r) || diedStarting)) {
                continue;
            }
            started = true;
            if (r.exitStatus == 0) {
                ++wholeRuns;
                EXPECT_EQ(r.out, whole.out);
                EXPECT_EQ(r.err, whole.err);
                continue;
            }
            wholeRuns = 0;
            ASSERT_EQ(r.exitStatus, 1) << r.err;
            EXPECT_NE(r.err.find("not enough memory to go on"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(started);
        EXPECT_EQ(wholeRuns, 64);
    }
#endif
}

}  // namespace
