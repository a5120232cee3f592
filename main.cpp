#include <iostream>

#include "cutter/driver.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// Windows hands narrow programs their arguments in the ANSI code page, which
// cannot hold every file name; take them as UTF-16 and pass them on as UTF-8.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return args;
    }
    for (int i = 0; i < count; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], bytes, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    LocalFree(wide);
    return args;
}

}  // namespace

int main() {
    const std::vector<std::string> args = utf8Arguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    cutter::CutRun run(std::cout, std::cerr);
    return cutter::runCutter(run, static_cast<int>(args.size()), argv.data());
}

#else

int main(int argc, char** argv) {
    cutter::CutRun run(std::cout, std::cerr);
    return cutter::runCutter(run, argc, argv);
}

#endif
