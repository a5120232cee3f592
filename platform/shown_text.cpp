#include "platform/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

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

// Code points a terminal acts on or shows as nothing, so that a name that
// holds one would look like a name without it: the controls (Cc), the
// format characters (Cf, the bidirectional ones among them), the line and
// paragraph separators (Zl, Zp) and the default-ignorable code points,
// Hangul fillers and variation selectors among them; of Unicode 15.
struct Range {
    std::uint32_t first, last;
};
constexpr Range kUnseen[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool needsEscape(std::uint32_t cp) {
    const Range* end = std::end(kUnseen);
    const Range* at = std::lower_bound(std::begin(kUnseen), end, cp,
                                       [](const Range& r, std::uint32_t c) { return r.last < c; });
    return at != end && at->first <= cp;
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
