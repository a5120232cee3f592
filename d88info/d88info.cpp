// d88info: what is in each image, why d88cut passes a disk or a file over,
// and what the images would yield joined into one, as text or as one JSON
// document, and a map of every disk's sectors as SVG. Reads the images only.
//
//   d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...  (an IMAGE of - is standard input)
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/low_memory.h"
#include "platform/utf8_path.h"
#include "d88info/info_report.h"

namespace {

int report(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    platform::ConsoleStream out(platform::Stream::kOut);
    platform::ConsoleStream err(platform::Stream::kErr);
    err.tie(&out);
    // The report is in the user's language where standard output shows it
    // as such: a terminal or a Windows console. Scripts and files get it in
    // English, as they always have.
    const int status = d88info::run(args, out, err, platform::languageShownOn(out));
    const platform::Language errLanguage = platform::languageShownOn(err);
    if (args.size() == 1 && platform::ownConsoleWindow()) {
        // Double-clicked, it has no image: the usage above says how to give
        // one on a command line, this how to give one here.
        err << d88info::dropHint(errLanguage);
    }
    // A report that could not be written in full is not a report.
    const int exitStatus = platform::finishConsole("d88info", out, err, status);
    // Started by a drop on it, the report would vanish with its window.
    platform::holdOwnConsoleWindow(err, errLanguage);
    return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (platform::setMemoryAside()) {
            return report(argc, argv);
        }
    } catch (const std::bad_alloc&) {
    }
    // What could not be held is the report itself: it stops here.
    std::fputs("d88info: not enough memory to go on; the report is not complete\n", stderr);
    return 1;
}
