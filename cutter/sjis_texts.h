// The fixed Japanese texts the cutter prints, as written: Shift-JIS (code
// page 932), the bytes a Japanese Windows console and the disks' own tools
// expect. As string literals, so that a line can be put together at compile
// time: "Disk A " D88CUT_SJIS_RECOGNISED "\n".
#pragma once

// "を認識しました."
#define D88CUT_SJIS_RECOGNISED "\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x2E"
// "ファイルをオープンできません."
#define D88CUT_SJIS_CANNOT_OPEN                                                                \
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB" \
    "\x82\xDC\x82\xB9\x82\xF1\x2E"
