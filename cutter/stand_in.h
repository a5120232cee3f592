// Names for files that commands write or that stand for an image the user
// has not named: never one of the images, by name or by identity (so ./x,
// an absolute path, a symlink or a hard link to an image all count), never
// one that exists, and never one chosen before, so that nothing is
// overwritten. Both tools choose them here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cutter/disk_plans.h"
#include "platform/file_identity.h"

namespace cutter {

// A name passed over, and why.
struct PassedOver {
    enum class Why { kNamedAlready, kImageJoined, kExists };
    std::string name;
    Why why = Why::kExists;
};

// A name chosen, and the names passed over for it.
struct ChosenName {
    std::string name;
    std::vector<PassedOver> passedOver;
};

class NameChooser {
  public:
    NameChooser(std::vector<std::string> inputs, std::vector<platform::FileIdentity> identities)
        : inputs_(std::move(inputs)), identities_(std::move(identities)) {}

    // The first free name of `stem` + ".d88", `stem` + "-2.d88", …
    ChosenName choose(const std::string& stem);
    // The same for the image of a disk the user has not given: a name that
    // exists may stand for it when it holds `disk` ("Disk C").
    ChosenName chooseFor(const std::string& stem, const std::string& disk);
    // The name an image of `disk` is given: its stem from the tables.
    ChosenName chooseFor(const KnownDisk& disk) { return chooseFor(disk.standInStem, disk.label); }

  private:
    // Why `name` may not be chosen; nothing when it may.
    std::optional<PassedOver::Why> whyTaken(const std::string& name) const;

    std::vector<std::string> inputs_;
    std::vector<platform::FileIdentity> identities_;
    std::vector<std::string> taken_;
};

}  // namespace cutter
