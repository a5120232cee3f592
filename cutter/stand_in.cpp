/*
 * Tries a stem's numbered names in turn and gives out the first that is free, keeping those passed
 * over with their reasons. Each choice goes into taken_, so names are kept apart only within one
 * chooser.
 */
#include "cutter/stand_in.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cutter/plan_walk.h"

namespace cutter {

ChosenName NameChooser::choose(const std::string& stem) {
    return chooseFor(stem, "");
}

ChosenName NameChooser::chooseFor(const std::string& stem, const std::string& disk) {
    ChosenName chosen;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem + ".d88" : stem + "-" + std::to_string(n) + ".d88";
        const std::optional<PassedOver::Why> why = whyTaken(name);
        // The reason must be kExists before the file is looked into: an image of the run, or a
        // name given out already, is passed over even if it holds the disk.
        const bool holds = why == PassedOver::Why::kExists && !disk.empty() && holdsDisk(name, disk);
        if (!why || holds) {
            chosen.name = name;
            taken_.push_back(name);
            return chosen;
        }
        chosen.passedOver.push_back(PassedOver{name, *why});
    }
}

std::optional<PassedOver::Why> NameChooser::whyTaken(const std::string& name) const {
    if (std::find(taken_.begin(), taken_.end(), name) != taken_.end()) {
        return PassedOver::Why::kNamedAlready;
    }
    const platform::FileIdentity identity = platform::identityOf(name.c_str());
    const bool input =
        std::find(inputs_.begin(), inputs_.end(), name) != inputs_.end() ||
        std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
    if (input) {
        return PassedOver::Why::kImageJoined;
    }
    // An error other than a missing file counts as existing, so a name that cannot be examined is
    // passed over.
    std::error_code error;
    // Anything of that name, a dangling symlink too: a redirection would
    // write through it.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(
                            std::filesystem::u8path(name), error)) ||
                        (error && error != std::errc::no_such_file_or_directory);
    if (exists) {
        return PassedOver::Why::kExists;
    }
    return std::nullopt;
}

}  // namespace cutter
