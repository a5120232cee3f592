#include "platform/command_words.h"

namespace platform {

std::string commandWord(const std::string& name) {
    return cmdWord(name);
}

CommandSystem commandSystem() {
    return CommandSystem::kWindows;
}

}  // namespace platform
