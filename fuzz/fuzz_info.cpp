// libFuzzer target: arbitrary bytes as an image for d88info. Its verdict on
// every file must be what d88cut leaves; its model must be worded by the
// text printer without a raw control character and by the JSON printer as
// a document that parses and says what the model says; and the image cut in
// two and joined again must give what the image gives. Any difference,
// crash or sanitizer report is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/info_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static differential::InfoCheck info;
    const std::string problem =
        info.compare(data, size, differential::InfoCheck::optionsFrom(data, size));
    if (!problem.empty()) {
        std::fprintf(stderr, "finding: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
