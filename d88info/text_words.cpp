/*
 * Turns numbers, names, sector addresses and lists into the short strings the text report is put
 * together from; nothing is printed here. Translated words come through the Wording each caller
 * passes in, while padding, quoting and line breaking are worked out here. The functions share no
 * state, and the larger ones build on the smaller: offsetText on hex, fileHead on padded,
 * quotedDiskName on quotedName.
 */
#include "d88info/text_words.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/shift_jis.h"
#include "platform/shown_text.h"

namespace d88info::text {

std::string padded(long long value, int width) {
    const std::string digits = std::to_string(value);
    // A negative width counts as 0, since the cast would otherwise make it a huge column count. A
    // number wider than the width is kept whole: 1792 in 5 columns gets one space, in 3 columns
    // none.
    const std::size_t columns = static_cast<std::size_t>(std::max(width, 0));
    return std::string(columns > digits.size() ? columns - digits.size() : 0, ' ') + digits;
}

std::string hex(long long value, int digits) {
    // A 64-bit value needs at most 16 digits, so with "0x" and the final NUL it takes 19 bytes;
    // the buffer has room for a `digits` of up to 21. A negative value shows as its two's
    // complement.
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string offsetText(long long offset) {
    return std::to_string(offset) + " (" + hex(offset, 8) + ")";
}

std::string quotedDiskName(const std::string& name) {
    // Japanese dumps often name their disks in Shift-JIS: shown as the
    // characters they are, escaped as any other name is.
    if (const std::optional<std::string> decoded = platform::decodedShiftJis(name)) {
        return quotedName(*decoded);
    }
    std::string text = "\"";
    for (const char c : name) {
        // Where char is signed, a byte such as 0x93 would be negative and reach the %02X below as
        // FFFFFF93; the cast keeps it to two digits.
        const unsigned char ch = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped as well, so a backslash in the result starts an
        // escape and the name cannot seem to end early.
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

std::string quotedName(const std::string& name) {
    return '"' + platform::escapedForDisplay(name) + '"';
}

std::string sectorId(const d88::SectorId& id) {
    return "C " + std::to_string(id.c) + " H " + std::to_string(id.h) + " R " +
           std::to_string(id.r) + " N " + std::to_string(id.n);
}

std::string sectorOnTrack(const Wording& w, const d88::SectorAddress& at) {
    return w(Text::kIdSectorOnTrack, {sectorId(at.id), std::to_string(at.track)});
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i > 0 ? separator : "") + parts[i];
    }
    return text;
}

std::string fileHead(const Wording& w, const std::string& name, const std::string& more,
                     int length) {
    const std::string both = name + more;
    const std::size_t columns = w.width(both);
    // Counted in columns, not bytes, so that names in wide characters line up too. MA100 takes 5
    // columns and gets 7 spaces; a name over 12 is not cut but pushes the rest along.
    const std::string fill(columns < 12 ? 12 - columns : 0, ' ');
    return "    " + both + fill + ' ' + w(Text::kFileHead, {padded(length, 5)});
}

std::string yieldText(const Wording& w, const Tally& t, long long setSize) {
    std::string more;
    if (t.completeDoubtful > 0) {
        more += w(Text::kYieldDoubtful, {std::to_string(t.completeDoubtful)});
    }
    if (t.shortFiles > 0) {
        more += w(Text::kYieldShort, {std::to_string(t.shortFiles)});
    }
    return w(Text::kYield, {std::to_string(t.yielded()), std::to_string(setSize),
                            std::to_string(t.completeClean()), more});
}

std::string outcomeText(const Wording& w, const FileResult& r) {
    switch (r.outcome) {
        case Outcome::kComplete:
            return w(Text::kComplete);
        case Outcome::kShort:
            return w(Text::kShortRead, {std::to_string(r.bytes)});
        case Outcome::kNotWritten:
            break;
    }
    return w(Text::kNotWritten);
}

std::string passedOverText(const Wording& w, const std::vector<PassedOver>& names,
                           const std::string& disk) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Of three names, the second follows the plain separator and the third the closing
            // one; of two, only the closing one is used.
            text += w(i + 1 == names.size() ? Text::kPassedOverLast : Text::kPassedOverSeparator);
        }
        const std::string& name = names[i].name;
        switch (names[i].why) {
            case PassedOver::Why::kNamedAlready:
                text += w(Text::kNamedAlready, {name});
                break;
            case PassedOver::Why::kImageJoined:
                text += w(Text::kImageBeingJoined, {name});
                break;
            case PassedOver::Why::kExists:
                text += disk.empty() ? w(Text::kExistsAlready, {name})
                                     : w(Text::kHoldsNoDisk, {name, disk});
                break;
        }
    }
    return text;
}

std::string nameList(const Wording& w, Text what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return "";
    }
    std::string text;
    std::string line = "  " + w(what) + ':';
    for (const std::string& name : names) {
        // The 1 is the space before the name, so a line may fill column 79 exactly. A name is
        // never split: one that does not fit starts the next line, indented by four spaces in all.
        if (w.width(line) + name.size() + 1 > 79) {
            text += line + '\n';
            line = "   ";
        }
        line += ' ' + name;
    }
    return text + line + '\n';
}

}  // namespace d88info::text
