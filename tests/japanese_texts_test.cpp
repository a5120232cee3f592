// Japanese where the rest of a run is Japanese: the help at a Japanese
// terminal, the system's reasons, lines broken between words, and disk
// names stored in Shift-JIS shown as the characters they are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "d88cut/closing_lines.h"
#include "d88info/text_catalogue.h"
#include "d88info/text_words.h"
#include "platform/console.h"
#include "platform/shift_jis.h"
#include "platform/wording.h"
#include "testsupport/image_builder.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

using platform::Language;
using testsupport::TempDir;

// --- Shift-JIS names --------------------------------------------------------

TEST(ShiftJisNames, DecodedOnlyWhenNotUtf8AndWholeShiftJis) {
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"ASCII needs no decoding", "GAME DISK", std::nullopt},
        {"UTF-8 needs no decoding", u8"ディスク", std::nullopt},
        {"katakana", "\x83\x66\x83\x42\x83\x58\x83\x4E", std::string(u8"ディスク")},
        {"kanji and ASCII", "\x93\xFA\x96\x7B DISK 1", std::string(u8"日本 DISK 1")},
        {"half-width katakana", "\xB1\xB2\xDF", std::string(u8"ｱｲﾟ")},
        {"a trail byte below 0x7F", "\x81\x40", std::string(u8"\u3000")},
        {"the NEC row", "\x87\x40", std::string(u8"①")},
        {"IBM's extensions", "\xFA\x40", std::string(u8"ⅰ")},
        {"a lead byte at the end", "\x83\x66\x83", std::nullopt},
        {"a trail byte out of range", "\x83\x20", std::nullopt},
        {"the trail byte 0x7F", "\x83\x7F", std::nullopt},
        {"a pair that names nothing", "\x85\x40", std::nullopt},
        {"the user-defined area", "\xF0\x40", std::nullopt},
        {"a byte that is no character", "\x80", std::nullopt},
        {"a byte that is no character, 0xFD", "\xFD", std::nullopt},
        {"a control character is kept", "\x1B\x83\x66", std::string("\x1B") + u8"デ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::decodedShiftJis(c.bytes), c.text);
    }
}

#ifndef _WIN32
// Every pair of bytes decodes as the C library's own converter for code
// page 932 decodes it, or not at all where that refuses it; the
// user-defined area, which it maps to private-use code points, names no
// character.
TEST(ShiftJisNames, EveryPairAsTheSystemDecodesIt) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "no CP932 converter here";
    }
    int decoded = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Between the two ranges of lead bytes lie the half-width katakana.
        if (lead == 0xA0) {
            lead = 0xE0;
        }
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[16];
            char* from = in;
            char* to = out;
            std::size_t left = 2, room = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool converted =
                iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0;
            // One character, not a lead byte and a trail byte apart.
            int characters = 0;
            for (const char* c = out; c < to; ++c) {
                characters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
            }
            const bool whole = converted && characters == 1;
            std::optional<std::string> expected;
            if (whole && !(lead >= 0xF0 && lead <= 0xF9)) {
                expected = std::string(out, to);
            }
            SCOPED_TRACE(testing::Message() << std::hex << lead << ' ' << trail);
            EXPECT_EQ(platform::decodedShiftJis(std::string(in, 2)), expected);
            decoded += expected.has_value();
        }
    }
    iconv_close(cd);
    EXPECT_GT(decoded, 7000);
}
#endif

// The report quotes a decoded name escaped as a path is, so that a control
// character in it shows as an escape and never reaches the terminal.
TEST(ShiftJisNames, TheReportShowsTheTextEscaped) {
    EXPECT_EQ(d88info::text::quotedDiskName("\x83\x66\x83\x42\x83\x58\x83\x4E"),
              u8"\"ディスク\"");
    EXPECT_EQ(d88info::text::quotedDiskName("\x1B\x83\x66"), u8"\"\\x1Bデ\"");
    // Neither UTF-8 nor Shift-JIS: its bytes, as before.
    EXPECT_EQ(d88info::text::quotedDiskName("\x83\x20"), "\"\\x83 \"");
}

// d88info's text report names the disk by its characters in both
// languages; --json keeps the name and its bytes and adds the text.
TEST(ShiftJisNames, ReportAndJson) {
    TempDir dir;
    d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskAId,
                                                testsupport::fillFor(testsupport::kDiskAId));
    disk.name = "\x83\x66\x83\x42\x83\x58\x83\x4E\x82\x60";  // ディスクＡ
    dir.write("a.d88", d88build::serialize(disk));
    const testsupport::ProcessResult text = testsupport::infoIn(dir, {"a.d88"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(u8"  name \"ディスクＡ\"\n"), std::string::npos) << text.out;
    const testsupport::ProcessResult json = testsupport::infoIn(dir, {"--json", "a.d88"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    testsupport::keepJson(json.out);
    EXPECT_NE(json.out.find(u8"\"name_shift_jis\":\"ディスクＡ\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name_hex\":\"836683428358834e8260\""), std::string::npos);
    EXPECT_NE(json.out.find("\"name\":\""), std::string::npos);
}

// --- Lines broken between words --------------------------------------------

std::string wrapped(const std::string& text) {
    std::ostringstream out;
    d88info::text::wrap(out, d88info::text::Wording(Language::kJapanese, platform::CommandSystem::kPosix),
                        0, text);
    return out.str();
}

// A run of katakana, or of Latin letters and digits, is one word: where the
// 79th column falls inside it, the whole run goes to the next line.
TEST(JapaneseLines, NeverBreakInsideARunOfKatakanaOrLatin) {
    const struct {
        const char* what;
        int before;  // hiragana before the run, two columns each
        std::string run;
    } cases[] = {
        {"katakana", 37, u8"ファイル"},
        {"katakana with a prolonged sound mark", 37, u8"セクター"},
        {"full-width Latin and digits", 37, u8"ＭＡ３０２"},
        {"half-width katakana", 38, u8"ﾌｧｲﾙ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string kana;
        for (int i = 0; i < c.before; ++i) {
            kana += u8"あ";
        }
        EXPECT_EQ(wrapped(kana + c.run + u8"です"), kana + "\n  " + c.run + u8"です\n");
    }
    // Between two hiragana a line may still break.
    std::string kana;
    for (int i = 0; i < 37; ++i) {
        kana += u8"あ";
    }
    EXPECT_EQ(wrapped(kana + u8"あいう"), kana + u8"あい\n  う\n");
}

// --- The system's reasons ---------------------------------------------------

TEST(SystemReasons, TheCommonOnesAreWordedInBothLanguages) {
    for (const int error : {ENOENT, EACCES, EISDIR, ENOSPC, EFBIG, EROFS, EMFILE, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        const std::string english = platform::systemReason(error, Language::kEnglish);
        const std::string japanese = platform::systemReason(error, Language::kJapanese);
        // English lines read as they always have.
        EXPECT_EQ(english, std::strerror(error));
        EXPECT_EQ(platform::systemReason(std::strerror(error), Language::kEnglish), english);
        // Japanese has no English word left in it.
        EXPECT_NE(japanese, english);
        for (const char ch : japanese) {
            EXPECT_FALSE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) << japanese;
        }
        EXPECT_EQ(platform::systemReason(std::strerror(error), Language::kJapanese), japanese);
    }
    // Any other reason, as the system gives it.
    EXPECT_EQ(platform::systemReason(EXDEV, Language::kJapanese), std::strerror(EXDEV));
    EXPECT_EQ(platform::systemReason("Something else", Language::kJapanese), "Something else");
}

TEST(SystemReasons, TheClosingLinesGiveThemInJapanese) {
    cutter::CutResult run;
    run.status = 1;
    run.end.kind = cutter::RunEnd::Kind::kCannotOpen;
    run.end.image = "../dumps/somedir";
    run.end.reason = std::strerror(EISDIR);
    d88cut::Surroundings around;
    around.folder = "/home/user/cut";
    EXPECT_EQ(d88cut::closingLines(run, around, Language::kJapanese),
              std::vector<std::string>{u8"d88cut: ../dumps/somedir を開けません: フォルダです\n"});
    EXPECT_EQ(d88cut::closingLines(run, around, Language::kEnglish),
              std::vector<std::string>{std::string("d88cut: cannot open ../dumps/somedir: ") +
                                       std::strerror(EISDIR) + "\n"});
}

// --- The help ---------------------------------------------------------------

#ifndef _WIN32

struct Shown {
    int status;
    std::string out, err;
};

// `tool args...` with standard output at a terminal or in a file.
Shown run(const char* tool, const std::vector<std::string>& args, const char* locale,
          bool terminal) {
    TempDir dir;
    const std::string exe = testsupport::toolPath(tool);
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    using testsupport::Sink;
    const testsupport::ChildRun ran = testsupport::runWith(
        exe, argv, dir.path(), terminal ? Sink::kTerminal : Sink::kFile, Sink::kFile, locale);
    return Shown{ran.status, terminal ? ran.terminal : ran.out, ran.err};
}

// The help is Japanese where standard output shows Japanese to a Japanese
// user, by the rule of the closing lines; English elsewhere, and the same
// bytes as ever when redirected.
TEST(JapaneseHelp, AtAJapaneseTerminalOnly) {
    for (const auto& [tool, option] : {std::pair{D88CUT_EXE_NAME, "--help"},
                                       std::pair{D88CUT_EXE_NAME, "-h"},
                                       std::pair{D88INFO_EXE_NAME, "-h"},
                                       std::pair{D88INFO_EXE_NAME, "--help"}}) {
        SCOPED_TRACE(std::string(tool) + " " + option);
        const Shown english = run(tool, {option}, "C", false);
        ASSERT_EQ(english.status, 0);
        EXPECT_EQ(english.out.rfind("Usage: ", 0), 0u) << english.out;
        const Shown japanese = run(tool, {option}, "ja_JP.UTF-8", true);
        EXPECT_EQ(japanese.status, 0);
        EXPECT_EQ(japanese.out.rfind(u8"使い方: ", 0), 0u) << japanese.out;
        EXPECT_EQ(japanese.out.find("Exit status"), std::string::npos);
        EXPECT_NE(japanese.out.find(u8"終了ステータス: "), std::string::npos);
        // Every line within 79 columns, a wide character taking two.
        std::istringstream lines(japanese.out);
        for (std::string line; std::getline(lines, line);) {
            std::size_t columns = 0;
            for (const char c : line) {
                const unsigned char u = static_cast<unsigned char>(c);
                columns += u < 0x80 ? 1 : (u & 0xC0) == 0xC0 ? 2 : 0;
            }
            EXPECT_LE(columns, 79u) << line;
        }
        EXPECT_EQ(run(tool, {option}, "C.UTF-8", true).out, english.out);
        EXPECT_TRUE(testsupport::bytesEqual(run(tool, {option}, "ja_JP.UTF-8", false).out,
                                            english.out));
    }
}

// The usage error stays byte for byte what it always was, at a Japanese
// terminal too.
TEST(JapaneseHelp, TheUsageLineStays) {
    TempDir dir;
    using testsupport::Sink;
    const testsupport::ChildRun ran =
        testsupport::runWith(testsupport::toolPath(D88CUT_EXE_NAME), {D88CUT_EXE_NAME}, dir.path(),
                             Sink::kTerminal, Sink::kTerminal, "ja_JP.UTF-8");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.terminal.rfind(std::string("Usage: ") + D88CUT_EXE_NAME + " [d88file]\n", 0), 0u)
        << ran.terminal;
}

#endif

}  // namespace
