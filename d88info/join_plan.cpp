#include "d88info/join_plan.h"

#include <algorithm>

#include "platform/command_words.h"
#include "platform/shown_text.h"

namespace d88info {

namespace {

// What a name may not hold in the Windows command, beyond what cmd itself
// refuses (platform::cmdTrouble), and why. The command runs in cmd and in
// PowerShell alike: PowerShell reads it first, expanding $ and taking ` as
// its escape inside double quotes, and typographic double quotes for
// double quotes; then it hands each name on to cmd without its quotes
// unless it holds a space, so that cmd may see the name bare, where its
// operators and separators act, and copy joins files at a +.
struct WindowsTrouble {
    const char* characters;
    const char* why;
};
const WindowsTrouble kWindowsTroubles[] = {
    {"$", "which PowerShell expands in double quotes"},
    {"`", "which PowerShell takes for its escape in double quotes"},
    {"\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x9E", "which PowerShell takes for a double quote"},
    {"&|<>^", "which cmd takes for an operator where PowerShell passes the name on unquoted"},
    {",;=", "which cmd takes for a separator where PowerShell passes the name on unquoted"},
    {"+", "which copy takes for joining files where PowerShell passes the name on unquoted"},
};

// The first character of `name` the Windows command cannot carry, and why.
std::optional<std::pair<std::string, std::string>> windowsTrouble(const std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
        std::uint32_t cp = 0;
        const std::size_t length = platform::utf8CharacterAt(name, at, cp);
        const std::string character = name.substr(at, length);
        if (const char* trouble = platform::cmdTrouble(character)) {
            return std::make_pair(character, std::string(trouble));
        }
        for (const WindowsTrouble& t : kWindowsTroubles) {
            if (std::string(t.characters).find(character) != std::string::npos) {
                return std::make_pair(character, "holds " + character + ", " + t.why);
            }
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

JoinInput inputForCommands(const std::string& path, bool fromPipe, NameChooser& names,
                           const std::string& stem) {
    JoinInput input;
    input.path = platform::commandPath(path);
    if (fromPipe) {
        ChosenName standIn = names.choose(stem);
        input.path = standIn.name;
        input.standIn = JoinInput::StandIn::kSavedPipe;
        input.piped = path;
        input.passedOver = std::move(standIn.passedOver);
    }
    return input;
}

namespace {

JoinPlan plan(std::vector<JoinInput> images, NameChooser& names, const char* targetStem) {
    JoinPlan plan;
    plan.images = std::move(images);
    for (JoinInput& image : plan.images) {
        if (image.standIn == JoinInput::StandIn::kNotGiven) {
            const std::string stem = image.path.substr(0, image.path.rfind(".d88"));
            ChosenName standIn = names.chooseFor(stem, image.disk);
            image.path = standIn.name;
            image.passedOver = std::move(standIn.passedOver);
        }
    }
    plan.target = names.choose(targetStem);
    plan.cutCommand = platform::programCommand("d88cut");
    for (const JoinInput& image : plan.images) {
        // What shows on the screen must be what runs.
        if (!platform::showsAsIs(image.path)) {
            plan.unshowable.push_back(image.path);
        }
        const auto trouble = windowsTrouble(image.path);
        if (trouble && plan.cmdRefusedPath.empty()) {
            plan.cmdRefusedPath = image.path;
            plan.cmdRefusedCharacter = trouble->first;
            plan.cmdTrouble = trouble->second;
        }
    }
    return plan;
}

}  // namespace

JoinPlan planJoin(std::vector<JoinInput> images, NameChooser& names) {
    return plan(std::move(images), names, "set");
}

JoinPlan planMerge(std::vector<JoinInput> images, NameChooser& names) {
    JoinPlan merge = plan(std::move(images), names, "merged");
    merge.mergeCommand = platform::programCommand("d88merge");
    return merge;
}

}  // namespace d88info
