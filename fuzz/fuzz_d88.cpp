// libFuzzer target: arbitrary bytes as an image. The reader must agree with
// the naive reference on every disk, track and sector the input names, and a
// whole cutter run must write exactly the files and bytes that the reference
// finds where the plans point. Any difference, crash or sanitizer report is
// a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/differential.h"
#include "testsupport/image_builder.h"

namespace {

const char kImage[] = "image.d88";
char scratch[] = "/tmp/d88cut-fuzz-XXXXXX";
int home = -1;

void enter(const char* where) {
    if (chdir(where) != 0) {
        std::perror(where);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The cutter writes into the current directory: it gets one of its own,
    // entered for each input only, since libFuzzer's corpus paths are
    // relative to where it started.
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || mkdtemp(scratch) == nullptr) {
        std::perror("scratch directory");
        std::abort();
    }
    if (fchdir(home) != 0) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter(scratch);
    const d88build::Bytes bytes(data, data + size);
    if (!d88build::writeFile(kImage, bytes)) {
        std::perror(kImage);
        std::abort();
    }
    std::string problem =
        differential::compareReaders(data, size, kImage, differential::probeFrom(data, size));
    if (problem.empty()) {
        static differential::CutterCheck cutter;
        problem = cutter.compare(data, size);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "finding: %s\n", problem.c_str());
        std::abort();
    }
    if (fchdir(home) != 0) {
        std::abort();
    }
    return 0;
}
