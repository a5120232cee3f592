/*
 * Gives the POSIX answers programCommand builds on: sh as the shell, no file suffix, the running
 * program read from /proc, and a search through PATH.
 */
#include "platform/command_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

const char kProgramSuffix[] = "";

CommandSystem commandSystem() {
    return CommandSystem::kPosix;
}

std::string runningProgram() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    // readlink cuts a long path without saying so, so a result that fills the buffer counts as
    // unknown.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return "";
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string foundOnPath(const std::string& file) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    // The <= lets a last empty entry have its turn: in "/bin:" the second round starts at 5, the
    // size. An unset PATH likewise gives one round, in the current folder.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        end = end == std::string::npos ? folders.size() : end;
        // An empty entry is the current folder, as the shell takes it.
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        const std::string candidate = folder + '/' + file;
        struct stat info {};
        // Folders can pass the X_OK check too, hence the test for a regular file.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    return "";
}

}  // namespace platform
