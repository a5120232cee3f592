// d88cut's fixed Japanese texts as a UTF-8 terminal or a Windows console
// must show them, beside the Shift-JIS bytes the cutter writes.
#pragma once

#include "cutter/sjis_texts.h"
#include "platform/console.h"

// "を認識しました."
#define D88CUT_UTF8_RECOGNISED \
    "\xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\x2E"
// "ファイルをオープンできません."
#define D88CUT_UTF8_CANNOT_OPEN                                                                \
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA\xE3\x83\xBC\xE3" \
    "\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\x2E"

namespace d88cut {

inline constexpr char kSjisRecognised[] = D88CUT_SJIS_RECOGNISED;
inline constexpr char kUtf8Recognised[] = D88CUT_UTF8_RECOGNISED;
inline constexpr char kSjisCannotOpen[] = D88CUT_SJIS_CANNOT_OPEN;
inline constexpr char kUtf8CannotOpen[] = D88CUT_UTF8_CANNOT_OPEN;

// What the console layer shows in place of each Shift-JIS text on a UTF-8
// terminal or a Windows console. No Shift-JIS text here can occur inside
// valid UTF-8 (each has a trail byte where UTF-8 wants a continuation byte
// or the reverse), so replacing them cannot touch a UTF-8 path.
inline constexpr platform::ConsoleText kConsoleTexts[] = {
    {kSjisRecognised, kUtf8Recognised},
    {kSjisCannotOpen, kUtf8CannotOpen},
};

}  // namespace d88cut
