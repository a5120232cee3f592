/*
 * Holds the help text and the version line, and decides which arguments ask for them. The caller
 * tests an argument with asksForHelp first, because helpFor does not reject anything: whatever is
 * not "--version" gets the help.
 */
#include "d88cut/help.h"

#include "d88cut_version.h"

namespace d88cut {

namespace {

const char kHelp[] =
    "Usage: d88cut IMAGE\n"
    "       d88cut --help | --version\n"
    "\n"
    "Cuts the files of the set (DRIVER, MA100 ... MB402, and MA302, joined from\n"
    "Disk C and Disk A) out of each disk of the D88 image IMAGE that is Disk A, B,\n"
    "C or D, and writes them into the current directory, replacing files of those\n"
    "names. An image may hold several disks one after another. To cut an image of\n"
    "Disk A and one of Disk C together, join them first: d88info prints the\n"
    "commands.\n"
    "\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when every disk was read and every file could be written; 1\n"
    "on a usage error, an image that cannot be opened or read in full, or a file\n"
    "that cannot be written.\n"
    "\n"
    "d88info IMAGE tells what an image yields and why files are missing. The manual\n"
    "is d88cut(1) (man d88cut); on Windows, README.txt beside d88cut.exe.\n";

}  // namespace

bool asksForHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "--version";
}

std::string helpFor(const std::string& arg) {
    // D88CUT_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time. "-h" and "--help" both take the second branch.
    return arg == "--version" ? "d88cut " D88CUT_VERSION "\n" : kHelp;
}

}  // namespace d88cut
