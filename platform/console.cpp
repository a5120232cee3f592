/*
 * Carries program output to the standard streams and reads from the environment which character
 * set and language a person gets. Text written to a ConsoleStream reaches ConsoleBuffer through
 * overflow or xsputn, gathers in pending_ by way of take, and leaves through emit, which picks the
 * form for the stream's kind. The first failed write sets failed_, and from then on take refuses
 * everything. finishConsole belongs at the end of a run, since it flushes both streams and turns a
 * lost write into the exit status.
 */
#include "platform/console.h"

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <utility>

#include "platform/console_device.h"

namespace platform {

namespace {

// Bytes gathered before a write when nobody reads along line by line.
constexpr std::size_t kBlockSize = 4096;

}  // namespace

std::string withUtf8Texts(std::string_view text, const std::vector<ConsoleText>& texts) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const ConsoleText* found = nullptr;
        for (const ConsoleText& t : texts) {
            // An empty legacy text would match everywhere without moving `at`, and the loop would
            // never end.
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
      terminal_(attachedToTerminal(which)),
      kind_(kindOf(terminal_)),
      texts_(std::move(texts)) {}

// A failure here can no longer be reported, so a program that cares flushes before, as
// finishConsole does.
ConsoleBuffer::~ConsoleBuffer() {
    if (pending_.empty()) {
        return;
    }
    // This runs while an allocation failure unwinds too: what cannot be
    // made into the console's text then goes out as the bytes it is.
    try {
        emit(pending_.size());
    } catch (const std::bad_alloc&) {
        // emit drops pending bytes only after writing them, so when making the text throws they
        // are all still here.
        writeBytes(pending_.data(), pending_.size());
    }
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        // Being handed eof means there is no character to store; the answer must differ from eof,
        // which would signal failure.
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

// Writes an unfinished line as well. Standard error is flushed after each output operation, so
// there a legacy text is replaced only if one operation writes it whole.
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
        // 4095 bytes still wait; with the 4096th the whole buffer goes out.
        return pending_.size() < kBlockSize || emit(pending_.size());
    }
    // A known text is replaced only where it lies whole within one line,
    // which is how the programs write it.
    const std::size_t lineEnd = pending_.rfind('\n');
    // Whatever follows the last newline waits: of "a\nb", "a\n" is written and "b" stays.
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
    // Counts the bytes taken from pending_, not those written, since the UTF-8 form may differ in
    // length.
    pending_.erase(0, n);
    // Clearing the rest leaves the destructor nothing to try again on a broken stream.
    if (!ok) {
        pending_.clear();
    }
    return ok;
}

bool ConsoleBuffer::writeBytes(const char* s, std::size_t n) {
    std::error_code error;
    if (!writeStreamBytes(which_, s, n, error)) {
        fail(error);
        return false;
    }
    return true;
}

bool ConsoleBuffer::writeConsole(const std::string& utf8) {
    std::error_code error;
    if (!writeConsoleText(which_, utf8, error)) {
        fail(error);
        return false;
    }
    return true;
}

void ConsoleBuffer::fail(std::error_code error) {
    // Only the first error is kept, as that is the one errorText should explain.
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
}

ConsoleStream::ConsoleStream(Stream which, const ConsoleText* texts, std::size_t count)
    // The buffer is a member, built after the base: it is attached below.
    : std::ostream(nullptr), buffer_(which, std::vector<ConsoleText>(texts, texts + count)) {
    // The base started without a buffer and so in a bad state; rdbuf also clears that state, and
    // without it no output would get through.
    rdbuf(&buffer_);
    if (which == Stream::kErr) {
        setf(std::ios_base::unitbuf);
    }
}

std::string ConsoleStream::errorText() const {
    const std::error_code e = error();
    // A write can fail with no error code set, and the system's text for code 0 would read like
    // success.
    return e.value() == 0 ? "write failed" : errorTextOf(e);
}

const char* systemEnvironment(const char* name) {
    return std::getenv(name);
}

namespace {

// The first of `names` that the environment sets to something, or "".
std::string firstSet(const Environment& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = env(name);
        // A variable set to nothing counts as unset: with LC_ALL empty, the next name decides.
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
    // For "ja_JP.UTF-8@x" this reads from after the dot up to the @, drops the hyphen and lowers
    // the letters, giving "utf8"; "eucJP" gives "eucjp" and fails.
    for (std::size_t i = dot + 1; i < locale.size() && locale[i] != '@'; ++i) {
        const char ch = locale[i];
        if (ch != '-' && ch != '_') {
            codeset += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        }
    }
    return codeset == "utf8";
}

bool terminalTakesUtf8(const Environment& env) {
    const std::string locale = firstSet(env, {"LC_ALL", "LC_CTYPE", "LANG"});
    // A locale with a language but no character set, such as "en_US", is none of these and gets
    // plain bytes.
    return locale.empty() || locale == "C" || locale == "POSIX" || localeNamesUtf8(env);
}

Language languageOfLocale(const Environment& env) {
    const std::string locale = firstSet(env, {"LC_ALL", "LC_MESSAGES", "LANG"});
    return locale.rfind("ja", 0) == 0 ? Language::kJapanese : Language::kEnglish;
}

Language languageShownOn(const ConsoleStream& stream) {
    return stream.kind() == ConsoleKind::kBytes ? Language::kEnglish : userLanguage();
}

int finishConsole(const char* program, ConsoleStream& out, ConsoleStream& err, int status) {
    // Standard output goes first, because its failure is reported on standard error, which must
    // still be flushed after that.
    out.flush();
    if (out.failed()) {
        err << program << ": cannot write to standard output: " << out.errorText() << '\n';
    }
    err.flush();
    // A lost write replaces even a status that was already nonzero: 2 becomes 1.
    return out.failed() || err.failed() ? 1 : status;
}

}  // namespace platform
