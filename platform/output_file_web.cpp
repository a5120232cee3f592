// In a web page there is no folder to write into: the page keeps the files
// in memory (cutter::FilesInMemory) and hands them to the browser, and
// nothing replaces a file here.
#include <cerrno>

#include "platform/output_file.h"

namespace platform {

WriteOutcome replaceFile(const char*, const std::uint8_t*, std::size_t, const FileIdentity&) {
    return writeOutcome(ENOTSUP);
}

void removeStaleTemporaries(const FileIdentity&, const char*) {}

}  // namespace platform
