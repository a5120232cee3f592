/*
 * Makes sh the shell that commandWord quotes for by default.
 */
#include "platform/command_words.h"

namespace platform {

CommandSystem commandSystem() {
    return CommandSystem::kPosix;
}

}  // namespace platform
