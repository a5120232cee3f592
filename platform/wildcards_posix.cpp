/*
 * Passes the argument through untouched, as a list of one.
 */
#include "platform/wildcards.h"

namespace platform {

std::vector<std::string> expandWildcards(const std::string& arg) {
    return {arg};
}

}  // namespace platform
