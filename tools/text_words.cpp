/*
 * Turns the report's values into the short phrases that the other parts build their sentences
 * from, and lays long text out in lines. Most functions return a string for the caller to place;
 * wrap and nameList write finished lines to the stream themselves. Nothing is kept between calls,
 * so they can be called in any order. Widths are counted in bytes, so a character of several bytes
 * counts as several columns.
 */
#include "tools/text_words.h"

#include <cstdio>

#include "d88/header_check.h"
#include "platform/shown_text.h"

namespace d88info::text {

// `digits` is a least width, not a limit: 5 gives "0x05" and 0x1234 gives "0x1234". A negative
// value is shown as its 64-bit pattern, 16 digits long, which the buffer holds.
std::string hex(long long value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string at(long long offset) {
    return std::to_string(offset) + " (" + hex(offset, 8) + ")";
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        // Plain char may be signed; without the cast, byte 0x83 would be negative and print as
        // \xFFFFFF83 instead of \x83. The quote and the backslash are escaped too, so an escape
        // cannot be mistaken for the name's own characters.
        const unsigned char ch = static_cast<unsigned char>(c);
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
            out += c;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", ch);
            out += esc;
        }
    }
    return out + "\"";
}

std::string quotedName(const std::string& name) {
    return '"' + platform::escapedForDisplay(name) + '"';
}

std::string mediaName(int media) {
    const char* name = d88::mediaName(media);
    return name != nullptr ? name : "unknown";
}

std::string sectorId(const d88::SectorId& id) {
    char text[64];
    std::snprintf(text, sizeof text, "C %d H %d R %d N %d", id.c, id.h, id.r, id.n);
    return text;
}

std::string joinWith(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) {
        // The separator depends on whether there is text so far, not on the position, so empty
        // parts at the front leave no separator behind.
        out += (out.empty() ? "" : separator) + p;
    }
    return out;
}

std::string joinAnd(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return out;
}

std::string passedOverText(const std::vector<PassedOver>& names) {
    std::vector<std::string> parts;
    for (const PassedOver& p : names) {
        switch (p.why) {
            case PassedOver::Why::kNamedAlready:
                parts.push_back(p.name + " is named already");
                break;
            case PassedOver::Why::kImageJoined:
                parts.push_back(p.name + " is an image being joined");
                break;
            case PassedOver::Why::kExists:
                parts.push_back(p.name + " exists already");
                break;
        }
    }
    return joinAnd(parts);
}

// A word is whatever lies between two spaces, so a run of spaces gives empty words, each adding
// one space back. Lines after the first are indented two columns further. Empty text still writes
// one line.
void wrap(std::ostream& out, std::size_t indent, const std::string& text) {
    std::string line(indent, ' ');
    bool first = true;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find(' ', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(from, end - from);
        from = end + 1;
        // A line of 70 takes a word of 8 (70 + 1 + 8 = 79) but not one of 9. The first word of a
        // line is placed whatever its length, so a long path is never split and may pass 79.
        if (!first && !word.empty() && line.size() + 1 + word.size() > 79) {
            out << line << '\n';
            line = std::string(indent + 2, ' ');
            first = true;
        }
        if (!first) {
            line += ' ';
        }
        line += word;
        // Stays true until a word with characters is placed, so spaces at the very start of the
        // text are dropped.
        first = first && word.empty();
    }
    out << line << '\n';
}

std::string fileHead(const std::string& name, int length) {
    char head[48];
    // The widths add up to 30 columns for a name of up to 12 characters and a length of up to 5
    // digits; larger ones push the rest to the right.
    std::snprintf(head, sizeof head, "    %-12s %5d bytes  ", name.c_str(), length);
    return head;
}

void nameList(std::ostream& out, const char* what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    std::string line = std::string("  ") + what + ":";
    for (const std::string& name : names) {
        if (line.size() + name.size() + 1 > 79) {
            out << line << '\n';
            // Three spaces here and the one put before each name start the names of a continued
            // line in the fifth column.
            line = "   ";
        }
        line += ' ' + name;
    }
    out << line << '\n';
}

std::string outcomeText(const FileResult& r) {
    switch (r.outcome) {
        case Outcome::kComplete:
            return "complete";
        case Outcome::kShort:
            return "short, " + std::to_string(r.bytes) + " read";
        case Outcome::kNotWritten:
            break;
    }
    return "not written";
}

}  // namespace d88info::text
