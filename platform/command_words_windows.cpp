/*
 * Gives the Windows answers programCommand builds on: cmd as the shell, the .exe suffix, the
 * running program's own path, and a search through PATH. Paths come from the system as UTF-16 and
 * leave here as UTF-8.
 */
#include "platform/command_words.h"

#include <windows.h>

#include <string>

#include "platform/windows_support.h"

namespace platform {

const char kProgramSuffix[] = ".exe";

CommandSystem commandSystem() {
    return CommandSystem::kWindows;
}

std::string runningProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    // A path too long for the buffer is cut and the buffer's size returned, so that length counts
    // as unknown.
    if (length == 0 || length >= path.size()) {
        return "";
    }
    return narrow(path.data(), static_cast<int>(length));
}

std::string foundOnPath(const std::string& file) {
    std::wstring folders(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(L"PATH", &folders[0], static_cast<DWORD>(folders.size()));
    // An unset PATH gives 0 and one too long gives the size it needs; both leave an empty list,
    // and nothing is found.
    folders.resize(length < folders.size() ? length : 0);
    for (std::size_t at = 0; at < folders.size();) {
        std::size_t end = folders.find(L';', at);
        end = end == std::wstring::npos ? folders.size() : end;
        // Empty entries are skipped here, not read as the current folder.
        if (end > at) {
            std::wstring folder = folders.substr(at, end - at);
            // Quotes around an entry are not part of the folder's name; the size test keeps a lone
            // quote from being cut as a pair.
            if (folder.size() > 1 && folder.front() == L'"' && folder.back() == L'"') {
                folder = folder.substr(1, folder.size() - 2);
            }
            const std::string candidate =
                narrow(folder.data(), static_cast<int>(folder.size())) + '\\' + file;
            std::wstring wide;
            const DWORD attributes =
                widen(candidate.c_str(), wide) ? GetFileAttributesW(wide.c_str())
                                               : INVALID_FILE_ATTRIBUTES;
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return candidate;
            }
        }
        at = end + 1;
    }
    return "";
}

}  // namespace platform
