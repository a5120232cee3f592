// The names of the temporaries replaceFile writes before they take a file's
// name, on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// kTemporaryPrefix, 16 characters of [0-9a-v] and kTemporarySuffix.
constexpr const char* kTemporaryPrefix = ".d88cut-";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryRandomBytes = 10;  // 80 bits, 5 to a character

using TemporaryName = char[32];

// The name that `bytes` give, and nothing else: neither the process nor the
// time says anything of it, so no other user can lay names out in advance.
void temporaryNameFrom(const std::uint8_t (&bytes)[kTemporaryRandomBytes], TemporaryName& name);

// A fresh name from the system's unpredictable source, which is asked for
// the bytes of many names at once; 0, or the errno code of its failure.
int nextTemporaryName(TemporaryName& name);

// Whether `name` (char or wchar_t) starts and ends as a temporary's does.
template <typename Char>
bool isTemporaryName(const Char* name) {
    std::size_t length = 0;
    while (name[length] != 0) {
        ++length;
    }
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    if (length < prefix + suffix) {
        return false;
    }
    for (std::size_t i = 0; i < prefix; ++i) {
        if (name[i] != static_cast<Char>(kTemporaryPrefix[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < suffix; ++i) {
        if (name[length - suffix + i] != static_cast<Char>(kTemporarySuffix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
