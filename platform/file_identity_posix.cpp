#include <sys/stat.h>

#include "platform/file_identity.h"

namespace platform {

namespace {

FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

}  // namespace

FileIdentity identityOf(const char* utf8Path) {
    struct stat info;
    if (utf8Path == nullptr || ::stat(utf8Path, &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

FileIdentity identityOf(std::FILE* file) {
    struct stat info;
    if (file == nullptr || ::fstat(fileno(file), &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

}  // namespace platform
