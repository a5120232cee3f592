/*
 * Asks the system for a file's status, by name or by open stream, and builds the identity from it;
 * null or a failed call gives an unknown one.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"
#include "platform/posix_support.h"

namespace platform {

FileIdentity identityOf(const char* utf8Path) {
    struct stat info;
    if (utf8Path == nullptr || ::stat(utf8Path, &info) != 0) {
        return FileIdentity{};
    }
    return identityOf(info);
}

FileIdentity identityOf(std::FILE* file) {
    struct stat info;
    if (file == nullptr || ::fstat(fileno(file), &info) != 0) {
        return FileIdentity{};
    }
    return identityOf(info);
}

}  // namespace platform
