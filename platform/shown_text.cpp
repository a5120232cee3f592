/*
 * Walks text one UTF-8 sequence at a time and settles for each whether it can be shown as it is.
 * Every public function here relies on decode to tell well-formed sequences from stray bytes;
 * needsEscape then picks out the characters to hide, and escapeBytes spells out their bytes. A
 * length of 0 from decode has to be handled before a loop steps on by it, or the loop would never
 * end.
 */
#include "platform/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point,
// or 0 when the bytes there are not one: overlong forms, surrogates and
// values past U+10FFFF are refused as a decoder must.
std::size_t decode(std::string_view text, std::size_t at, std::uint32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    // The lead byte at `at` has been read by now, so `at` is below the size and the subtraction
    // cannot wrap.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below the 0x800 minimum for three bytes; ED A0 80 gives 0xD800, a
    // surrogate; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool needsEscape(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void escapeBytes(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        switch (ch) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                char escape[8];
                // Where char is signed, a byte such as 0x9B would widen to a negative int and
                // print as FFFFFF9B without the cast.
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(ch));
                out += escape;
            }
        }
    }
}

}  // namespace

std::string escapedForDisplay(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t length = decode(text, at, cp);
        if (length == 0) {
            // Only one byte is given up, so a character right after it is still seen: C3 41
            // becomes \xC3 and then A.
            escapeBytes(out, text.substr(at, 1));
            ++at;
            continue;
        }
        if (needsEscape(cp)) {
            escapeBytes(out, text.substr(at, length));
        } else if (cp == '\\' && backslashShownDoubled()) {
            out += "\\\\";
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

bool showsAsIs(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t length = decode(text, at, cp);
        if (length == 0 || needsEscape(cp)) {
            return false;
        }
        at += length;
    }
    return true;
}

std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    std::uint32_t cp = 0;
    return decode(text, at, cp);
}

std::size_t utf8CharacterAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const std::size_t length = decode(text, at, codePoint);
    if (length == 0) {
        // A failed decode may have left a partial value here.
        codePoint = static_cast<unsigned char>(text[at]);
        return 1;
    }
    return length;
}

}  // namespace platform
