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
constexpr std::size_t kTemporaryRandomCharacters = kTemporaryRandomBytes * 8 / 5;
// Names a run tries for a temporary: far more than clashes of 80 random
// bits could ever take; only a source that gives the same bytes again and
// again runs out.
constexpr int kNameAttempts = 100;

using TemporaryName = char[32];

// The name that `bytes` give, and nothing else: neither the process nor the
// time says anything of it, so no other user can lay names out in advance.
void temporaryNameFrom(const std::uint8_t (&bytes)[kTemporaryRandomBytes], TemporaryName& name);

// A fresh name from the system's unpredictable source, which is asked for
// the bytes of many names at once; 0, or the errno code of its failure.
int nextTemporaryName(TemporaryName& name);

// Whether `name` (char or wchar_t) is one temporaryNameFrom gives, exactly.
template <typename Char>
bool isTemporaryName(const Char* name) {
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    std::size_t at = 0;
    for (std::size_t i = 0; i < prefix; ++i, ++at) {
        if (name[at] != static_cast<Char>(kTemporaryPrefix[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kTemporaryRandomCharacters; ++i, ++at) {
        const Char c = name[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < suffix; ++i, ++at) {
        if (name[at] != static_cast<Char>(kTemporarySuffix[i])) {
            return false;
        }
    }
    return name[at] == 0;
}

}  // namespace platform
