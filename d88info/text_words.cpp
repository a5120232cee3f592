#include "d88info/text_words.h"

#include <algorithm>
#include <charconv>

#include "platform/shown_text.h"

namespace d88info::text {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Enough for any long long in decimal, sign included, and in hexadecimal.
using NumberText = char[24];

std::size_t decimal(NumberText& text, long long value) {
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return static_cast<std::size_t>(result.ptr - text);
}

void appendSpaces(std::string& to, std::size_t count) {
    to.append(count, ' ');
}

// Writes `pad` spaces, then `text`, as one line.
void writeLine(std::ostream& out, std::size_t pad, std::string_view text) {
    static constexpr char kSpaces[] = "                ";
    for (std::size_t left = pad; left > 0;) {
        const std::size_t part = std::min(left, sizeof kSpaces - 1);
        out.write(kSpaces, static_cast<std::streamsize>(part));
        left -= part;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

// Where a line of wrap's ends, in the text it wraps: `stop` ends what the
// line shows, and `next` starts the next line, or is npos after the last.
struct LineEnd {
    std::size_t stop, next;
};

// The line that starts at `start`, after `pad` spaces, ends before the
// first word after its first that would take it past 79 columns; the
// spaces before that word are the line's, but for the one it breaks at. A
// word fits when it ends by `past`, the first place in `text` past the
// line's room: so only what is at `past` is looked at, not each word.
LineEnd lineEnd(std::string_view text, std::size_t start, std::size_t pad) {
    constexpr std::size_t npos = std::string_view::npos;
    // A first word longer than the room has the line to itself.
    const std::size_t firstEnd = std::min(text.find(' ', start), text.size());
    const std::size_t past = std::max(start + (pad < 79 ? 79 - pad : 0), firstEnd);
    if (past >= text.size()) {
        return {text.size(), npos};
    }
    // The word running over `past` starts the next line; if a space is
    // there, the next word after it does.
    const std::size_t next =
        text[past] != ' ' ? text.rfind(' ', past) + 1 : text.find_first_not_of(' ', past);
    if (next == npos) {
        return {text.size(), npos};
    }
    return {next - 1, next};
}

const char* passedOverWhy(PassedOver::Why why) {
    switch (why) {
        case PassedOver::Why::kNamedAlready:
            return " is named already";
        case PassedOver::Why::kImageJoined:
            return " is an image being joined";
        case PassedOver::Why::kExists:
            break;
    }
    return " exists already";
}

}  // namespace

void appendNumber(std::string& to, long long value) {
    NumberText text;
    to.append(text, decimal(text, value));
}

void appendPadded(std::string& to, long long value, int width) {
    NumberText text;
    const std::size_t length = decimal(text, value);
    if (length < static_cast<std::size_t>(std::max(width, 0))) {
        appendSpaces(to, static_cast<std::size_t>(width) - length);
    }
    to.append(text, length);
}

void appendHex(std::string& to, long long value, int digits) {
    NumberText text;
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, static_cast<unsigned long long>(value), 16);
    const std::size_t length = static_cast<std::size_t>(result.ptr - text);
    to += "0x";
    if (length < static_cast<std::size_t>(std::max(digits, 0))) {
        to.append(static_cast<std::size_t>(digits) - length, '0');
    }
    // to_chars writes its digits in lowercase; the report's are uppercase.
    for (std::size_t i = 0; i < length; ++i) {
        to += text[i] >= 'a' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    }
}

void appendAt(std::string& to, long long offset) {
    appendNumber(to, offset);
    to += " (";
    appendHex(to, offset, 8);
    to += ')';
}

void appendPlural(std::string& to, long long count, const char* one, const char* many) {
    appendNumber(to, count);
    to += ' ';
    to += count == 1 ? one : many;
}

void appendQuoted(std::string& to, const std::string& name) {
    to += '"';
    for (const char c : name) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
            to += c;
        } else {
            const char escape[] = {'\\', 'x', kHexDigits[ch >> 4], kHexDigits[ch & 0xF]};
            to.append(escape, sizeof escape);
        }
    }
    to += '"';
}

void appendSectorId(std::string& to, const d88::SectorId& id) {
    to += "C ";
    appendNumber(to, id.c);
    to += " H ";
    appendNumber(to, id.h);
    to += " R ";
    appendNumber(to, id.r);
    to += " N ";
    appendNumber(to, id.n);
}

void appendJoined(std::string& to, const std::vector<std::string>& parts, const char* separator) {
    const std::size_t start = to.size();
    for (const std::string& p : parts) {
        if (to.size() != start) {
            to += separator;
        }
        to += p;
    }
}

void appendFileHead(std::string& to, std::string_view name, std::string_view more, int length) {
    to += "    ";
    to += name;
    to += more;
    appendSpaces(to, 12 - std::min<std::size_t>(12, name.size() + more.size()));
    to += ' ';
    appendPadded(to, length, 5);
    to += " bytes  ";
}

void appendYield(std::string& to, const Tally& t, long long setSize) {
    appendNumber(to, t.complete + t.shortFiles);
    to += " of the ";
    appendNumber(to, setSize);
    to += " files of the set, ";
    appendNumber(to, t.complete);
    to += " complete";
    if (t.shortFiles > 0) {
        to += ", ";
        appendNumber(to, t.shortFiles);
        to += " short";
    }
}

void appendOutcome(std::string& to, const FileResult& r) {
    switch (r.outcome) {
        case Outcome::kComplete:
            to += "complete";
            return;
        case Outcome::kShort:
            to += "short, ";
            appendNumber(to, r.bytes);
            to += " read";
            return;
        case Outcome::kNotWritten:
            break;
    }
    to += "not written";
}

void appendPassedOver(std::string& to, const std::vector<PassedOver>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            to += i + 1 == names.size() ? " and " : ", ";
        }
        to += names[i].name;
        to += passedOverWhy(names[i].why);
    }
}

std::string quotedName(const std::string& name) {
    return '"' + platform::escapedForDisplay(name) + '"';
}

// A line is always a run of `text` itself: the spaces between its words,
// runs of them included, are the text's own, and a break drops only the one
// space it falls on. So the lines are written from `text` in place, with no
// copy of a word or a line.
void wrap(std::ostream& out, std::size_t indent, std::string_view text) {
    // Spaces before the first word are not the line's.
    std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    std::size_t pad = indent;
    for (;;) {
        const LineEnd end = lineEnd(text, start, pad);
        writeLine(out, pad, text.substr(start, end.stop - start));
        if (end.next == std::string_view::npos) {
            return;
        }
        start = end.next;
        pad = indent + 2;
    }
}

void appendNameList(std::string& to, const char* what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    std::size_t lineStart = to.size();
    to += "  ";
    to += what;
    to += ':';
    for (const std::string& name : names) {
        if (to.size() - lineStart + name.size() + 1 > 79) {
            to += '\n';
            lineStart = to.size();
            to += "   ";
        }
        to += ' ';
        to += name;
    }
    to += '\n';
}

}  // namespace d88info::text
