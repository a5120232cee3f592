// Both tools hold the images they read from pipes in memory, since a pipe
// can be read once only: in no more than the bytes held and a little, and
// d88info, however many pipes it is given, at most the most one pipe may
// hold, saying so of each pipe past that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace {

using testsupport::TempDir;

TEST(PipeLimits, EightPipesHoldNoMoreThanOnePipeMay) {
#ifdef _WIN32
    GTEST_SKIP() << "process substitution is a POSIX shell's";
#else
    if (testsupport::runProcess("/bin/bash", {"-c", "true"}, ".").exitStatus != 0) {
        GTEST_SKIP() << "no bash for process substitution";
    }
    TempDir dir;
    // Eight pipes of 40 MB each: six fit in 256 MiB, the seventh does not,
    // and the eighth does not fit in what is left either.
    std::string command = "exec \"$0\"";
    for (int i = 0; i < 8; ++i) {
        command += " <(head -c 40000000 /dev/zero)";
    }
    const testsupport::ProcessResult r = testsupport::runProcess(
        "/bin/bash", {"-c", command, testsupport::toolPath(D88INFO_EXE_NAME)}, dir.path());
    EXPECT_EQ(r.exitStatus, 1);
    const std::string refused =
        ": with the pipes before it, the images are larger than 256 MiB, the most that is held "
        "from pipes in all\n";
    std::vector<std::string> lines = testsupport::linesOf(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("d88info: /dev/fd/", 0), 0u) << line;
        EXPECT_NE((line + "\n").find(refused), std::string::npos) << line;
    }
#endif
}

// A pipe of exactly the most that is held from pipes, 256 MiB, read by a
// tool whose address space holds 300 MB: it is held, and the run goes as
// it goes without the bound. A buffer that doubled as it grew would need
// 384 MiB at once.
TEST(PipeLimits, TheMostAPipeMayHoldFitsIn300MB) {
#ifdef _WIN32
    GTEST_SKIP() << "the memory of a process is bounded on POSIX systems";
#else
    if (testsupport::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer cannot start in a bounded address space";
    }
    TempDir dir;
    // 300 MB in KiB, for ulimit -v.
    const std::string bounded = "(ulimit -v 292968 && exec \"$0\" /dev/stdin)";
    for (const char* tool : {D88CUT_EXE_NAME, D88INFO_EXE_NAME}) {
        SCOPED_TRACE(tool);
        const std::string exe = testsupport::toolPath(tool);
        const testsupport::ProcessResult free = testsupport::runProcess(
            "/bin/sh", {"-c", "head -c 268435456 /dev/zero | \"$0\" /dev/stdin", exe}, dir.path());
        const testsupport::ProcessResult held = testsupport::runProcess(
            "/bin/sh", {"-c", "head -c 268435456 /dev/zero | " + bounded, exe}, dir.path());
        EXPECT_EQ(held.exitStatus, free.exitStatus);
        EXPECT_EQ(held.out, free.out);
        EXPECT_EQ(held.err, free.err);
        EXPECT_EQ(free.err.find("memory"), std::string::npos) << free.err;
    }
#endif
}

}  // namespace
