#include "platform/temporary_names.h"

#include <cstdio>

#include "platform/random_source.h"

namespace platform {

namespace {

// The bytes of this many names come from one call to the random source.
constexpr std::size_t kNamesPerFill = 24;

}  // namespace

void temporaryNameFrom(const std::uint8_t (&bytes)[kTemporaryRandomBytes], TemporaryName& name) {
    // Letters of one case only: a case-insensitive file system tells every
    // name apart too.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    char random[kTemporaryRandomCharacters + 1];
    for (std::size_t i = 0; i < kTemporaryRandomCharacters; ++i) {
        const std::size_t bit = i * 5;
        const std::size_t at = bit / 8;
        const unsigned pair =
            (unsigned{bytes[at]} << 8) | (at + 1 < kTemporaryRandomBytes ? bytes[at + 1] : 0u);
        random[i] = digits[(pair >> (11 - bit % 8)) & 31u];
    }
    random[kTemporaryRandomCharacters] = '\0';
    std::snprintf(name, sizeof name, "%s%s%s", kTemporaryPrefix, random, kTemporarySuffix);
}

int nextTemporaryName(TemporaryName& name) {
    static std::uint8_t pool[kNamesPerFill * kTemporaryRandomBytes];
    static std::size_t used = sizeof pool;
    if (used == sizeof pool) {
        const int error = fillRandom(pool, sizeof pool);
        if (error != 0) {
            return error;
        }
        used = 0;
    }
    std::uint8_t bytes[kTemporaryRandomBytes];
    for (std::uint8_t& byte : bytes) {
        byte = pool[used];
        // Never handed out twice.
        pool[used++] = 0;
    }
    temporaryNameFrom(bytes, name);
    return 0;
}

}  // namespace platform
