#include "d88info/text_words.h"

#include <algorithm>
#include <cstdio>

#include "platform/shown_text.h"

namespace d88info::text {

namespace {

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

std::string padded(long long value, int width) {
    const std::string digits = std::to_string(value);
    const std::size_t columns = static_cast<std::size_t>(std::max(width, 0));
    return std::string(columns > digits.size() ? columns - digits.size() : 0, ' ') + digits;
}

std::string hex(long long value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string offsetText(long long offset) {
    return std::to_string(offset) + " (" + hex(offset, 8) + ")";
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string quotedDiskName(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", ch);
            text += escape;
        }
    }
    return text + '"';
}

std::string sectorId(const d88::SectorId& id) {
    return "C " + std::to_string(id.c) + " H " + std::to_string(id.h) + " R " +
           std::to_string(id.r) + " N " + std::to_string(id.n);
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& p : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += p;
    }
    return text;
}

std::string fileHead(const std::string& name, const std::string& more, int length) {
    const std::string both = name + more;
    const std::string fill(both.size() < 12 ? 12 - both.size() : 0, ' ');
    return "    " + both + fill + ' ' + padded(length, 5) + " bytes  ";
}

std::string yieldText(const Tally& t, long long setSize) {
    std::string text = std::to_string(t.complete + t.shortFiles) + " of the " +
                       std::to_string(setSize) + " files of the set, " +
                       std::to_string(t.complete) + " complete";
    if (t.shortFiles > 0) {
        text += ", " + std::to_string(t.shortFiles) + " short";
    }
    return text;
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

std::string passedOverText(const std::vector<PassedOver>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += names[i].name + passedOverWhy(names[i].why);
    }
    return text;
}

std::string quotedName(const std::string& name) {
    return '"' + platform::escapedForDisplay(name) + '"';
}

// Word by word: a word that would take the line past 79 columns starts the
// next line, and of the spaces before it only the one the line breaks at
// goes. The first word of a line stays on it, however long.
void wrap(std::ostream& out, std::size_t indent, const std::string& text) {
    std::size_t pad = indent;
    std::string line;    // the words so far, with the spaces between them
    std::string spaces;  // the spaces after them
    std::size_t at = text.find_first_not_of(' ');
    while (at < text.size()) {
        const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
        const std::size_t nextWord = std::min(text.find_first_not_of(' ', wordEnd), text.size());
        const std::string word = text.substr(at, wordEnd - at);
        if (!line.empty() && pad + line.size() + spaces.size() + word.size() > 79) {
            out << std::string(pad, ' ') << line << spaces.substr(1) << '\n';
            line = word;
            pad = indent + 2;
        } else {
            line += spaces + word;
        }
        spaces = text.substr(wordEnd, nextWord - wordEnd);
        at = nextWord;
    }
    out << std::string(pad, ' ') << line << spaces << '\n';
}

std::string nameList(const char* what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return "";
    }
    std::string text;
    std::string line = std::string("  ") + what + ':';
    for (const std::string& name : names) {
        if (line.size() + name.size() + 1 > 79) {
            text += line + '\n';
            line = "   ";
        }
        line += ' ' + name;
    }
    return text + line + '\n';
}

}  // namespace d88info::text
