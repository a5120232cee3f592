#include "platform/low_memory.h"

#include <cstdlib>
#include <new>

namespace platform {

namespace {

// Enough for the exception, the few small allocations of destructors on
// the way out, and the buffers of a message.
constexpr std::size_t kAside = 1024 * 1024;

void* aside = nullptr;

// With nothing left to give, the allocation fails as it would have.
void giveBack() {
    std::free(aside);
    aside = nullptr;
    throw std::bad_alloc();
}

}  // namespace

bool setMemoryAside() {
    if (aside == nullptr) {
        aside = std::malloc(kAside);
        if (aside == nullptr) {
            return false;
        }
    }
    std::set_new_handler(giveBack);
    return true;
}

}  // namespace platform
