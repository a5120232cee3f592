// d88merge: several dumps of the same disks merged into one D88 image, each
// sector from a read that passed its CRC, and a report of what is still bad.
//
//   d88merge OUT.d88 DUMP.d88 [DUMP.d88 ...]  (a DUMP of - is standard input)
//   d88merge -h | --help | --version
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "d88merge/merge_run.h"
#include "platform/console.h"
#include "platform/utf8_path.h"

namespace {

int merge(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    platform::ConsoleStream out(platform::Stream::kOut);
    platform::ConsoleStream err(platform::Stream::kErr);
    err.tie(&out);
    // The report is in the user's language where standard output shows it
    // as such; scripts and files get it in English.
    const bool ownWindow = platform::ownConsoleWindow();
    const int status = d88merge::run(args, out, err, platform::languageShownOn(out), ownWindow);
    const platform::Language errLanguage = platform::languageShownOn(err);
    const int exitStatus = platform::finishConsole("d88merge", out, err, status);
    // Started by a drop on it, the report would vanish with its window.
    platform::holdOwnConsoleWindow(err, errLanguage);
    return exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return merge(argc, argv);
    } catch (const std::bad_alloc&) {
        // OUT is replaced whole or not at all: it is as it was, or complete.
        std::fputs("d88merge: not enough memory to go on; the merged image is not written\n",
                   stderr);
        return 1;
    }
}
