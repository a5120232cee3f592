// d88info: what is in each image, why d88cut passes a disk or a file over,
// and what the images would yield joined into one, as text or as one JSON
// document, and a map of every disk's sectors as SVG. Reads the images only.
//
//   d88info [--sectors] [--json] [--svg FILE] IMAGE...  (an IMAGE of - is standard input)
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/utf8_path.h"
#include "d88info/info_report.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    platform::ConsoleStream out(platform::Stream::kOut);
    platform::ConsoleStream err(platform::Stream::kErr);
    err.tie(&out);
    const int status = d88info::run(args, out, err);
    // A report that could not be written in full is not a report.
    const int exitStatus = platform::finishConsole("d88info", out, err, status);
    // Started by a drop on it, the report would vanish with its window.
    platform::holdOwnConsoleWindow(err, platform::userLanguage());
    return exitStatus;
}
