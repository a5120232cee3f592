#include "platform/console.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

// Bytes gathered before a write when nobody reads along line by line.
constexpr std::size_t kBlockSize = 4096;

int descriptorOf(Stream which) {
    return which == Stream::kOut ? 1 : 2;
}

#ifdef _WIN32

HANDLE handleOf(Stream which) {
    return GetStdHandle(which == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool attachedToTerminal(Stream which) {
    DWORD mode = 0;
    const HANDLE handle = handleOf(which);
    // Only a console answers GetConsoleMode; files, pipes and NUL do not.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

ConsoleKind kindOf(Stream which) {
    return attachedToTerminal(which) ? ConsoleKind::kWideConsole : ConsoleKind::kBytes;
}

std::string utf8Of(const wchar_t* wide, int units) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, units, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::string windowsErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD units = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (units > 0 && text != nullptr) {
        out = utf8Of(text, static_cast<int>(units));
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

#else

bool attachedToTerminal(Stream which) {
    return isatty(descriptorOf(which)) == 1;
}

ConsoleKind kindOf(Stream which) {
    return attachedToTerminal(which) && localeNamesUtf8(systemEnvironment)
               ? ConsoleKind::kUtf8Terminal
               : ConsoleKind::kBytes;
}

#endif

}  // namespace

std::string withUtf8Texts(std::string_view text, const std::vector<ConsoleText>& texts) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const ConsoleText* found = nullptr;
        for (const ConsoleText& t : texts) {
            if (!t.legacy.empty() && text.compare(at, t.legacy.size(), t.legacy) == 0) {
                found = &t;
                break;
            }
        }
        if (found != nullptr) {
            out += found->utf8;
            at += found->legacy.size();
        } else {
            out += text[at];
            ++at;
        }
    }
    return out;
}

ConsoleBuffer::ConsoleBuffer(Stream which, std::vector<ConsoleText> texts)
    : which_(which),
      kind_(kindOf(which)),
      terminal_(attachedToTerminal(which)),
      texts_(std::move(texts)) {}

ConsoleBuffer::~ConsoleBuffer() {
    if (!pending_.empty()) {
        emit(pending_.size());
    }
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char c = traits_type::to_char_type(ch);
    return take(&c, 1) ? ch : traits_type::eof();
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) {
        return 0;
    }
    return take(s, static_cast<std::size_t>(n)) ? n : 0;
}

int ConsoleBuffer::sync() {
    if (failed_) {
        return -1;
    }
    return emit(pending_.size()) ? 0 : -1;
}

bool ConsoleBuffer::take(const char* s, std::size_t n) {
    if (failed_) {
        return false;
    }
    pending_.append(s, n);
    if (kind_ == ConsoleKind::kBytes) {
        return pending_.size() < kBlockSize || emit(pending_.size());
    }
    // A known text is replaced only where it lies whole within one line,
    // which is how the programs write it.
    const std::size_t lineEnd = pending_.rfind('\n');
    return lineEnd == std::string::npos || emit(lineEnd + 1);
}

bool ConsoleBuffer::emit(std::size_t n) {
    if (n == 0) {
        return !failed_;
    }
    bool ok = false;
    switch (kind_) {
        case ConsoleKind::kBytes:
            ok = writeBytes(pending_.data(), n);
            break;
        case ConsoleKind::kUtf8Terminal: {
            const std::string shown = withUtf8Texts(std::string_view(pending_.data(), n), texts_);
            ok = writeBytes(shown.data(), shown.size());
            break;
        }
        case ConsoleKind::kWideConsole:
            ok = writeConsole(withUtf8Texts(std::string_view(pending_.data(), n), texts_));
            break;
    }
    pending_.erase(0, n);
    if (!ok) {
        pending_.clear();
    }
    return ok;
}

bool ConsoleBuffer::writeBytes(const char* s, std::size_t n) {
    const int fd = descriptorOf(which_);
    while (n > 0) {
        errno = 0;
#ifdef _WIN32
        // The C runtime's text mode turns "\n" into "\r\n", as console lines
        // on Windows have always ended.
        const unsigned chunk = n > 0x10000 ? 0x10000u : static_cast<unsigned>(n);
        const int written = _write(fd, s, chunk);
#else
        const ssize_t written = ::write(fd, s, n);
#endif
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail(std::error_code(errno, std::generic_category()));
            return false;
        }
        s += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ConsoleBuffer::writeConsole(const std::string& utf8) {
#ifdef _WIN32
    if (utf8.empty()) {
        return true;
    }
    // Bytes that are not UTF-8 become U+FFFD rather than vanishing.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) {
        fail(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
    const HANDLE handle = handleOf(which_);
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
            fail(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
            return false;
        }
        at += written;
    }
    return true;
#else
    return writeBytes(utf8.data(), utf8.size());
#endif
}

void ConsoleBuffer::fail(std::error_code error) {
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
}

ConsoleStream::ConsoleStream(Stream which, const ConsoleText* texts, std::size_t count)
    // The buffer is a member, built after the base: it is attached below.
    : std::ostream(nullptr), buffer_(which, std::vector<ConsoleText>(texts, texts + count)) {
    rdbuf(&buffer_);
    if (which == Stream::kErr) {
        setf(std::ios_base::unitbuf);
    }
}

std::string ConsoleStream::errorText() const {
    const std::error_code e = error();
    if (e.value() == 0) {
        return "write failed";
    }
#ifdef _WIN32
    if (e.category() == std::system_category()) {
        return windowsErrorText(static_cast<DWORD>(e.value()));
    }
#endif
    return std::strerror(e.value());
}

const char* systemEnvironment(const char* name) {
    return std::getenv(name);
}

namespace {

// The first of `names` that the environment sets to something, or "".
std::string firstSet(const Environment& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = env(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

}  // namespace

bool localeNamesUtf8(const Environment& env) {
    // Read as written rather than through setlocale: a container often names
    // a UTF-8 locale it does not have installed, on a terminal that is UTF-8
    // all the same.
    const std::string locale = firstSet(env, {"LC_ALL", "LC_CTYPE", "LANG"});
    const std::size_t dot = locale.find('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string codeset;
    for (std::size_t i = dot + 1; i < locale.size() && locale[i] != '@'; ++i) {
        const char ch = locale[i];
        if (ch != '-' && ch != '_') {
            codeset += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        }
    }
    return codeset == "utf8";
}

Language languageOfLocale(const Environment& env) {
    const std::string locale = firstSet(env, {"LC_ALL", "LC_MESSAGES", "LANG"});
    return locale.rfind("ja", 0) == 0 ? Language::kJapanese : Language::kEnglish;
}

Language userLanguage() {
#ifdef _WIN32
    // The language Windows itself speaks to the user, whatever code page
    // the console has.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                      : Language::kEnglish;
#else
    return languageOfLocale(systemEnvironment);
#endif
}

Language languageShownOn(const ConsoleStream& stream) {
    return stream.kind() == ConsoleKind::kBytes ? Language::kEnglish : userLanguage();
}

bool ownConsoleWindow() {
#ifdef _WIN32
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
#else
    return false;
#endif
}

void holdOwnConsoleWindow(std::ostream& err, Language language) {
    if (!ownConsoleWindow()) {
        return;
    }
    err << (language == Language::kJapanese ? u8"\n何かキーを押すとこのウィンドウを閉じます。\n"
                                            : "\nPress any key to close this window.\n");
    err.flush();
#ifdef _WIN32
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
#endif
}

int finishConsole(const char* program, ConsoleStream& out, ConsoleStream& err, int status) {
    out.flush();
    if (out.failed()) {
        err << program << ": cannot write to standard output: " << out.errorText() << '\n';
    }
    err.flush();
    return out.failed() || err.failed() ? 1 : status;
}

}  // namespace platform
