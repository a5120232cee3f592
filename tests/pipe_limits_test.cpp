// The tools hold the images they read from pipes in memory, since a pipe
// can be read once only: in no more than the bytes held and a little, and
// d88info and d88merge, however many pipes they are given, at most the most
// one pipe may hold, saying so of each pipe past that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace {

using testsupport::TempDir;

// Runs `tool` `first`... on eight pipes and checks what it says of them:
// the two pipes refused, then `after` lines of its own.
void eightPipes(const std::string& tool, const std::string& program, const std::string& first,
                int status, std::size_t after) {
#ifdef _WIN32
    (void)tool, (void)program, (void)first, (void)status, (void)after;
    GTEST_SKIP() << "process substitution is a POSIX shell's";
#else
    if (testsupport::runProcess("/bin/bash", {"-c", "true"}, ".").exitStatus != 0) {
        GTEST_SKIP() << "no bash for process substitution";
    }
    TempDir dir;
    // Eight pipes of 40 MB each: six fit in 256 MiB, the seventh does not,
    // and the eighth does not fit in what is left either.
    std::string command = "exec \"$0\" " + first;
    for (int i = 0; i < 8; ++i) {
        command += " <(head -c 40000000 /dev/zero)";
    }
    const testsupport::ProcessResult r = testsupport::runProcess(
        "/bin/bash", {"-c", command, testsupport::toolPath(tool)}, dir.path());
    EXPECT_EQ(r.exitStatus, status);
    const std::string refused =
        ": with the pipes before it, the images are larger than 256 MiB, the most that is held "
        "from pipes in all\n";
    std::vector<std::string> lines = testsupport::linesOf(r.err);
    ASSERT_EQ(lines.size(), 2u + after) << r.err;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].rfind(program + ": /dev/fd/", 0), 0u) << lines[i];
        EXPECT_NE((lines[i] + "\n").find(refused), std::string::npos) << lines[i];
    }
#endif
}

TEST(PipeLimits, EightPipesHoldNoMoreThanOnePipeMay) {
    eightPipes(D88INFO_EXE_NAME, "d88info", "", 1, 0);
}

// Pipes of zeros hold no disk, so nothing is written, with the words why.
TEST(PipeLimits, D88MergeHoldsNoMoreThanD88InfoDoes) {
    eightPipes(D88MERGE_EXE_NAME, "d88merge", "merged.d88", 1, 1);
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
