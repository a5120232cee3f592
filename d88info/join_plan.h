// The commands that join images into one: names for the files they write
// that overwrite nothing, and whether they can be printed at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "d88info/report_model.h"

namespace d88info {

// Names for the files the commands write: none of the images, by name or
// by identity (so ./x, an absolute path, a symlink or a hard link to an
// image all count), none that exists in the current directory, and none
// chosen before, so that no printed command overwrites anything.
class NameChooser {
  public:
    NameChooser(std::vector<std::string> inputs, std::vector<platform::FileIdentity> identities)
        : inputs_(std::move(inputs)), identities_(std::move(identities)) {}

    // The first free name of `stem` + ".d88", `stem` + "-2.d88", …
    ChosenName choose(const std::string& stem);
    // The same for the image of a disk the user has not given: a name that
    // exists may stand for it when it holds `disk`.
    ChosenName chooseFor(const std::string& stem, const std::string& disk);

  private:
    // Why the commands may not write `name`; nothing when they may.
    std::optional<PassedOver::Why> whyTaken(const std::string& name) const;

    std::vector<std::string> inputs_;
    std::vector<platform::FileIdentity> identities_;
    std::vector<std::string> taken_;
};

// An image as the commands name it. A pipe gives its bytes once: the
// commands name a file that the user saves them to first.
JoinInput inputForCommands(const std::string& path, bool fromPipe, NameChooser& names,
                           const std::string& stem);

// The commands that join `images`, in order, into a file of their own. An
// image of a disk not given is named by its path, a ".d88" name, as the
// stem of the names it may have.
JoinPlan planJoin(std::vector<JoinInput> images, NameChooser& names);

}  // namespace d88info
