/*
 * Connects the console buffer to POSIX descriptors 1 and 2 and to the locale in the environment. A
 * terminal becomes a UTF-8 terminal only if terminalTakesUtf8 agrees; everything else gets plain
 * bytes. Nothing here is a wide console, so console text is written through the same byte loop.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/console_device.h"

namespace platform {

namespace {

int descriptorOf(Stream which) {
    return which == Stream::kOut ? 1 : 2;
}

}  // namespace

bool attachedToTerminal(Stream which) {
    return isatty(descriptorOf(which)) == 1;
}

ConsoleKind kindOf(bool terminal) {
    return terminal && terminalTakesUtf8(systemEnvironment)
               ? ConsoleKind::kUtf8Terminal
               : ConsoleKind::kBytes;
}

bool writeStreamBytes(Stream which, const char* s, std::size_t n, std::error_code& error) {
    const int fd = descriptorOf(which);
    while (n > 0) {
        // Cleared so that a write returning 0 leaves error value 0 rather than a stale code;
        // errorText words that as "write failed".
        errno = 0;
        const ssize_t written = ::write(fd, s, n);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
        // A write may take only part of the bytes, so the loop carries on behind them.
        s += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeConsoleText(Stream which, const std::string& utf8, std::error_code& error) {
    return writeStreamBytes(which, utf8.data(), utf8.size(), error);
}

std::string errorTextOf(const std::error_code& error) {
    return std::strerror(error.value());
}

Language userLanguage() {
    return languageOfLocale(systemEnvironment);
}

bool ownConsoleWindow() {
    return false;
}

// No program here has a window of its own that closes when it ends.
void holdOwnConsoleWindow(std::ostream&, Language) {}

}  // namespace platform
