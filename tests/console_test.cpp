// What a person and what a program see of d88cut's console lines: the
// Shift-JIS texts shown in UTF-8 on a UTF-8 terminal, exact bytes everywhere
// else, and a run whose output could not be written ending with status 1.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/command_words.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "d88cut/console_texts.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::bytesEqual;
using testsupport::TempDir;

// The texts in the table hold no newline. These are the whole lines as a run ends them.
const std::string kSjisRecognised = std::string(d88cut::kSjisRecognised) + "\n";
const std::string kUtf8Recognised = std::string(d88cut::kUtf8Recognised) + "\n";
const std::string kSjisCannotOpen = std::string(d88cut::kSjisCannotOpen) + "\n";
const std::string kUtf8CannotOpen = std::string(d88cut::kUtf8CannotOpen) + "\n";

// withUtf8Texts is handed the pairs as a list. Building it from the program's own table keeps the
// tests on the texts that d88cut really uses.
const std::vector<platform::ConsoleText> kTexts(std::begin(d88cut::kConsoleTexts),
                                                std::end(d88cut::kConsoleTexts));

// The Shift-JIS side is spelled in byte escapes, because a plain literal would follow the encoding
// of this source. The u8 literals give UTF-8 whatever character set the compiler uses for other
// strings.
TEST(ConsoleTexts, PairsAreTheSameTexts) {
    // Written out here a second way, so a slip in either table shows.
    EXPECT_TRUE(bytesEqual("\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.",
                           d88cut::kSjisRecognised));
    EXPECT_TRUE(bytesEqual(u8"を認識しました.", d88cut::kUtf8Recognised));
    EXPECT_TRUE(
        bytesEqual("\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76"
                   "\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.",
                   d88cut::kSjisCannotOpen));
    EXPECT_TRUE(bytesEqual(u8"ファイルをオープンできません.", d88cut::kUtf8CannotOpen));
}

// Replacing works on whole texts from the table and does not convert characters. The "cut short"
// case drops just the final full stop: each Japanese character is still complete, yet the text is
// no longer a known one and its bytes must stay.
TEST(ConsoleTexts, OnlyWholeKnownTextsAreReplaced) {
    const std::string sjis = d88cut::kSjisRecognised;
    const std::string utf8 = d88cut::kUtf8Recognised;
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "cutting ... MA100\n", "cutting ... MA100\n"},
        {"recognised line", "Disk A " + kSjisRecognised, "Disk A " + kUtf8Recognised},
        {"cannot open", kSjisCannotOpen, kUtf8CannotOpen},
        {"both, twice", sjis + sjis + kSjisCannotOpen + "x" + kSjisCannotOpen,
         utf8 + utf8 + kUtf8CannotOpen + "x" + kUtf8CannotOpen},
        {"cut short", sjis.substr(0, sjis.size() - 1) + "\n",
         sjis.substr(0, sjis.size() - 1) + "\n"},
        {"the UTF-8 forms stay", kUtf8Recognised + kUtf8CannotOpen,
         kUtf8Recognised + kUtf8CannotOpen},
        {"UTF-8 path", u8"MA100: cannot be written: /tmp/ディスク/MA100\n",
         u8"MA100: cannot be written: /tmp/ディスク/MA100\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(bytesEqual(c.shown, platform::withUtf8Texts(c.text, kTexts))) << c.what;
    }
    // With no pairs to look for, even a known text passes through unchanged.
    EXPECT_TRUE(bytesEqual(kSjisRecognised, platform::withUtf8Texts(kSjisRecognised, {})));
}

// Which terminals get UTF-8: those whose locale (the first of LC_ALL,
// LC_CTYPE and LANG that is set) names UTF-8, or names no character set.
TEST(ConsoleLocale, TerminalTakesUtf8WhereTheLocaleNamesUtf8OrNoCharacterSet) {
    // The two answers differ only where no character set is named: "C" does not name UTF-8, but a
    // terminal still gets it. An empty variable counts as unset, so {"", "ja_JP.SJIS", "C"} is
    // decided by LC_CTYPE, while a "C" in LC_ALL wins over the same LC_CTYPE.
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;          // the locale names UTF-8
        bool terminalUtf8;  // a terminal gets UTF-8
    } cases[] = {
        {nullptr, nullptr, nullptr, false, true},
        {nullptr, nullptr, "C", false, true},
        {nullptr, nullptr, "POSIX", false, true},
        {"", "", "", false, true},
        {nullptr, nullptr, "C.UTF-8", true, true},
        {nullptr, nullptr, "ja_JP.utf8", true, true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true, true},
        {nullptr, nullptr, "ja_JP.SJIS", false, false},
        {nullptr, nullptr, "ja_JP.eucJP", false, false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false, false},
        // A language whose own character set is not UTF-8 (ja_JP is EUC-JP).
        {nullptr, nullptr, "ja_JP", false, false},
        // The first that is set decides.
        {"", "ja_JP.SJIS", "C", false, false},
        {"C", "ja_JP.SJIS", nullptr, false, true},
        {nullptr, "C.UTF-8", "ja_JP.SJIS", true, true},
    };
    for (const auto& c : cases) {
        // The environment is handed in as a function, so the cases neither read nor change the
        // variables of the test process. Null stands for a variable that is not set, as with
        // getenv.
        const platform::Environment env = [&](const char* name) -> const char* {
            const std::string n = name;
            return n == "LC_ALL"     ? c.lcAll
                   : n == "LC_CTYPE" ? c.lcCtype
                   : n == "LANG"     ? c.lang
                                     : nullptr;
        };
        // Null has to be replaced before it reaches std::string, which may not be built from a
        // null pointer.
        const std::string what = std::string(c.lcAll ? c.lcAll : "(unset)") + " " +
                                 (c.lcCtype ? c.lcCtype : "(unset)") + " " +
                                 (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(platform::localeNamesUtf8(env), c.utf8) << what;
        EXPECT_EQ(platform::terminalTakesUtf8(env), c.terminalUtf8) << what;
    }
}

// Runs the built program on made images and compares what it prints. Images go into one temporary
// folder and the runs take place in another, so an image is not found among the files cut unless a
// test puts it there. GoogleTest builds a new fixture for each test, so nothing carries over
// between tests, but runs within one test share the folder unless it is emptied.
class ConsoleE2ETest : public ::testing::Test {
  protected:
    // Writes the image anew on each call and returns its path. The name and the bytes are the same
    // each time, so a table may call it for the argument and again for the expected text.
    std::string diskB() const {
        return images_.write(
            "b.d88", d88build::serialize(d88build::makeSetDisk(testsupport::kDiskBId, fill)));
    }
    // Disk B with the second sector of MB200 gone: a warning on standard
    // error, and still a full run.
    std::string diskBShort() const {
        d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskBId, fill);
        // The sector stays in the image under another number, so a search for its old number finds
        // nothing. MB200 then has 512 of its 1024 bytes, which is what shortWarning_ says.
        d88build::findSector(disk, 75, 3)->r = 9;
        return images_.write("short.d88", d88build::serialize(disk));
    }
    std::string missing() const { return images_.file("missing.d88"); }
    // The closing lines at a terminal.
    std::string folder() const { return testsupport::utf8(fs::canonical(work_.path())); }
    // The folder is compared in its canonical form: a temporary folder reached through a symbolic
    // link would otherwise differ from the path that the program prints.
    std::string closingB() const {
        return "d88cut: wrote 2 of the 32 files of the set into " + folder() +
               "\n"
               "  not in this image: Disk A, Disk C and Disk D, with 30 files of the set.\n";
    }
    // The reason comes from strerror, since its wording belongs to the C library and can differ
    // between systems.
    std::string cannotOpen() const {
        return "d88cut: cannot open " + missing() + ": " + std::strerror(ENOENT) + "\n";
    }

    // A pattern that repeats only after 256 bytes, so neighbouring bytes differ. Positions 0, 1
    // and 2 give 3, 10 and 17; position 36 gives 255, and position 37 gives 262, cut to 6.
    static std::uint8_t fill(std::size_t at) { return static_cast<std::uint8_t>(at * 7 + 3); }

    // Each run in a folder that holds no file of an earlier one.
    void emptyWork() const {
        // Files left by an earlier run would change the closing lines, which then add how many of
        // the set's names the folder holds.
        for (const fs::directory_entry& e : fs::directory_iterator(work_.path())) {
            fs::remove_all(e.path());
        }
    }

    const std::string exe_ = testsupport::toolPath(D88CUT_EXE_NAME);
    // The bytes of standard output for Disk B where the texts are not turned into UTF-8. It holds
    // no closing lines: those are expected at a terminal only.
    const std::string diskBOut_ =
        "Disk B " + kSjisRecognised + "cutting ... MA200\ncutting ... MB200\n";
    const std::string shortWarning_ = "MB200: only 512 of 1024 bytes could be read\n";
    TempDir work_;
    TempDir images_;
};

// A warning leaves the status at 0, and only the missing image gives 1. No closing lines are
// expected in either stream, so a program reading the output gets nothing beyond these texts.
TEST_F(ConsoleE2ETest, RedirectedOutputKeepsTheShiftJisBytes) {
    const struct {
        const char* what;
        std::string image;
        int status;
        std::string out, err;
    } cases[] = {
        {"recognised", diskB(), 0, diskBOut_, ""},
        {"warning", diskBShort(), 0,
         "Disk B " + kSjisRecognised +
             "cutting ... MA200\n"
             "cutting ... MB200\n",
         shortWarning_},
        {"cannot open", missing(), 1, "", kSjisCannotOpen},
    };
    for (const auto& c : cases) {
        const testsupport::ProcessResult r = testsupport::runProcess(exe_, {c.image}, work_.path());
        EXPECT_EQ(r.exitStatus, c.status) << c.what;
        // Newlines are normalised first because Windows may write a carriage return before each.
        // The rest has to match byte for byte.
        EXPECT_TRUE(bytesEqual(c.out, testsupport::normalizeNewlines(r.out))) << c.what;
        EXPECT_TRUE(bytesEqual(c.err, testsupport::normalizeNewlines(r.err))) << c.what;
    }
}

#ifndef _WIN32

using testsupport::ChildRun;
using testsupport::runWith;
using testsupport::Sink;

// A short form for the usual run with one image. The first entry of the list is the name that the
// program is told it was called by, which is separate from the path that is run; the test of
// escaped names relies on that difference.
ChildRun runWith(const std::string& exe, const std::string& image, const fs::path& cwd, Sink out,
                 Sink err, const char* locale) {
    return runWith(exe, {exe, image}, cwd, out, err, locale);
}

bool haveLocale(const char* name) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // The name is copied before the next call, because setlocale may reuse the storage it points
    // to. The copy then puts the locale back, so that asking about one does not change it for
    // later tests.
    const std::string saved = current != nullptr ? current : "C";
    const bool have = std::setlocale(LC_CTYPE, name) != nullptr;
    std::setlocale(LC_CTYPE, saved.c_str());
    return have;
}

TEST_F(ConsoleE2ETest, TerminalShowsTheTextsInTheLocalesCharacterSet) {
    // Most cases run under this locale, so the test is skipped where it is missing.
    if (!haveLocale("C.UTF-8")) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    // A null locale means that none is set for the child. The terminal text holds both streams
    // when standard error goes there too, so the expected text also fixes the order of messages
    // and closing lines.
    const struct {
        const char* what;
        const char* locale;
        std::string image;
        Sink err;
        int status;
        std::string terminal, errFile;
    } cases[] = {
        {"UTF-8", "C.UTF-8", diskB(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" + closingB(), ""},
        {"UTF-8, cannot open", "C.UTF-8", missing(), Sink::kTerminal, 1,
         kUtf8CannotOpen + cannotOpen(), ""},
        {"UTF-8, warning", "C.UTF-8", diskBShort(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" + shortWarning_ +
             closingB() +
             "  1 file written short: the image ends early or sectors are missing;\n"
             "    d88info " +
             diskBShort() + " lists them.\n",
         ""},
        // Each stream by itself: standard error goes to a file here.
        {"UTF-8, error to a file", "C.UTF-8", missing(), Sink::kFile, 1, "", kSjisCannotOpen},
        // A locale that names no character set: no terminal of today shows
        // Shift-JIS then.
        {"C locale", "C", diskB(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" + closingB(), ""},
        {"POSIX locale", "POSIX", diskB(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" + closingB(), ""},
        {"no locale set", nullptr, diskB(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" + closingB(), ""},
        {"C locale, error to a file", "C", missing(), Sink::kFile, 1, "", kSjisCannotOpen},
        // A terminal whose locale names another character set gets the bytes.
        {"Shift-JIS locale", "ja_JP.SJIS", diskB(), Sink::kTerminal, 0, diskBOut_ + closingB(), ""},
        {"Latin-1 locale, cannot open", "en_US.ISO-8859-1", missing(), Sink::kTerminal, 1,
         kSjisCannotOpen + cannotOpen(), ""},
        // A locale named but not installed, as containers often have: the
        // terminal is UTF-8 all the same.
        {"Japanese UTF-8, not installed", "ja_JP.UTF-8", diskB(), Sink::kTerminal, 0,
         "Disk B " + kUtf8Recognised + "cutting ... MA200\ncutting ... MB200\n" +
             u8"d88cut: セットの 32 ファイルのうち 2 ファイルを " + folder() +
             u8" に書き出しました。\n"
             u8"  このイメージにないディスク: Disk A、Disk C、Disk D（セットの 30 ファイル）。\n",
         ""},
        {"C locale, cannot open", "C", missing(), Sink::kTerminal, 1,
         kUtf8CannotOpen + cannotOpen(), ""},
    };
    for (const auto& c : cases) {
        emptyWork();
        // Standard output is a terminal in each case and only standard error varies. With standard
        // error in a file, the missing image gives just the Shift-JIS message there: the closing
        // line about it is expected in neither place.
        const ChildRun r = runWith(exe_, c.image, work_.path(), Sink::kTerminal, c.err, c.locale);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(bytesEqual(c.terminal, r.terminal)) << c.what;
        EXPECT_TRUE(bytesEqual(c.errFile, r.err)) << c.what;
    }
}

// Names from outside reach a person escaped, so that none can move the
// cursor or send the terminal a command; files get their bytes as they are.
TEST_F(ConsoleE2ETest, NamesFromOutsideAreEscapedOnATerminalOnly) {
    // A well-known terminal sequence that sets the window title, used here as the program's own
    // name. Printed raw on a terminal it would take effect instead of being shown.
    const std::string self = "d88cut\x1B]0;TITLE\x07";
    // The image under an output name, reached through a directory whose name
    // holds a carriage return.
    fs::create_directory(work_.path() / "sub\r");
    // Disk B's image is put into the work folder as MA200, a name that cutting Disk B would write.
    // The run must refuse that file, or it would overwrite the image while reading it.
    const d88build::Bytes image = d88build::readFile(diskB());
    d88build::writeFile(testsupport::utf8(work_.path() / "MA200"), image);
    // The path leads to the same file as plain MA200 but is spelled differently, so comparing the
    // two texts would not show that they are one file.
    const std::string path = "sub\r/../MA200";
    const std::string refused = "MA200: not written: it is the image being read (";
    // The first argument is the name the program is called by. In the last cases one file, MB200,
    // is written, yet two names are found, because the image itself stands there as MA200. That
    // leaves 30 missing: 8 named and 22 more.
    const struct {
        const char* what;
        std::vector<std::string> args;
        Sink err;
        std::string terminal, errFile;
    } cases[] = {
        {"usage",
         {self},
         Sink::kTerminal,
         "Usage: d88cut\\x1B]0;TITLE\\x07 [d88file]\n"
         "d88cut --help tells more; d88info IMAGE tells what an image holds.\n",
         ""},
        {"usage to a file", {self}, Sink::kFile, "", "Usage: " + self + " [d88file]\n"},
        // A name that holds the text of those escapes is shown apart from
        // one that holds the characters.
        {"usage, a name holding backslashes",
         {"d88cut\\x1B]0;TITLE\\x07"},
         Sink::kTerminal,
         "Usage: d88cut\\\\x1B]0;TITLE\\\\x07 [d88file]\n"
         "d88cut --help tells more; d88info IMAGE tells what an image holds.\n",
         ""},
        // Nor does a name look like another that lacks its invisible
        // characters.
        {"usage, a name holding a zero width space and a word joiner",
         {"d88cut\xE2\x80\x8B\xE2\x81\xA0"},
         Sink::kTerminal,
         "Usage: d88cut\\xE2\\x80\\x8B\\xE2\\x81\\xA0 [d88file]\n"
         "d88cut --help tells more; d88info IMAGE tells what an image holds.\n",
         ""},
        {"image under an output name",
         {exe_, path},
         Sink::kTerminal,
         "Disk B " + kUtf8Recognised + refused + "sub\\r/../MA200)\ncutting ... MB200\n" +
             "d88cut: wrote 1 of the 32 files of the set into " + folder() + "\n" +
             "  the folder held files of the set's names before: it now holds 2 of the 32\n"
             "    names (found, not checked); missing:\n"
             "    DRIVER, MA100, MA101, MA102, MA103, MA104, MA105, MA106 and 22 more.\n"
             "  not in this image: Disk A, Disk C and Disk D, with 30 files of the set.\n" +
             "  1 file could not be written: see the messages above.\n",
         ""},
        {"image under an output name, to a file",
         {exe_, path},
         Sink::kFile,
         "Disk B " + kUtf8Recognised + "cutting ... MB200\n",
         refused + path + ")\n"},
    };
    // The folder is not emptied between these cases, since the MA200 in it is the image that the
    // later ones read.
    for (const auto& c : cases) {
        // The C locale gets UTF-8 texts on a terminal without any locale having to be installed.
        const ChildRun r = runWith(exe_, c.args, work_.path(), Sink::kTerminal, c.err, "C");
        // Usage and a refused file both end with status 1, even though MB200 was still cut in the
        // second.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(bytesEqual(c.terminal, r.terminal)) << c.what;
        EXPECT_TRUE(bytesEqual(c.errFile, r.err)) << c.what;
    }
}

// What a person at a terminal is told at the end of a run: what was written
// where, what is missing and why, and what to run next.
TEST_F(ConsoleE2ETest, ClosingWordAtATerminal) {
    const auto image = [&](const std::string& name, const d88build::Bytes& bytes) {
        return images_.write(name, bytes);
    };
    const auto disk = [](std::uint8_t id) { return d88build::makeSetDisk(id, fill); };
    // All four disks go into one image, in order. This is the one image here from which the full
    // 32 files can come, as MA302 needs Disk A and Disk C together.
    std::vector<d88build::Disk> set;
    for (const std::uint8_t id : {testsupport::kDiskAId, testsupport::kDiskBId,
                                  testsupport::kDiskCId, testsupport::kDiskDId}) {
        set.push_back(disk(id));
    }
    const std::string sample = image("sample.d88", d88build::serialize(set));
    const std::string c = image("c.d88", d88build::serialize(disk(testsupport::kDiskCId)));
    const std::string text = image("notes.txt", testsupport::toBytes("A text file.\n"));
    // Only the header of the sector is changed, and its data stays. The file is therefore complete
    // and counted as written, but is named as one that may be wrong.
    d88build::Bytes crc = d88build::serialize(disk(testsupport::kDiskBId));
    testsupport::patchHeader(crc, 75, 3, 0x08, 0xB0);  // MB200's second sector
    const std::string dumped = image("crc.d88", crc);
    d88build::Disk gap = disk(testsupport::kDiskBId);
    // With its only sector under another number, MA200 has nothing to give and is passed over.
    // Compare MB200 in diskBShort, which keeps one of two sectors and is written short.
    d88build::findSector(gap, 79, 5)->r = 9;  // MA200's only sector
    const std::string passed = image("gap.d88", d88build::serialize(gap));
    const std::string into = "d88cut: wrote ";
    // This local hides the fixture's folder() from here on, its own initialiser included, so the
    // method has to be called through this.
    const std::string folder = " of the 32 files of the set into " + this->folder() + "\n";
    const std::string notAcd =
        "  not in this image: Disk A, Disk C and Disk D, with 30 files of the set.\n";
    const auto holding = [&](std::uint8_t id) { return d88build::serialize(disk(id)); };
    // Holds Disk A, but under the name that the advice would otherwise suggest for an image of
    // Disk C. The suggestion must then move on to disk-c-2.d88.
    const std::string cAsC = image("disk-c.d88", holding(testsupport::kDiskAId));
    const std::string runOn =
        image("run-on.d88", d88build::serialize(d88build::runOnDisk(testsupport::kDiskAId)));
    // Returns the step for later, with copies of the name and the bytes, because it runs in the
    // loop after these arguments are gone.
    const auto put = [](const std::string& name, d88build::Bytes bytes) {
        return [name, bytes](const fs::path& work) {
            d88build::writeFile(testsupport::utf8(work / name), bytes);
        };
    };
    // The counts add up to 32 each time. Disk A alone gives 18 files, the other disks hold 13, and
    // MA302 makes the last one, as it needs pieces from both A and C. Disk C alone gives 5 + 26 +
    // 1 in the same way, while Disk B shares no file and gives 2 + 30.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* locale;
        std::string closing;  // from the closing word's first line on
        // What the current directory holds before the run.
        std::function<void(const fs::path&)> setup = nullptr;
    } cases[] = {
        {"the whole set", {exe_, sample}, "C.UTF-8", into + "32" + folder},
        // Both pieces were there: the joined file is not passed over.
        {"the joined file cannot be written",
         {exe_, sample},
         "C.UTF-8",
         into + "31" + folder +
             "  the folder held files of the set's names before: it holds all 32 names now\n"
             "    (found, not checked).\n"
             "  1 file could not be written: see the messages above.\n",
         [](const fs::path& work) { fs::create_directory(work / "MA302"); }},
        // The name given for the other disk is never the image's own, nor
        // a file that holds some other disk; one that holds it is named.
        {"Disk A in a file named for Disk C",
         {exe_, cAsC},
         "C.UTF-8",
         into + "18" + folder +
             "  not in this image: Disk B, Disk C and Disk D, with 13 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info " +
             cAsC + " disk-c-2.d88 (disk-c-2.d88 being your image of Disk C).\n"},
        {"Disk C alone, disk-a.d88 here holding Disk B",
         {exe_, c},
         "C.UTF-8",
         into + "5" + folder +
             "  not in this image: Disk A, Disk B and Disk D, with 26 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info " +
             c + " disk-a-2.d88 (disk-a-2.d88 being your image of Disk A).\n",
         put("disk-a.d88", holding(testsupport::kDiskBId))},
        {"Disk C alone, disk-a.d88 here holding Disk A",
         {exe_, c},
         "C.UTF-8",
         into + "5" + folder +
             "  not in this image: Disk A, Disk B and Disk D, with 26 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info " +
             c + " disk-a.d88 (disk-a.d88 being your image of Disk A).\n",
         put("disk-a.d88", holding(testsupport::kDiskAId))},
        // A pipe of that name is neither read nor waited on.
        {"Disk C alone, disk-a.d88 here a pipe",
         {exe_, c},
         "C.UTF-8",
         into + "5" + folder +
             "  not in this image: Disk A, Disk B and Disk D, with 26 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info " +
             c + " disk-a-2.d88 (disk-a-2.d88 being your image of Disk A).\n",
         [](const fs::path& work) {
             // Opening a pipe to read it waits for a writer, and there is none, so a program that
             // tried would hang the test here. A failed ASSERT_EQ leaves only this lambda: the
             // failure is recorded and the case still runs.
             ASSERT_EQ(mkfifo(testsupport::utf8(work / "disk-a.d88").c_str(), 0600), 0);
         }},
        // A name that would be taken for an option is advised as a path.
        {"an image whose name starts with a dash",
         {exe_, "-n.d88"},
         "C.UTF-8",
         into + "5" + folder +
             "  not in this image: Disk A, Disk B and Disk D, with 26 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info ./-n.d88 disk-a.d88 (disk-a.d88 being your image of Disk A).\n",
         put("-n.d88", holding(testsupport::kDiskCId))},
        {"Disk C alone",
         {exe_, c},
         "C.UTF-8",
         into + "5" + folder +
             "  not in this image: Disk A, Disk B and Disk D, with 26 files of the set.\n"
             "  MA302 needs Disk A and Disk C in one image. For the commands that join\n"
             "    them: d88info " +
             c + " disk-a.d88 (disk-a.d88 being your image of Disk A).\n"},
        // The locale is named as written; it need not be installed.
        {"Disk C alone, in Japanese",
         {exe_, c},
         "ja_JP.UTF-8",
         u8"d88cut: セットの 32 ファイルのうち 5 ファイルを " + this->folder() +
             u8" に書き出しました。\n"
             u8"  このイメージにないディスク: Disk A、Disk B、Disk D（セットの 26 ファイル）。\n"
             u8"  MA302 には Disk A と Disk C が一つのイメージに必要です。\n"
             u8"    つなぐコマンドは d88info " +
             c + u8" disk-a.d88 で表示できます（disk-a.d88 は Disk A のイメージ）。\n"},
        {"a text file",
         {exe_, text},
         "C.UTF-8",
         into + "0" + folder + "  " + text + " does not look like a D88 image: d88info " + text +
             " tells why.\n"},
        {"a sector dumped with an error",
         {exe_, dumped},
         "C.UTF-8",
         into + "2" + folder + notAcd +
             "  1 file taken from sectors dumped with errors, and may be wrong:\n"
             "    MB200.\n"
             "    d88info " +
             dumped + " lists them.\n"},
        {"a file passed over",
         {exe_, passed},
         "C.UTF-8",
         into + "1" + folder + notAcd +
             "  1 file passed over: the image ends early or sectors are missing;\n"
             "    d88info " +
             passed + " lists them.\n"},
        // Not "the image ends early": the disk was read as far as any disk
        // can be.
        {"a disk whose headers run on",
         {exe_, runOn},
         "C.UTF-8",
         into + "0" + folder +
             "  not in this image: Disk B, Disk C and Disk D, with 13 files of the set.\n"
             "  disk 0 not read to the end: the sector headers run on further than any\n"
             "    real disk's; d88info " +
             runOn + " tells more.\n"},
        {"a missing image", {exe_, missing()}, "C.UTF-8", cannotOpen()},
        {"two images",
         {exe_, c, sample},
         "C.UTF-8",
         "d88cut cuts one image at a time. For the commands that join several into one:\n"
         "  d88info " +
             c + " " + sample + "\n" +
             "d88cut --help tells more; d88info IMAGE tells what an image holds.\n"},
    };
    for (const auto& cs : cases) {
        // The folder is emptied before the setup runs, so that each case starts from exactly what
        // its setup puts there. Entries may be folders, such as the MA302 one, hence remove_all.
        for (const fs::directory_entry& e : fs::directory_iterator(work_.path())) {
            fs::remove_all(e.path());
        }
        // Cases without a setup hold an empty function, and calling that would throw.
        if (cs.setup) {
            cs.setup(work_.path());
        }
        const ChildRun r =
            runWith(exe_, cs.args, work_.path(), Sink::kTerminal, Sink::kTerminal, cs.locale);
        // The first 12 bytes are enough to find where the closing lines begin, such as "d88cut:
        // wrot" or "d88cut cuts ". In the Japanese case they end inside a character, which does no
        // harm as the search goes by bytes.
        const std::size_t at = r.terminal.find(cs.closing.substr(0, 12));
        // This has to stop the test: substr throws when it is given npos. The comparison after it
        // runs to the end of the terminal text, so anything printed after the closing lines fails
        // too.
        ASSERT_NE(at, std::string::npos) << cs.what << "\n" << r.terminal;
        EXPECT_TRUE(bytesEqual(cs.closing, r.terminal.substr(at))) << cs.what;
    }
}

// The closing lines name d88info and d88cut as the person can run them,
// from a folder away from the build: by their paths where PATH does not
// lead to them, bare where it does.
TEST_F(ConsoleE2ETest, ClosingLinesNameTheProgramsAsThePersonCanRunThem) {
    const std::string text = images_.write("notes.txt", testsupport::toBytes("Notes.\n"));
    // The expected paths go through the same quoting as the program's output, so a build folder
    // with a space in its name still matches.
    const std::string info = platform::commandWord(testsupport::toolPath(D88INFO_EXE_NAME));
    const std::string cut = platform::commandWord(exe_);
    const std::string notD88 = " does not look like a D88 image: ";
    {
        // PATH leads to a folder that holds only the image, so neither program can be found by its
        // bare name. The block ends this setting before the second PATH is made.
        const testsupport::ScopedPath path(testsupport::utf8(images_.path()));
        const ChildRun r =
            runWith(exe_, text, work_.path(), Sink::kTerminal, Sink::kTerminal, "C.UTF-8");
        // The words before the command are part of the search on purpose. A search for "d88info"
        // alone would also match the end of a full path and could not tell the two forms apart.
        EXPECT_NE(r.terminal.find(notD88 + info + " " + text + " tells why.\n"), std::string::npos)
            << r.terminal;
        // The list is spelled out as a vector to choose the form of runWith that takes all
        // arguments, here just the program's name and no image.
        const ChildRun usage =
            runWith(exe_, std::vector<std::string>{exe_}, work_.path(), Sink::kTerminal,
                    Sink::kTerminal, "C.UTF-8");
        EXPECT_NE(usage.terminal.find(cut + " --help tells more; " + info +
                                      " IMAGE tells what an image holds.\n"),
                  std::string::npos)
            << usage.terminal;
    }
    // The folder of the programs comes first on PATH now, so the bare name d88info leads to the
    // one from this build.
    const testsupport::ScopedPath path(
        testsupport::utf8(fs::u8path(exe_).parent_path()) + ":/usr/bin:/bin");
    const ChildRun r =
        runWith(exe_, text, work_.path(), Sink::kTerminal, Sink::kTerminal, "C.UTF-8");
    EXPECT_NE(r.terminal.find(notD88 + "d88info " + text + " tells why.\n"), std::string::npos)
        << r.terminal;
}

// Disks cut one at a time into one folder: the last run says what the
// folder holds of the set by now, not only what its own image gave.
TEST_F(ConsoleE2ETest, ClosingLinesTellWhatTheFolderHoldsOfTheSet) {
    std::string last;
    // The work folder is left as it is between these runs, so the files add up: 18 after Disk A,
    // then 20, 25 and 31.
    for (const std::uint8_t id : {testsupport::kDiskAId, testsupport::kDiskBId,
                                  testsupport::kDiskCId, testsupport::kDiskDId}) {
        const std::string image = images_.write(
            "disk-" + std::to_string(id) + ".d88",
            d88build::serialize(d88build::makeSetDisk(id, fill)));
        const ChildRun r =
            runWith(exe_, image, work_.path(), Sink::kTerminal, Sink::kTerminal, "C.UTF-8");
        EXPECT_EQ(r.status, 0);
        // Only the first run starts in an empty folder, so it alone must not speak of files held
        // before. The three after it must.
        const bool first = id == testsupport::kDiskAId;
        EXPECT_EQ(r.terminal.find("the folder held") == std::string::npos, first) << r.terminal;
        last = r.terminal;
    }
    const std::size_t at = last.find("d88cut: wrote");
    ASSERT_NE(at, std::string::npos) << last;
    // The first line counts this run alone, Disk D's 6 files, and the next counts the folder.
    // MA302 is still missing although both its disks were cut, because Disk A and Disk C were
    // never in one image.
    EXPECT_TRUE(bytesEqual(
        "d88cut: wrote 6 of the 32 files of the set into " + folder() +
            "\n"
            "  the folder held files of the set's names before: it now holds 31 of the 32\n"
            "    names (found, not checked); missing:\n"
            "    MA302.\n"
            "  not in this image: Disk A, Disk B and Disk C, with 26 files of the set.\n",
        last.substr(at)));
}

// In a folder that lets files be added but none be replaced, a file whose
// name is taken stays as it was, and the closing lines say why.
TEST_F(ConsoleE2ETest, AppendOnlyFolderIsSaidToBeOne) {
    // The flag is set on a folder of its own inside the work folder, so the work folder itself is
    // not restricted.
    const fs::path folder = work_.path() / "append-only";
    fs::create_directory(folder);
    const d88build::Bytes old = testsupport::toBytes("an old MA200\n");
    d88build::writeFile(testsupport::utf8(folder / "MA200"), old);
    // The flag and the path reach the shell as $0 and $1 and are not part of the script text, so
    // no character in the path is read as shell syntax. Messages are dropped, as a failure only
    // leads to a skip.
    const auto chattr = [&](const char* flag) {
        return testsupport::runProcess("/bin/sh", {"-c", "chattr \"$0\" \"$1\" 2>/dev/null", flag,
                                                   testsupport::utf8(folder)},
                                       work_.path())
                   .exitStatus == 0;
    };
    if (!chattr("+a")) {
        GTEST_SKIP() << "chattr +a does not work here: it takes root, and a file system with "
                        "the flag";
    }
    const ChildRun r = runWith(exe_, diskB(), folder, Sink::kTerminal, Sink::kTerminal, "C.UTF-8");
    // The flag comes off right after the run, before any check that could leave the test. Files in
    // an append-only folder cannot be deleted, so a flag left on would keep the temporary folder
    // from being removed.
    EXPECT_TRUE(chattr("-a"));
    EXPECT_EQ(r.status, 1);
    const std::string shownFolder = testsupport::utf8(fs::canonical(folder));
    // MB200 is new and can be added, while MA200 is taken and cannot be replaced. So 1 file is
    // written, but 2 names are found, the old MA200 being one of them.
    const std::string closing =
        "d88cut: wrote 1 of the 32 files of the set into " + shownFolder +
        "\n"
        "  the folder held files of the set's names before: it now holds 2 of the 32\n"
        "    names (found, not checked); missing:\n"
        "    DRIVER, MA100, MA101, MA102, MA103, MA104, MA105, MA106 and 22 more.\n"
        "  not in this image: Disk A, Disk C and Disk D, with 30 files of the set.\n"
        "  1 file could not be written: see the messages above.\n"
        "  the folder " +
        shownFolder +
        " lets files be added but none be replaced (it is append-only):\n"
        "    run d88cut in a folder that does not hold the files yet.\n";
    const std::size_t at = r.terminal.find("d88cut: wrote");
    ASSERT_NE(at, std::string::npos) << r.terminal;
    EXPECT_TRUE(bytesEqual(closing, r.terminal.substr(at)));
    EXPECT_NE(r.terminal.find("MA200: cannot be written: " + std::string(std::strerror(EPERM))),
              std::string::npos)
        << r.terminal;
    // The old content must be whole: a refused replacement may neither empty the file nor write
    // part of it.
    EXPECT_TRUE(bytesEqual(old, d88build::readFile(testsupport::utf8(folder / "MA200"))));
}

TEST_F(ConsoleE2ETest, LostOutputEndsTheRunWithStatusOne) {
    // A write to a full device fails with ENOSPC and one to a closed descriptor with EBADF. The
    // message has to carry the reason for the stream that was lost.
    const std::string full =
        std::string("d88cut: cannot write to standard output: ") + std::strerror(ENOSPC) + "\n";
    const std::string closed =
        std::string("d88cut: cannot write to standard output: ") + std::strerror(EBADF) + "\n";
    // Linux has /dev/full, but other systems may not. Only the cases that need it are left out
    // there, and the closed streams are still tested.
    const bool haveFull = access("/dev/full", W_OK) == 0;
    // The cases that lose standard error alone use the short disk, because its warning is what
    // there is to write there. Plain Disk B has no message for that stream, so nothing would be
    // lost.
    const struct {
        const char* what;
        bool needsFull;
        std::string image;
        Sink out, err;
        std::string errFile;
    } cases[] = {
        {"standard output full", true, diskB(), Sink::kFull, Sink::kFile, full},
        {"standard output closed", false, diskB(), Sink::kClosed, Sink::kFile, closed},
        {"standard error full", true, diskBShort(), Sink::kFile, Sink::kFull, ""},
        {"standard error closed", false, diskBShort(), Sink::kFile, Sink::kClosed, ""},
        {"both closed", false, diskB(), Sink::kClosed, Sink::kClosed, ""},
    };
    for (const auto& c : cases) {
        if (c.needsFull && !haveFull) {
            continue;
        }
        // The folder is emptied so that the check of file names at the end speaks for this run and
        // not for files that an earlier case cut.
        for (const fs::directory_entry& e : fs::directory_iterator(work_.path())) {
            fs::remove(e.path());
        }
        const ChildRun r = runWith(exe_, c.image, work_.path(), c.out, c.err, "C");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(bytesEqual(c.errFile, r.err)) << c.what;
        // Losing standard error must not cost anything on standard output, which still holds every
        // line of the run.
        if (c.out == Sink::kFile) {
            EXPECT_TRUE(bytesEqual(diskBOut_, r.out)) << c.what;
        }
        // The files are cut all the same.
        EXPECT_EQ(work_.fileNames(), (std::vector<std::string>{"MA200", "MB200"})) << c.what;
    }
}

#endif

}  // namespace
