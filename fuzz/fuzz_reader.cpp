// libFuzzer target: arbitrary bytes as an image. The reader must agree with
// the naive reference on every disk, track and sector the input names, and
// a whole cutter run over the real reader must print and write exactly what
// the same run over the reference does. Any difference, crash or sanitizer
// report is a finding. Everything stays in memory, with buffers kept across
// inputs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static differential::CutterCheck cutter;
    std::string problem =
        differential::compareReaders(data, size, differential::probeFrom(data, size));
    if (problem.empty()) {
        problem = cutter.compare(data, size);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "finding: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
