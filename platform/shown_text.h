// Text that came from outside the program (file names, paths, disk names),
// made safe to show to a person.
//
// A name can hold bytes a terminal acts on: a carriage return moves the
// cursor back over what was printed, ESC starts a sequence that can set the
// window's title or repaint the screen, and a right-to-left override shows
// characters in another order than they are. Printed raw, such a name can
// make a line on screen say something other than the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// `text` with every character that a terminal would act on or cannot show
// replaced by a visible escape: "\t", "\n" and "\r" for those three, and
// "\xHH" for each byte of any other C0 or C1 control character, of DEL, of
// a format character (general category Cf, the bidirectional ones such as
// U+202E among them), of U+2028 and U+2029 (Zl, Zp), of a default-ignorable
// code point (U+200B, U+2060, U+3164, U+FE0F, tag characters, ...), so that
// no name looks like another that lacks it, and of any byte that is not
// part of valid UTF-8; and where backslashShownDoubled(), "\\" for a
// backslash, so that a name that holds the text of an escape shows apart
// from one that holds what it stands for. Everything else, including every
// other non-ASCII character, is left as it is.
std::string escapedForDisplay(std::string_view text);

// Whether a backslash is shown doubled: on POSIX, where it is a character of
// names like any other; not on Windows, where it separates a path's folders
// and no name holds a control character that an escape could stand for.
bool backslashShownDoubled();

// Whether `text` holds nothing that a terminal would act on or cannot show,
// so that a command that names it reads as it runs: escapedForDisplay would
// change nothing but double its backslashes.
bool showsAsIs(std::string_view text);

// The length of the well-formed UTF-8 sequence at `at` in `text`, or 0 when
// the bytes there are not one: overlong forms, surrogates and values past
// U+10FFFF are refused as a decoder must.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// The length of the character at `at` in `text`, with its code point: a
// well-formed UTF-8 sequence, or else one byte, whose value is then taken
// for its code point.
std::size_t utf8CharacterAt(std::string_view text, std::size_t at, std::uint32_t& codePoint);

}  // namespace platform
