#include <io.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/console_device.h"
#include "platform/windows_support.h"

namespace platform {

namespace {

HANDLE handleOf(Stream which) {
    return GetStdHandle(which == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::string windowsErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD units = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (units > 0 && text != nullptr) {
        out = narrow(text, static_cast<int>(units));
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    // System messages end with a full stop and CR LF; the caller ends the line.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
        out.pop_back();
    }
    return out.empty() ? "error " + std::to_string(code) : out;
}

std::error_code lastSystemError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

bool attachedToTerminal(Stream which) {
    DWORD mode = 0;
    const HANDLE handle = handleOf(which);
    // Only a console answers GetConsoleMode; files, pipes and NUL do not.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

ConsoleKind kindOf(bool terminal) {
    return terminal ? ConsoleKind::kWideConsole : ConsoleKind::kBytes;
}

bool writeStreamBytes(Stream which, const char* s, std::size_t n, std::error_code& error) {
    const int fd = which == Stream::kOut ? 1 : 2;
    while (n > 0) {
        errno = 0;
        // The C runtime's text mode turns "\n" into "\r\n", as console lines
        // on Windows have always ended.
        const unsigned chunk = n > 0x10000 ? 0x10000u : static_cast<unsigned>(n);
        const int written = _write(fd, s, chunk);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = std::error_code(errno, std::generic_category());
            return false;
        }
        s += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeConsoleText(Stream which, const std::string& utf8, std::error_code& error) {
    if (utf8.empty()) {
        return true;
    }
    // Bytes that are not UTF-8 become U+FFFD rather than vanishing.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) {
        error = lastSystemError();
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
    const HANDLE handle = handleOf(which);
    std::size_t at = 0;
    while (at < wide.size()) {
        // Older consoles refuse very large writes; a surrogate pair is never
        // split between two of them.
        std::size_t chunk = wide.size() - at > 8192 ? 8192 : wide.size() - at;
        if (chunk > 1 && at + chunk < wide.size() && wide[at + chunk - 1] >= 0xD800 &&
            wide[at + chunk - 1] < 0xDC00) {
            --chunk;
        }
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(chunk), &written,
                           nullptr) ||
            written == 0) {
            error = lastSystemError();
            return false;
        }
        at += written;
    }
    return true;
}

std::string errorTextOf(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return windowsErrorText(static_cast<DWORD>(error.value()));
    }
    return std::strerror(error.value());
}

Language userLanguage() {
    // The language Windows itself speaks to the user, whatever code page
    // the console has.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                      : Language::kEnglish;
}

bool ownConsoleWindow() {
    // A console started for this process alone (Explorer, a drop or a
    // double-click) lists one process; cmd, PowerShell or a batch file add
    // themselves. A redirected stream means a program reads along.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return false;
    }
    DWORD mode = 0;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
            return false;
        }
    }
    return true;
}

void holdOwnConsoleWindow(std::ostream& err, Language language) {
    if (!ownConsoleWindow()) {
        return;
    }
    err << (language == Language::kJapanese ? u8"\n何かキーを押すとこのウィンドウを閉じます。\n"
                                            : "\nPress any key to close this window.\n");
    err.flush();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed while the program ran are not the answer.
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) {
            return;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return;
        }
    }
}

}  // namespace platform
