#include "platform/command_words.h"

namespace platform {

std::string commandWord(const std::string& name) {
    return shellWord(name);
}

CommandSystem commandSystem() {
    return CommandSystem::kPosix;
}

}  // namespace platform
