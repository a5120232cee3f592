#include "d88cut/stand_in.h"

#include <filesystem>

#include "cutter/plan_walk.h"
#include "d88/d88_image.h"
#include "platform/file_identity.h"

namespace d88cut {

namespace {

// Whether `name` may stand for the image of `disk`: not a name of the
// image read, and either free or holding that disk already.
bool mayStandFor(const std::string& name, const std::string& disk, const std::string& image) {
    const std::string imageName = std::filesystem::u8path(image).filename().u8string();
    const platform::FileIdentity self = platform::identityOf(image.c_str());
    const platform::FileIdentity there = platform::identityOf(name.c_str());
    if (name == imageName || there == self) {
        return false;
    }
    if (!there.known) {
        return true;
    }
    d88::D88Image other;
    cutter::WalkState state;
    return other.open(name.c_str()) && cutter::holdsDisk(other, state, disk);
}

}  // namespace

std::string standInFor(const cutter::RunResult& run) {
    const cutter::RunTally& tally = run.tally;
    if (tally.haveDiskAPart == tally.haveDiskCPart) {
        return "";
    }
    const std::string disk = tally.haveDiskAPart ? "Disk C" : "Disk A";
    const std::string stem = tally.haveDiskAPart ? "disk-c" : "disk-a";
    for (int n = 1;; ++n) {
        const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".d88";
        if (mayStandFor(name, disk, run.end.image)) {
            return name;
        }
    }
}

}  // namespace d88cut
