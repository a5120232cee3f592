/*
 * Makes escapedForDisplay leave each backslash single on Windows.
 */
#include "platform/shown_text.h"

namespace platform {

bool backslashShownDoubled() {
    return false;
}

}  // namespace platform
