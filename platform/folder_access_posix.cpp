#include <fcntl.h>
#include <unistd.h>

#include "platform/folder_access.h"

namespace platform {

bool mayCreateIn(const char* folder) {
    // As the effective user, as open(2) will decide; a file is created by
    // writing the directory and searching it.
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace platform
