// How names from outside are shown to a person.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, EscapesWhatATerminalActsOnAndNothingElse) {
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"plain", "disk a.d88", "disk a.d88"},
        {"empty", "", ""},
#ifdef _WIN32
        // A backslash separates a path's folders, and no name holds a
        // control character that its escape could be taken for.
        {"Windows path", "C:\\Users\\me\\a.d88", "C:\\Users\\me\\a.d88"},
#else
        // A character of a name like any other, which its escapes start with.
        {"backslash", "C:\\Users\\me\\a.d88", "C:\\\\Users\\\\me\\\\a.d88"},
#endif
        {"Japanese", "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88",
         "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88"},
        {"four-byte character", "\xF0\x9F\x92\xBE.d88", "\xF0\x9F\x92\xBE.d88"},
        {"tab, newline, return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"NUL and ESC", std::string("a\0b\x1B[2J", 7), "a\\x00b\\x1B[2J"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"C1 control",
         "a\xC2\x9B"
         "31m",
         "a\\xC2\\x9B31m"},
        {"NEL", "a\xC2\x85", "a\\xC2\\x85"},
        {"right-to-left override",
         "a\xE2\x80\xAE"
         "b",
         "a\\xE2\\x80\\xAEb"},
        {"isolate",
         "a\xE2\x81\xA6"
         "b",
         "a\\xE2\\x81\\xA6b"},
        {"Latin-1 byte", "caf\xE9", "caf\\xE9"},
        {"Shift-JIS", "\x83\x66\x83\x42\x83\x58\x83\x4E", "\\x83f\\x83B\\x83X\\x83N"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"cut short", "a\xE3\x83", "a\\xE3\\x83"},
        {"lone continuation",
         "\x80"
         "a",
         "\\x80a"},
        {"zero width space", "c\xE2\x80\x8B.d88", "c\\xE2\\x80\\x8B.d88"},
        {"byte order mark", "\xEF\xBB\xBF" "c.d88", "\\xEF\\xBB\\xBFc.d88"},
        {"word joiner", "c\xE2\x81\xA0.d88", "c\\xE2\\x81\\xA0.d88"},
        {"soft hyphen", "c\xC2\xAD.d88", "c\\xC2\\xAD.d88"},
        {"tag letter", "c\xF3\xA0\x81\x81.d88", "c\\xF3\\xA0\\x81\\x81.d88"},
        {"line separator", "c\xE2\x80\xA8.d88", "c\\xE2\\x80\\xA8.d88"},
        {"paragraph separator", "c\xE2\x80\xA9.d88", "c\\xE2\\x80\\xA9.d88"},
        {"Hangul filler", "c\xE3\x85\xA4.d88", "c\\xE3\\x85\\xA4.d88"},
        {"halfwidth Hangul filler", "c\xEF\xBE\xA0.d88", "c\\xEF\\xBE\\xA0.d88"},
        {"variation selector", "c\xEF\xB8\x8F.d88", "c\\xEF\\xB8\\x8F.d88"},
        {"Mongolian vowel separator", "c\xE1\xA0\x8E.d88", "c\\xE1\\xA0\\x8E.d88"},
        {"Arabic number sign", "\xD8\x80" "1", "\\xD8\\x801"},
        {"interlinear annotation", "c\xEF\xBF\xB9.d88", "c\\xEF\\xBF\\xB9.d88"},
        {"musical format character", "c\xF0\x9D\x85\xB3.d88", "c\\xF0\\x9D\\x85\\xB3.d88"},
        {"unassigned default-ignorable", "c\xF3\xA0\x87\xB0.d88", "c\\xF3\\xA0\\x87\\xB0.d88"},
        {"ideographic space stays", "c\xE3\x80\x80.d88", "c\xE3\x80\x80.d88"},
        {"Hangul syllable stays", "\xEA\xB0\x80.d88", "\xEA\xB0\x80.d88"},
        {"past the tags stays", "c\xF3\xA0\x80\x80\xF3\xB0\x80\x80", "c\\xF3\\xA0\\x80\\x80\xF3\xB0\x80\x80"},
        {"no-break space stays",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::escapedForDisplay(c.text), c.shown) << c.what;
        // A backslash, doubled or not, reads in a command as it runs.
        std::string once = c.shown;
        for (std::size_t at = once.find("\\\\"); at != std::string::npos;
             at = once.find("\\\\", at + 1)) {
            once.erase(at, 1);
        }
        EXPECT_EQ(platform::showsAsIs(c.text), c.text == once) << c.what;
    }
}

// A name that holds a terminal's sequence, and one that holds the text its
// escape shows, are shown apart on POSIX. A Windows name cannot hold the
// first.
TEST(ShownText, NamesThatLookedAlikeAreShownApart) {
    const std::string sequence = "nofile\x1B]0;TITLE\x07.d88";
    const std::string text = "nofile\\x1B]0;TITLE\\x07.d88";
    EXPECT_EQ(platform::escapedForDisplay(sequence), "nofile\\x1B]0;TITLE\\x07.d88");
#ifdef _WIN32
    EXPECT_EQ(platform::escapedForDisplay(text), text);
#else
    EXPECT_EQ(platform::escapedForDisplay(text), "nofile\\\\x1B]0;TITLE\\\\x07.d88");
#endif
    EXPECT_FALSE(platform::showsAsIs(sequence));
    EXPECT_TRUE(platform::showsAsIs(text));
}

// Invisible characters would make two names look alike: they are shown
// apart, and only the one with the invisible character changes.
TEST(ShownText, InvisibleCharactersAreShownApart) {
    const std::string plain = "c.d88";
    for (const char* invisible :
         {"\xE2\x80\x8B", "\xEF\xBB\xBF", "\xE2\x81\xA0", "\xC2\xAD", "\xF3\xA0\x81\xA3",
          "\xE2\x80\xA8", "\xE3\x85\xA4", "\xE2\x80\x8D"}) {
        const std::string name = "c" + std::string(invisible) + ".d88";
        EXPECT_EQ(platform::escapedForDisplay(plain), plain);
        EXPECT_NE(platform::escapedForDisplay(name), platform::escapedForDisplay(plain));
        EXPECT_FALSE(platform::showsAsIs(name)) << platform::escapedForDisplay(name);
    }
}

}  // namespace
