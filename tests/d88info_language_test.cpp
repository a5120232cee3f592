// d88info's report in Japanese: every text of the catalogue, and the report
// of every shape of image the d88info tests use, read as a Japanese reader
// would meet it; and the language a person at a terminal and a program get.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_words.h"
#include "platform/console.h"
#include "platform/shown_text.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"
#include "d88info/info_report.h"
#include "d88info/text_catalogue.h"
#include "d88info/text_printer.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <thread>
#endif


namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;
using platform::CommandSystem;
using platform::Language;
using testsupport::TempDir;

// What a Japanese line may hold in ASCII letters besides its own words:
// the names of the set's files and disks, the media, sector IDs, hex
// numbers, and the technical words and commands a Japanese user of D88
// tools reads as they are. Names from outside are quoted, or are the
// model's own paths, and are taken out before the line is looked at.
const std::regex kAllowed(
    "Disk [ABCD]|DRIVER|M[AB][0-9]{3}|0x[0-9A-Fa-f]+|[0-9]+[DH]+|D88|CRC|UTF-8|GiB|ID|"
    "Windows|PowerShell|cmd|d88cut|d88info(\\.exe)?");
// English left in a line: a word of three letters or more, or one of the
// short words English sentences cannot do without.
const std::regex kEnglish("[A-Za-z]{3,}|\\b(of|to|is|on|in|at|by|no|or|as|it|an|be)\\b");

// The English a Japanese line still holds, once quoted names, `names` and
// the allowed words are taken out; "" when there is none.
std::string englishIn(std::string line, const std::vector<std::string>& names) {
    line = std::regex_replace(line, std::regex("\"[^\"]*\""), " ");
    for (const std::string& name : names) {
        for (std::size_t at; !name.empty() && (at = line.find(name)) != std::string::npos;) {
            line.replace(at, name.size(), " ");
        }
    }
    line = std::regex_replace(line, kAllowed, " ");
    std::smatch found;
    return std::regex_search(line, found, kEnglish) ? found.str() : "";
}

// Whether a line is a command to be typed, which is the same in every
// language.
bool isCommand(const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    for (const char* verb : {"cat ", "cmd ", "d88cut "}) {
        if (at != std::string::npos && line.compare(at, std::strlen(verb), verb) == 0) {
            return true;
        }
    }
    return false;
}

// The lines of a report that are never wrapped: a file's, the lines under
// it, a track's listing and a name quoted alone.
const std::regex kUnwrapped(u8"^    (DRIVER|M[AB][0-9]{3}|トラック)|^ {20}|^      \"");

// The columns a line of the report takes: a character outside ASCII in
// the Japanese texts is a wide one.
std::size_t columns(const std::string& line) {
    std::size_t n = 0;
    for (const char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        n += u < 0x80 ? 1 : (u & 0xC0) == 0xC0 ? 2 : 0;
    }
    return n;
}

TEST(D88InfoJapanese, EveryTextOfTheCatalogueIsJapanese) {
    const d88info::text::Wording ja(Language::kJapanese, CommandSystem::kPosix);
    const d88info::text::Wording en(Language::kEnglish, CommandSystem::kPosix);
    const int last = static_cast<int>(d88info::text::Text::kDropImage);
    for (int i = 0; i <= last; ++i) {
        const auto id = static_cast<d88info::text::Text>(i);
        SCOPED_TRACE(en(id));
        EXPECT_EQ(englishIn(ja(id), {}), "") << ja(id);
        // Every value the English text is given, the Japanese one shows.
        for (char slot = '1'; slot <= '5'; ++slot) {
            const std::string mark = std::string("%") + slot;
            EXPECT_EQ(en(id).find(mark) != std::string::npos,
                      ja(id).find(mark) != std::string::npos)
                << mark;
        }
    }
}

Bytes image(std::uint8_t id) {
    return d88build::serialize(d88build::makeSetDisk(id, testsupport::fillFor(id)));
}

Disk setDisk(std::uint8_t id) {
    return d88build::makeSetDisk(id, testsupport::fillFor(id));
}

// A disk of another system: 16 sectors of 256 bytes on four tracks.
Disk otherSystemsDisk() {
    Disk other;
    other.name = "GAME DISK";
    for (int t = 0; t < 4; ++t) {
        for (int r = 1; r <= 16; ++r) {
            d88build::Sector s;
            s.c = static_cast<std::uint8_t>(t >> 1);
            s.h = static_cast<std::uint8_t>(t & 1);
            s.r = static_cast<std::uint8_t>(r);
            s.n = 1;
            s.data.assign(256, 0xE5);
            other.tracks[t].sectors.push_back(s);
        }
    }
    return other;
}

// A set of images as a test of d88info gives them.
struct Shape {
    std::string what;
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<std::string> args;  // the images, as named in their folder
    bool listSectors = false;
};

std::vector<Shape> damagedShapes() {
    Disk shortAndMissing = setDisk(testsupport::kDiskAId);
    d88build::findSector(shortAndMissing, 34, 3)->r = 9;
    shortAndMissing.tracks[40].sectors.erase(shortAndMissing.tracks[40].sectors.begin());
    d88build::findSector(shortAndMissing, 76, 2)->data.resize(500);
    d88build::findSector(shortAndMissing, 69, 5)->data.resize(100);
    shortAndMissing.name = std::string("DISK\x01\xFF", 6);
    Disk unknown = setDisk(testsupport::kDiskAId);
    d88build::findSector(unknown, 48, 1)->data[2] = 0x77;
    Disk tiny = setDisk(testsupport::kDiskAId);
    d88build::findSector(tiny, 48, 1)->data.resize(2);
    Disk noId = setDisk(testsupport::kDiskAId);
    noId.tracks.erase(48);
    noId.media = 0x30;
    Disk b = setDisk(testsupport::kDiskBId);
    d88build::Sector second = *d88build::findSector(b, 75, 2);
    b.tracks[75].sectors.push_back(second);
    Bytes dumped = d88build::serialize(b);
    testsupport::patchHeader(dumped, 75, 3, 0x08, 0xB0);
    testsupport::patchHeader(dumped, 79, 5, 0x07, 0x10);
    testsupport::patchHeader(dumped, 79, 5, 0x06, 0x40);
    testsupport::patchHeader(dumped, 79, 5, 0x08, 0x0A);
    Disk runOn = setDisk(testsupport::kDiskAId);
    d88build::makeTrackRunOn(runOn, 34);
    return {
        {"short and missing sectors",
         {{"a.d88", d88build::serialize({shortAndMissing, setDisk(testsupport::kDiskCId)})}},
         {"a.d88"}},
        {"disks not recognised",
         {{"x.d88", d88build::serialize({unknown, tiny, noId})}},
         {"x.d88"}},
        {"sectors dumped with errors", {{"b.d88", dumped}}, {"b.d88"}},
        {"headers that run on", {{"a.d88", d88build::serialize(runOn)}}, {"a.d88"}},
    };
}

std::vector<Shape> foreignShapes() {
    Bytes text;
    for (int i = 0; i < 300; ++i) {
        const std::string row = "This is a text file, renamed.\n";
        text.insert(text.end(), row.begin(), row.end());
    }
    Disk unformatted = otherSystemsDisk();
    for (int t = 4; t < 8; ++t) {
        d88build::Sector zero;
        zero.r = 0;
        zero.n = 0;
        zero.sectorCount = 0;
        unformatted.tracks[t].sectors.assign(400, zero);
    }
    Disk negative;
    negative.sizeField = -5;
    Disk hostile;
    for (int i = 0; i < 1025; ++i) {
        d88build::Sector s;
        s.sectorCount = 0xFFFF;
        hostile.tracks[0].sectors.push_back(s);
    }
    for (int t = 1; t < 164; ++t) {
        hostile.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize);
    }
    Disk mixed = otherSystemsDisk();
    mixed.tracks[3].sectors[5].data.resize(128);
    mixed.tracks[3].sectors[5].n = 0;
    return {
        {"shorter than a disk header", {{"short.d88", Bytes(500, 0x41)}}, {"short.d88"}},
        {"a text file", {{"notes.d88", text}}, {"notes.d88"}},
        {"another system's disk",
         {{"other.d88", d88build::serialize(otherSystemsDisk())}},
         {"other.d88"}},
        {"sectors of mixed sizes", {{"mixed.d88", d88build::serialize(mixed)}}, {"mixed.d88"}},
        {"unformatted tracks", {{"zero.d88", d88build::serialize(unformatted)}}, {"zero.d88"}},
        {"a negative size field",
         {{"negative.d88", d88build::serialize({negative, setDisk(testsupport::kDiskBId)})}},
         {"negative.d88"}},
        {"66 disks", {{"66.d88", d88build::serialize(std::vector<Disk>(66, Disk{}))}}, {"66.d88"}},
        {"a listing that stays small",
         {{"hostile.d88", d88build::serialize(std::vector<Disk>(3, hostile))}},
         {"hostile.d88"},
         true},
    };
}

std::vector<Shape> joinedShapes() {
    Bytes trailing = image(testsupport::kDiskBId);
    trailing.resize(trailing.size() + 100, 0x1A);
    Bytes cutShort = image(testsupport::kDiskAId);
    cutShort.resize(cutShort.size() - 1000);
    Disk negative;
    negative.sizeField = -5;
    Disk longer = setDisk(testsupport::kDiskAId);
    longer.tracks[34].sectors.erase(longer.tracks[34].sectors.begin() + 4);
    Disk shorter = setDisk(testsupport::kDiskAId);
    shorter.tracks[34].sectors.erase(shorter.tracks[34].sectors.begin() + 3);
    return {
        {"the set in one image",
         {{"set.d88",
           d88build::serialize({setDisk(testsupport::kDiskAId), setDisk(testsupport::kDiskBId),
                                setDisk(testsupport::kDiskCId), setDisk(testsupport::kDiskDId)})}},
         {"set.d88"},
         true},
        {"the four disks apart",
         {{"a.d88", image(testsupport::kDiskAId)},
          {"b.d88", image(testsupport::kDiskBId)},
          {"c.d88", image(testsupport::kDiskCId)},
          {"d.d88", image(testsupport::kDiskDId)}},
         {"a.d88", "b.d88", "c.d88", "d.d88"}},
        {"trailing bytes before the next image",
         {{"b.d88", trailing}, {"d.d88", image(testsupport::kDiskDId)}},
         {"b.d88", "d.d88"}},
        {"an image cut short before the next",
         {{"a.d88", cutShort}, {"c.d88", image(testsupport::kDiskCId)}},
         {"a.d88", "c.d88"}},
        {"an image that ends the search",
         {{"n.d88", d88build::serialize(negative)}, {"c.d88", image(testsupport::kDiskCId)}},
         {"n.d88", "c.d88"}},
        {"more than 64 disks together",
         {{"many.d88", d88build::serialize(std::vector<Disk>(64, Disk{}))},
          {"b.d88", image(testsupport::kDiskBId)}},
         {"many.d88", "b.d88"}},
        {"a longer short copy, then a shorter",
         {{"longer.d88", d88build::serialize(longer)},
          {"shorter.d88", d88build::serialize(shorter)}},
         {"longer.d88", "shorter.d88"}},
    };
}

std::vector<Shape> namingShapes() {
    std::vector<Shape> shapes = {
        {"Disk A alone", {{"a b.d88", image(testsupport::kDiskAId)}}, {"a b.d88"}},
        {"Disk C alone", {{"c.d88", image(testsupport::kDiskCId)}}, {"c.d88"}},
        {"the image under an output name", {{"MA200", image(testsupport::kDiskBId)}}, {"MA200"}},
        {"names passed over for the joined image",
         {{"a.d88", image(testsupport::kDiskAId)},
          {"c.d88", image(testsupport::kDiskCId)},
          {"set.d88", {1, 2, 3}},
          {"set-2.d88", {1, 2, 3}}},
         {"a.d88", "c.d88"}},
        {"a stand-in name that is the image",
         {{"disk-c.d88", image(testsupport::kDiskAId)}},
         {"disk-c.d88"}},
        {"a stand-in name that holds another disk",
         {{"a.d88", image(testsupport::kDiskAId)}, {"disk-c.d88", image(testsupport::kDiskBId)}},
         {"a.d88"}},
        {"a name the Windows command cannot take",
         {{"a.d88", image(testsupport::kDiskAId)}, {"c$1.d88", image(testsupport::kDiskCId)}},
         {"a.d88", "c$1.d88"}},
        {"a name with a dash", {{"-n.d88", image(testsupport::kDiskAId)}}, {"./-n.d88"}},
    };
#ifndef _WIN32
    shapes.push_back({"names that would not show",
                      {{"a.d88", image(testsupport::kDiskAId)},
                       {"esc\x1B]0;T\x07.d88", image(testsupport::kDiskCId)},
                       {"latin1\xE9.d88", image(testsupport::kDiskCId)}},
                      {"a.d88", "esc\x1B]0;T\x07.d88", "latin1\xE9.d88"}});
#endif
    return shapes;
}

// The names the report of `run` may show as they are: the images, the
// files the commands name, and every name passed over for them.
std::vector<std::string> namesOf(const d88info::RunReport& run) {
    std::vector<std::string> names;
    std::vector<const d88info::JoinPlan*> plans;
    for (const d88info::ImageReport& image : run.images) {
        names.push_back(platform::escapedForDisplay(image.path));
        if (image.lonePieceJoin) {
            plans.push_back(&*image.lonePieceJoin);
        }
    }
    if (run.joined && run.joined->join) {
        plans.push_back(&*run.joined->join);
    }
    for (const d88info::JoinPlan* plan : plans) {
        names.push_back(plan->target.name);
        for (const d88info::PassedOver& p : plan->target.passedOver) {
            names.push_back(p.name);
        }
        for (const d88info::JoinInput& input : plan->images) {
            names.insert(names.end(), {input.path, platform::escapedForDisplay(input.piped)});
            for (const d88info::PassedOver& p : input.passedOver) {
                names.push_back(p.name);
            }
        }
    }
    // Longest first, so that no shorter name takes a piece of a longer.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

// The report of `run` in Japanese, for `system`.
std::string japanese(const d88info::RunReport& run, CommandSystem system) {
    const d88info::text::Wording w(Language::kJapanese, system);
    std::ostringstream out;
    for (const d88info::ImageReport& image : run.images) {
        d88info::text::printImage(out, w, image);
    }
    if (run.joined) {
        d88info::text::printJoined(out, w, *run.joined);
    }
    return out.str();
}

// No line of the Japanese report is left in English, apart from names,
// numbers and commands; the lines it wraps fit the terminal; and it tells
// of every file the English report tells of.
void checkJapanese(const d88info::RunReport& run) {
    const std::vector<std::string> names = namesOf(run);
    // The rule finds the English of the English report: it does not pass
    // anything.
    std::ostringstream english;
    const d88info::text::Wording en(Language::kEnglish, CommandSystem::kPosix);
    for (const d88info::ImageReport& image : run.images) {
        d88info::text::printImage(english, en, image);
    }
    bool englishFound = false;
    for (const std::string& line : testsupport::linesOf(english.str())) {
        englishFound = englishFound || (!isCommand(line) && !englishIn(line, names).empty());
    }
    EXPECT_TRUE(englishFound) << english.str();
    for (const CommandSystem system : {CommandSystem::kPosix, CommandSystem::kWindows}) {
        const std::string report = japanese(run, system);
        for (const std::string& line : testsupport::linesOf(report)) {
            if (isCommand(line)) {
                continue;
            }
            EXPECT_EQ(englishIn(line, names), "") << line << "\n\n" << report;
            // A file's line and what follows it, an ID line and a quoted
            // name are not wrapped, in any language.
            const bool unwrapped = std::regex_search(line, kUnwrapped);
            EXPECT_TRUE(unwrapped || columns(line) <= 79) << line;
        }
        for (const d88info::ImageReport& image : run.images) {
            for (const d88info::SetFileReport& file : image.record.files) {
                EXPECT_NE(report.find(file.name), std::string::npos) << file.name;
            }
        }
    }
}

TEST(D88InfoJapanese, NoLineIsLeftInEnglish) {
    std::vector<Shape> shapes = damagedShapes();
    for (const std::vector<Shape>& more : {foreignShapes(), joinedShapes(), namingShapes()}) {
        shapes.insert(shapes.end(), more.begin(), more.end());
    }
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TempDir dir;
        for (const auto& [name, bytes] : shape.files) {
            dir.write(name, bytes);
        }
        const testsupport::InFolder in(dir.path());
        std::ostringstream err;
        const d88info::RunReport run = d88info::analyse(shape.args, shape.listSectors, err);
        ASSERT_EQ(run.images.size(), shape.args.size()) << err.str();
        checkJapanese(run);
    }
    // The sample, as a user first meets the tools.
    std::ostringstream err;
    checkJapanese(d88info::analyse({D88CUT_SAMPLE_IMAGE}, true, err));
}

#ifndef _WIN32

// A pipe's bytes are saved to a file first, and the Japanese report says so.
TEST(D88InfoJapanese, APipe) {
    TempDir dir;
    const std::string fifo = dir.file("a.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const Bytes bytes = image(testsupport::kDiskAId);
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    });
    const testsupport::InFolder in(dir.path());
    std::ostringstream err;
    const d88info::RunReport run = d88info::analyse({"a.fifo"}, false, err);
    writer.join();
    ASSERT_EQ(run.images.size(), 1u) << err.str();
    EXPECT_NE(japanese(run, CommandSystem::kPosix).find(u8"a.fifo はパイプです。"),
              std::string::npos);
    checkJapanese(run);
}

// What arrived on a pseudo-terminal standing for standard output, with
// standard error in a file, from d88info `args` run in `cwd` with LC_ALL and
// LANG set to `locale`; or, without a terminal, standard output in a file.
struct Ran {
    int status = -1;
    std::string out, err;
};

Ran runAt(const std::vector<std::string>& args, const fs::path& cwd, const char* locale,
          bool terminal) {
    const std::string exe = testsupport::toolPath(D88INFO_EXE_NAME);
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    using testsupport::Sink;
    const testsupport::ChildRun run = testsupport::runWith(
        exe, argv, cwd, terminal ? Sink::kTerminal : Sink::kFile, Sink::kFile, locale);
    return Ran{run.status, terminal ? run.terminal : run.out, run.err};
}

// The report of `run` as d88info prints it in `language`.
std::string printed(const d88info::RunReport& run, Language language) {
    std::ostringstream out;
    d88info::TextPrinter printer(out, language);
    for (const d88info::ImageReport& image : run.images) {
        printer.image(image);
    }
    if (run.joined) {
        printer.joined(*run.joined);
    }
    return out.str();
}

// The report is in Japanese where standard output is a terminal that shows
// UTF-8 to a user whose language is Japanese; in English to anyone else, and
// to a pipe or a file whatever the language. --json is the same everywhere.
TEST(D88InfoLanguage, JapaneseAtAJapaneseTerminalOnly) {
    TempDir dir;
    dir.write("a.d88", image(testsupport::kDiskAId));
    dir.write("c.d88", image(testsupport::kDiskCId));
    const std::vector<std::string> images = {"a.d88", "c.d88"};
    std::string english, japaneseReport;
    {
        const testsupport::InFolder in(dir.path());
        std::ostringstream err;
        const d88info::RunReport run = d88info::analyse(images, false, err);
        ASSERT_TRUE(run.joined.has_value()) << err.str();
        english = printed(run, Language::kEnglish);
        japaneseReport = printed(run, Language::kJapanese);
    }
    ASSERT_NE(japaneseReport, english);
    const struct {
        const char* what;
        const char* locale;
        bool terminal;
        const std::string& expected;
    } cases[] = {
        {"a Japanese user at a UTF-8 terminal", "ja_JP.UTF-8", true, japaneseReport},
        {"an English user at a UTF-8 terminal", "C.UTF-8", true, english},
        {"a Japanese user at a terminal that is not UTF-8", "ja_JP.eucJP", true, english},
        {"a Japanese user, into a file", "ja_JP.UTF-8", false, english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = runAt(images, dir.path(), c.locale, c.terminal);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_TRUE(testsupport::bytesEqual(c.expected, ran.out));
    }
    const Ran json = runAt({"--json", "a.d88", "c.d88"}, dir.path(), "ja_JP.UTF-8", true);
    const Ran plain = runAt({"--json", "a.d88", "c.d88"}, dir.path(), "C", false);
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(testsupport::bytesEqual(plain.out, json.out));
}

#endif

}  // namespace
