// Standard output and standard error for the programs: exact bytes where a
// program reads them, readable text where a person does.
//
// A stream that goes to a file or a pipe gets every byte as written. A
// stream that goes to a terminal whose locale is UTF-8 or names no
// character set (POSIX) or to a Windows console gets the program's known
// legacy-encoded texts in UTF-8;
// on Windows the whole line then goes out as UTF-16 through WriteConsoleW,
// so paths show whatever the console's code page.
//
//   platform::ConsoleStream out(platform::Stream::kOut, cutter::kConsoleTexts);
//   platform::ConsoleStream err(platform::Stream::kErr, cutter::kConsoleTexts);
//   err.tie(&out);
//   ... write to out and err ...
//   return platform::finishConsole("d88cut", out, err, status);
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

enum class Stream { kOut, kErr };

// One text the program writes in a legacy encoding (Shift-JIS) and the same
// text in UTF-8.
struct ConsoleText {
    std::string_view legacy;
    std::string_view utf8;
};

// Where a stream's bytes end up, as far as the program can tell.
enum class ConsoleKind {
    kBytes,         // file, pipe, or a terminal that is not UTF-8: bytes as written
    kUtf8Terminal,  // POSIX terminal that takes UTF-8: known texts in UTF-8
    kWideConsole,   // Windows console: known texts in UTF-8, all of it as UTF-16
};

// `text` with every occurrence of a legacy text of `texts` replaced by its
// UTF-8 form, scanning left to right; the first entry wins where two start
// at the same byte.
std::string withUtf8Texts(std::string_view text, const std::vector<ConsoleText>& texts);

// The stream buffer behind ConsoleStream. A person reads a terminal line by
// line, so there whole lines are written as soon as they are complete;
// otherwise bytes are gathered in blocks. The first failed write is kept and
// everything after it is dropped.
class ConsoleBuffer : public std::streambuf {
  public:
    ConsoleBuffer(Stream which, std::vector<ConsoleText> texts);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    ConsoleKind kind() const { return kind_; }
    // Whether a person reads the stream as it is written: a terminal or a
    // Windows console, whatever its character set.
    bool isTerminal() const { return terminal_; }
    bool failed() const { return failed_; }
    std::error_code error() const { return error_; }

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool take(const char* s, std::size_t n);
    // Writes the first `n` pending bytes and drops them.
    bool emit(std::size_t n);
    bool writeBytes(const char* s, std::size_t n);
    bool writeConsole(const std::string& utf8);
    void fail(std::error_code error);

    Stream which_;
    bool terminal_ = false;
    ConsoleKind kind_ = ConsoleKind::kBytes;
    std::vector<ConsoleText> texts_;
    std::string pending_;
    bool failed_ = false;
    std::error_code error_;
};

class ConsoleStream : public std::ostream {
  public:
    // Standard error is flushed after every output operation, as std::cerr
    // is.
    explicit ConsoleStream(Stream which) : ConsoleStream(which, nullptr, 0) {}
    ConsoleStream(Stream which, const ConsoleText* texts, std::size_t count);
    template <std::size_t N>
    ConsoleStream(Stream which, const ConsoleText (&texts)[N]) : ConsoleStream(which, texts, N) {}

    ConsoleKind kind() const { return buffer_.kind(); }
    bool isTerminal() const { return buffer_.isTerminal(); }
    // A write to the stream failed; what was written from then on is lost.
    bool failed() const { return buffer_.failed(); }
    std::error_code error() const { return buffer_.error(); }
    // The reason of the failure, as strerror words it.
    std::string errorText() const;

  private:
    ConsoleBuffer buffer_;
};

// How the checks below read the environment: getenv, or a test's own.
using Environment = std::function<const char*(const char*)>;
const char* systemEnvironment(const char* name);

// Whether the locale the environment names is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set, taken as written ("ja_JP.UTF-8",
// "C.utf8"), whether or not that locale is installed.
bool localeNamesUtf8(const Environment& env);

// Whether a POSIX terminal gets UTF-8: its locale names UTF-8, or names no
// character set at all (C, POSIX, or none of the three set), where no
// terminal of today shows anything but UTF-8.
bool terminalTakesUtf8(const Environment& env);

// The language of the lines written for a person at a console.
enum class Language { kEnglish, kJapanese };

// Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set
// starts with "ja".
Language languageOfLocale(const Environment& env);
// The user's language: as the locale says on POSIX; on Windows, the
// language of the user's Windows (its display language).
Language userLanguage();
// The language of the lines a person reads on `stream`: the user's where
// the stream shows UTF-8 (a UTF-8 terminal, a Windows console), English
// where its bytes go as they are.
Language languageShownOn(const ConsoleStream& stream);

// Whether the program runs in a Windows console window made for it alone
// (started from Explorer, by a drop or a double-click), with none of its
// standard streams redirected. Always false elsewhere.
bool ownConsoleWindow();
// In a window of its own, which closes the moment the program ends, says
// on `err` that a key closes it and waits for one; elsewhere does nothing.
void holdOwnConsoleWindow(std::ostream& err, Language language);

// Flushes both streams at the end of a run. A failed standard output is
// reported on standard error as "PROGRAM: cannot write to standard output:
// REASON". Returns `status`, or 1 when either stream could not be written.
int finishConsole(const char* program, ConsoleStream& out, ConsoleStream& err, int status);

}  // namespace platform
