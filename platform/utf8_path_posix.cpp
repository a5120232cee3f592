#include <sys/stat.h>

#include "platform/utf8_path.h"

namespace platform {

std::FILE* openForReading(const char* path) {
    std::FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
    // fopen accepts a directory here, and every read of it then fails; on
    // Windows it is refused at once. Refuse it alike on both.
    struct stat info;
    if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE* openForWriting(const char* path) {
    return path == nullptr ? nullptr : std::fopen(path, "wb");
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

}  // namespace platform
