// d88info: what is in an image, and why d88cut passes a disk or a file over.
// Reads only; writes no files.
//
//   d88info [--sectors] IMAGE
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "platform/utf8_path.h"
#include "tools/info_report.h"

namespace {

const char kUsage[] = "Usage: d88info [--sectors] IMAGE\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    bool listSectors = false;
    std::string path;
    // Without an argument after the program's name there is nothing to report. The loop stops at
    // the first argument it cannot place: a second --sectors, a second path or an unknown option.
    bool bad = args.size() < 2;
    for (std::size_t i = 1; i < args.size() && !bad; ++i) {
        if (args[i] == "--sectors" && !listSectors) {
            listSectors = true;
        } else if (path.empty() && (args[i].empty() || args[i][0] != '-')) {
            path = args[i];
        } else {
            bad = true;
        }
    }
    // An empty argument passes as a path but leaves `path` empty; with no other path given, it
    // ends here with the usage text and status 1.
    if (bad || path.empty()) {
        std::cerr << kUsage;
        return 1;
    }
    d88::D88Image image;
    errno = 0;
    if (!image.open(path.c_str())) {
        std::cerr << "d88info: cannot open " << path;
        if (!image.readFailure().empty()) {
            std::cerr << ": " << image.readFailure();
        }
        std::cerr << '\n';
        return 1;
    }
    d88info::Report report(std::cout, listSectors);
    report.image(path, image);
    report.summary();
    return 0;
}
