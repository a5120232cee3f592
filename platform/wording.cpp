/*
 * Fills numbered slots in a single pass over the form, so a %1 inside an inserted value is copied
 * as text and not filled again.
 */
#include "platform/wording.h"

namespace platform {

std::string filled(std::string_view form, const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool slot = form[i] == '%' && i + 1 < form.size() && form[i + 1] >= '1' &&
                          form[i + 1] <= '9' &&
                          static_cast<std::size_t>(form[i + 1] - '1') < values.size();
        if (slot) {
            out += values[static_cast<std::size_t>(form[i + 1] - '1')];
            // Steps over the slot's digit too.
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

}  // namespace platform
