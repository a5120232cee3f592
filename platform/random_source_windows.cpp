/*
 * Fills a buffer from the system's preferred random generator in bounded chunks, asking the fault
 * the tests may set once, before the first chunk.
 */
#include <windows.h>

#include "platform/random_source.h"
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cerrno>

#include "platform/replace_steps.h"

namespace platform {

int fillRandom(std::uint8_t* out, std::size_t size) {
    std::size_t ignored = 0;
    if (const int fault = replaceStepFault(ReplaceStep::kRandom, "", ignored)) {
        return fault;
    }
    // A ULONG counts each call's bytes.
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(size < kMostAtOnce ? size : kMostAtOnce);
        // A negative NTSTATUS means failure; chunks filled before it stay in the buffer.
        if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
            return EIO;
        }
        out += chunk;
        size -= chunk;
    }
    return 0;
}

}  // namespace platform
