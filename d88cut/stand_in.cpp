#include "d88cut/stand_in.h"

#include <filesystem>

#include "cutter/plan_walk.h"
#include "platform/file_identity.h"

namespace d88cut {

std::string standInFor(const cutter::RunResult& run) {
    const cutter::RunTally& tally = run.tally;
    if (tally.haveDiskAPart == tally.haveDiskCPart) {
        return "";
    }
    const std::string disk = tally.haveDiskAPart ? "Disk C" : "Disk A";
    const std::string stem = tally.haveDiskAPart ? "disk-c" : "disk-a";
    const std::string& image = run.end.image;
    const std::string imageName = std::filesystem::u8path(image).filename().u8string();
    const platform::FileIdentity self = platform::identityOf(image.c_str());
    // A name may stand for the image of `disk` when it is not a name of the
    // image read, and is either free or holds that disk already.
    for (int n = 1;; ++n) {
        const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".d88";
        const platform::FileIdentity there = platform::identityOf(name.c_str());
        if (name != imageName && there != self &&
            (!there.known || cutter::holdsDisk(name, disk))) {
            return name;
        }
    }
}

}  // namespace d88cut
