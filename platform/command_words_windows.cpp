#include "platform/command_words.h"

namespace platform {

std::string commandWord(const std::string& name) {
    return cmdWord(name);
}

}  // namespace platform
