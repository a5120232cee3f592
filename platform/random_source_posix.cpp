/*
 * Fills the caller's buffer from getentropy chunk by chunk, stopping at the first failure.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/random_source.h"

namespace platform {

int fillRandom(std::uint8_t* out, std::size_t size) {
    // getentropy gives at most 256 bytes a call.
    constexpr std::size_t kMostAtOnce = 256;
    while (size > 0) {
        const std::size_t chunk = size < kMostAtOnce ? size : kMostAtOnce;
        if (::getentropy(out, chunk) != 0) {
            // Returning a zero errno would report success for an unfilled buffer, so EIO replaces
            // it.
            return errno != 0 ? errno : EIO;
        }
        out += chunk;
        size -= chunk;
    }
    return 0;
}

}  // namespace platform
