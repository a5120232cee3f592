/*
 * Looks reasons up in one table, by errno code or by strerror's words, with the system's words as
 * the fallback in both languages, and fills the numbered slots of a form in a single pass.
 */
#include "platform/wording.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct Reason {
    int error;
    const char* english;
    const char* japanese;
};

// Both languages side by side, so that a change to one is made to the
// other.
constexpr Reason kReasons[] = {
    {ENOENT, "No such file or directory", u8"そのようなファイルやフォルダはありません"},
    {EACCES, "Permission denied", u8"アクセスが許可されていません"},
    {EISDIR, "Is a directory", u8"フォルダです"},
    {ENOSPC, "No space left on device", u8"ディスクに空きがありません"},
    {EFBIG, "File too large", u8"ファイルが大きすぎます"},
    {EROFS, "Read-only file system", u8"読み取り専用のファイルシステムです"},
    {EMFILE, "Too many open files", u8"開いているファイルが多すぎます"},
    {EIO, "Input/output error", u8"入出力エラーです"},
};

}  // namespace

std::string systemReason(int error, Language language) {
    for (const Reason& r : kReasons) {
        if (r.error == error) {
            return language == Language::kJapanese ? r.japanese : r.english;
        }
    }
    return std::strerror(error);
}

std::string systemReason(const std::string& systemWords, Language language) {
    for (const Reason& r : kReasons) {
        // strerror's words differ between C libraries, so a reason matches as this system words it
        // or as the table does.
        if (systemWords == std::strerror(r.error) || systemWords == r.english) {
            return language == Language::kJapanese ? r.japanese : r.english;
        }
    }
    return systemWords;
}

std::string filled(std::string_view form, const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // A slot is one digit: with two values, `%2` is replaced, `%3` and a last `%` stay, and
        // `%10` is `%1` followed by a 0.
        const bool slot = form[i] == '%' && i + 1 < form.size() && form[i + 1] >= '1' &&
                          form[i + 1] <= '9' &&
                          static_cast<std::size_t>(form[i + 1] - '1') < values.size();
        if (slot) {
            // The value is not scanned again, so a `%1` inside a file name stays.
            out += values[static_cast<std::size_t>(form[i + 1] - '1')];
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

}  // namespace platform
