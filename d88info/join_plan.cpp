#include "d88info/join_plan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/command_words.h"
#include "platform/shown_text.h"

namespace d88info {

ChosenName NameChooser::choose(const std::string& stem) {
    ChosenName chosen;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? stem + ".d88" : stem + "-" + std::to_string(n) + ".d88";
        const std::optional<PassedOver::Why> why = whyTaken(name);
        if (!why) {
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

JoinInput inputForCommands(const std::string& path, bool fromPipe, NameChooser& names,
                           const std::string& stem) {
    JoinInput input;
    input.path = path;
    if (fromPipe) {
        ChosenName standIn = names.choose(stem);
        input.path = standIn.name;
        input.standIn = JoinInput::StandIn::kSavedPipe;
        input.piped = path;
        input.passedOver = std::move(standIn.passedOver);
    }
    return input;
}

JoinPlan planJoin(std::vector<JoinInput> images, NameChooser& names) {
    JoinPlan plan;
    plan.images = std::move(images);
    plan.target = names.choose("set");
    for (const JoinInput& image : plan.images) {
        // What shows on the screen must be what runs.
        if (!platform::showsAsIs(image.path)) {
            plan.unshowable.push_back(image.path);
        }
        const char* trouble = platform::cmdTrouble(image.path);
        if (trouble != nullptr && plan.cmdRefusedPath.empty()) {
            plan.cmdRefusedPath = image.path;
            plan.cmdTrouble = trouble;
        }
    }
    return plan;
}

}  // namespace d88info
