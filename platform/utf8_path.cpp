/*
 * Opens files by UTF-8 path and collects the program's arguments as UTF-8, with one half compiled
 * for Windows and the other for all other systems. On Windows both open functions go through
 * openWide, which converts the path before _wfopen sees it; elsewhere the bytes reach fopen
 * unchanged. In both halves a null path gives a null FILE.
 */
#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the definitions of windows.h first.
#include <shellapi.h>
#else
#include <sys/stat.h>
#endif

namespace platform {

#ifdef _WIN32

bool widen(const char* utf8, std::wstring& wide) {
    if (utf8 == nullptr) {
        return false;
    }
    // The length of -1 counts the terminator, so even an empty string gives 1 and 0 can only mean
    // failure. The terminator stays inside wide's size: "ab" gives a size of 3.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(units), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], units) == units;
}

namespace {

std::FILE* openWide(const char* path, const wchar_t* mode) {
    std::wstring wide;
    return widen(path, wide) ? _wfopen(wide.c_str(), mode) : nullptr;
}

}  // namespace

std::FILE* openForReading(const char* path) {
    return openWide(path, L"rb");
}
std::FILE* openForWriting(const char* path) {
    return openWide(path, L"wb");
}

std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return args;
    }
    for (int i = 0; i < count; ++i) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // A failed conversion still gets one byte, so the resize below leaves an empty argument
        // instead of wrapping below zero, and later arguments keep their index.
        std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], bytes, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

#else

std::FILE* openForReading(const char* path) {
    std::FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
    // fopen accepts a directory here, and every read of it then fails; on
    // Windows it is refused at once. Refuse it alike on both.
    struct stat info;
    // If fstat itself fails, the open file is still returned.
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

#endif

}  // namespace platform
