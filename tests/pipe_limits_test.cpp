// d88info holds the images it reads from pipes in memory, since a pipe can
// be read once only: however many pipes it is given, it holds at most the
// most one pipe may hold, and says so of each pipe past that.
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

}  // namespace
