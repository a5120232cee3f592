// Names stored in Shift-JIS, as Japanese disk images often name their
// disks, decoded for a person to read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `bytes` decoded from Shift-JIS (code page 932, as Windows and the tools
// of its time wrote it) to UTF-8, when they are not valid UTF-8 and every
// byte of them is a character of that code page: ASCII, a half-width
// katakana (0xA1-0xDF) or a lead byte (0x81-0x9F, 0xE0-0xEF, 0xFA-0xFC)
// with a trail byte (0x40-0x7E, 0x80-0xFC) that together name a character.
// The user-defined area (lead bytes 0xF0-0xF9) names none. Nothing
// otherwise: a name that is UTF-8 (ASCII is) needs no decoding, and one
// that is neither is shown as its bytes.
//
// What it gives is shown escaped like any other name (shown_text.h): a
// control character stays a control character.
std::optional<std::string> decodedShiftJis(std::string_view bytes);

}  // namespace platform
