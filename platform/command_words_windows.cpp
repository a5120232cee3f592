/*
 * Makes cmd the shell that commandWord quotes for by default.
 */
#include "platform/command_words.h"

namespace platform {

CommandSystem commandSystem() {
    return CommandSystem::kWindows;
}

}  // namespace platform
