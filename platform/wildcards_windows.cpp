/*
 * Splits the argument into folder and last name, has Windows list what matches that name, and puts
 * the folder back before each file found.
 */
#include <windows.h>

#include <algorithm>

#include "platform/wildcards.h"
#include "platform/windows_support.h"

namespace platform {

std::vector<std::string> expandWildcards(const std::string& arg) {
    // The colon counts too: `b:*.d88` gives the folder `b:` and the name `*.d88`.
    const std::size_t last = arg.find_last_of("\\/:");
    const std::string folder = last == std::string::npos ? std::string() : arg.substr(0, last + 1);
    const std::string name = arg.substr(folder.size());
    std::wstring pattern;
    if (name.find_first_of("*?") == std::string::npos || !widen(arg.c_str(), pattern)) {
        return {arg};
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return {arg};
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(narrow(found.cFileName, -1));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (names.empty()) {
        return {arg};
    }
    std::sort(names.begin(), names.end());
    for (std::string& n : names) {
        // The search gives bare names, which without their folder would be looked for in the
        // current one.
        n = folder + n;
    }
    return names;
}

}  // namespace platform
