/*
 * Makes escapedForDisplay write each backslash as two on POSIX.
 */
#include "platform/shown_text.h"

namespace platform {

bool backslashShownDoubled() {
    return true;
}

}  // namespace platform
