/*
 * Opens files and gathers the arguments on Windows, with widen turning paths into UTF-16 and
 * narrow turning arguments into UTF-8. A path that widen refuses gives a null FILE without
 * reaching _wfopen.
 */
#include <windows.h>

#include "platform/utf8_path.h"
// shellapi.h needs the definitions of windows.h first.
#include <shellapi.h>

#include "platform/windows_support.h"

namespace platform {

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
        // A failed conversion gives an empty string, so later arguments keep their index.
        args.push_back(narrow(wide[i], -1));
    }
    LocalFree(wide);
    return args;
}

}  // namespace platform
