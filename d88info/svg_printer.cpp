/*
 * Draws disk maps as one SVG document, built up as text. MapCollector::image gathers and renumbers
 * the maps of each image; printSvg gives them all one size, taken from the widest track, and calls
 * drawMap for each, which goes down through drawTrack to drawCell and drawMore and ends with
 * drawLegend. These append to one string, which drawMap then writes to the stream. writeSvg runs
 * printSvg into memory and puts the result in a file. Names ending in 10 hold tenths of a pixel,
 * so that a cell can be split without floating point.
 */
#include "d88info/svg_printer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "d88/sector.h"
#include "d88info/image_analysis.h"
#include "d88info/text_words.h"
#include "platform/shown_text.h"
#include "platform/utf8_path.h"
#include "platform/wording.h"

namespace d88info {

namespace {

using platform::Language;

// A cell is a sector; a row, a track.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 7;
// The pitch is the cell's width of 12 and a gap of 1, and kPitchY likewise the height of 7 and 1.
// A larger cell needs a larger pitch, or neighbours touch.
constexpr int kPitchX = 13;
constexpr int kPitchY = 8;
constexpr int kRowsLeft = 30;  // the row labels, before the cells
constexpr int kRowsTop = 34;   // the title, above the rows
constexpr int kFewestColumns = 5;
constexpr int kMoreColumns = 2;  // the cell that counts the headers not drawn
constexpr int kLegendGap = 14;
constexpr int kLegendWidth = 124;
constexpr int kLegendPitch = 12;
constexpr int kMapGap = 16;
constexpr int kMapsAcross = 4;

const char kUnusedFill[] = "#d4d4d4";
const char kMissingStroke[] = "#b00020";
const char kMarkFill[] = "#000000";

enum class Text { kDisk, kNotOfSet, kHeaderUnread, kUnused, kMissing, kDoubtful };

// Both languages side by side, so that a change to one is made to the
// other; %1 stands for the value a text is given.
struct Texts {
    Text id;
    const char* english;
    const char* japanese;
};

constexpr Texts kTexts[] = {
    {Text::kDisk, "disk %1", u8"ディスク %1"},
    {Text::kNotOfSet, "not a disk of the set", u8"セットのディスクではありません"},
    {Text::kHeaderUnread, "its header could not be read", u8"ヘッダを読めませんでした"},
    {Text::kUnused, "not used by the set", u8"セットで使わないセクタ"},
    {Text::kMissing, "missing", u8"欠けているセクタ"},
    {Text::kDoubtful, "doubtful", u8"疑わしいセクタ"},
};

// The first entry with the id is used, and an id that is not in the table gives an empty string.
// Only kDisk has a %1, so the other texts are asked for without a value. The function shares its
// name with the namespace text: text(...) is this function, while text::joined reaches into the
// namespace.
std::string text(Text id, Language language, const std::string& value = "") {
    for (const Texts& t : kTexts) {
        if (t.id == id) {
            return platform::filled(language == Language::kJapanese ? t.japanese : t.english,
                                    {value});
        }
    }
    return "";
}

// Makes a text fit for element content and for attributes in double quotes. One pass over the
// input means an ampersand it has just added is not escaped again. Working by bytes leaves UTF-8
// whole, as the bytes of its longer characters are never ASCII.
std::string escaped(const std::string& raw) {
    std::string s;
    for (const char ch : raw) {
        switch (ch) {
            case '&':
                s += "&amp;";
                break;
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '"':
                s += "&quot;";
                break;
            default:
                s += ch;
        }
    }
    return s;
}

// A length in tenths of a pixel, as SVG writes it: "6", "4.5".
std::string tenths(int value) {
    // Integer division and remainder give the two parts, for values of zero or more: 425 becomes
    // "42.5", and 300 becomes "30" with no point.
    std::string s = std::to_string(value / 10);
    if (value % 10 != 0) {
        s += '.';
        s += static_cast<char>('0' + value % 10);
    }
    return s;
}

// Each file of the set has its own colour, the same on every disk: hues a
// golden angle apart, so that files cut one after the other differ.
std::string fileColour(const std::string& name) {
    const std::vector<SetFileReport>& files = setFiles();
    std::size_t i = 0;
    while (i < files.size() && files[i].name != name) {
        ++i;
    }
    // The file's place in the set fixes its colour: places 0, 1, 2 and 3 get hues 0, 137, 274 and
    // 51 (411 less 360), light and dark by turns. A name that is not in the set gets the place
    // after the last file.
    return "hsl(" + std::to_string(i * 137 % 360) + ",65%," + (i % 2 == 0 ? "58%" : "42%") + ")";
}

// The mask keeps the low eight bits, so the result has two digits whatever the value: 0 gives
// "00", 0xB0 gives "B0".
std::string hexByte(int value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

// Why a cell is doubtful, in the words the page looks up.
std::string doubtReasons(const DiskMap::Cell& c) {
    // A cell can have several reasons: status 0xB0 and one later duplicate give "status
    // duplicate".
    std::vector<std::string> reasons;
    if (c.status != 0) {
        reasons.push_back("status");
    }
    if (c.deleted != 0) {
        reasons.push_back("deleted");
    }
    if (c.density != d88::kDoubleDensity) {
        reasons.push_back("density");
    }
    if (c.laterDuplicates > 0) {
        reasons.push_back("duplicate");
    }
    return text::joined(reasons, " ");
}

// Builds the attributes that drawCell puts into a tag already opened, hence the space before each.
// The ID is in decimal: C 0, H 0, R 1, N 2 gives "0 0 1 2". File names go in as they are, parted
// by spaces, so a name in the set must hold no space, quote or ampersand.
std::string cellData(const DiskMap::Cell& c) {
    std::string s = " data-c=\"" + std::to_string(c.id.c) + ' ' + std::to_string(c.id.h) + ' ' +
                    std::to_string(c.id.r) + ' ' + std::to_string(c.id.n) + '"';
    if (c.onTrack) {
        s += " data-s=\"" + hexByte(c.status) + '"';
    } else {
        s += " data-m=\"1\"";
    }
    if (!c.files.empty()) {
        s += " data-f=\"" + text::joined(c.files, " ") + '"';
    }
    if (c.doubtful) {
        s += " data-w=\"" + doubtReasons(c) + '"';
    }
    return s;
}

// Leaves the tag open, so that the caller can add a stroke or the cell's data; each caller has to
// close it. Position and width across are in tenths of a pixel, y in whole pixels: x10 300 and
// width10 120 give x 30 and width 12.
std::string rect(int x10, int y, int width10, const std::string& fill) {
    return "<rect x=\"" + tenths(x10) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           tenths(width10) + "\" height=\"" + std::to_string(kCellHeight) + "\" fill=\"" + fill +
           '"';
}

std::string missingMark(int x, int y) {
    // The box is drawn half a pixel in from each side, 11 wide in a cell of 12, so that its
    // stroke, which SVG centres on the edge, stays within the cell's width. The line then runs
    // from the bottom left corner to the top right.
    return rect(x * 10 + 5, y, kCellWidth * 10 - 10, "#ffffff") + " stroke=\"" + kMissingStroke +
           "\" stroke-dasharray=\"2 1\"/><path d=\"M" + std::to_string(x) + ' ' +
           std::to_string(y + kCellHeight) + "l" + std::to_string(kCellWidth) + ' ' +
           std::to_string(-kCellHeight) + "\" stroke=\"" + kMissingStroke + "\"/>";
}

std::string doubtMark(int x, int y) {
    // A triangle in the top right corner: 6 to the right along the top edge, 6 down, and back to
    // the start. It covers part of the cell only, so the file's colour still shows.
    return "<path d=\"M" + std::to_string(x + kCellWidth - 6) + ' ' + std::to_string(y) +
           "h6v6z\" fill=\"" + kMarkFill + "\"/>";
}

void drawCell(std::string& s, const DiskMap::Cell& c, int x, int y) {
    // A sector that no file uses still counts as one part, so that it is drawn once, in grey.
    const std::size_t parts = std::max<std::size_t>(c.files.size(), 1);
    const auto fillOf = [&](std::size_t i) {
        return c.files.empty() ? std::string(kUnusedFill) : fileColour(c.files[i]);
    };
    // The common case needs a single element, which carries the data itself. Other cells are made
    // of several shapes, so a group around them carries the data once.
    if (parts == 1 && c.onTrack && !c.doubtful) {
        s += rect(x * 10, y, kCellWidth * 10, fillOf(0)) + cellData(c) + "/>\n";
        return;
    }
    s += "<g" + cellData(c) + '>';
    if (!c.onTrack) {
        s += missingMark(x, y);
    } else {
        const int width10 = kCellWidth * 10;
        for (std::size_t i = 0; i < parts; ++i) {
            // Each part starts where the one before it ends, as both edges come from the same
            // formula, and rounding leaves no gap: two files give 0 to 60 and 60 to 120, seven
            // start with 0 to 17 and 17 to 34.
            const int from = static_cast<int>(static_cast<std::size_t>(width10) * i / parts);
            const int to = static_cast<int>(static_cast<std::size_t>(width10) * (i + 1) / parts);
            s += rect(x * 10 + from, y, to - from, fillOf(i)) + "/>";
        }
    }
    if (c.doubtful) {
        s += doubtMark(x, y);
    }
    s += "</g>\n";
}

void drawMore(std::string& s, const DiskMap::Track& track, int x, int y) {
    // Two pitches less the gap after the last cell: 26 - 1 = 25 pixels. Half of that in tenths is
    // width * 5, which centres the text below: at x 30, it stands at 42.5.
    const int width = kMoreColumns * kPitchX - (kPitchX - kCellWidth);
    s += "<g data-more=\"" + std::to_string(track.moreHeaders) + '"';
    if (track.moreThan) {
        s += " data-more-than=\"1\"";
    }
    if (!track.moreFiles.empty()) {
        s += " data-f=\"" + text::joined(track.moreFiles, " ") + '"';
    }
    s +=
        '>' + rect(x * 10, y, width * 10, "#f0f0f0") + " stroke=\"#808080\" stroke-width=\"0.5\"/>";
    s += "<text x=\"" + tenths(x * 10 + width * 5) + "\" y=\"" + std::to_string(y + 6) +
         "\" font-size=\"6\" text-anchor=\"middle\">+" + std::to_string(track.moreHeaders) +
         (track.moreThan ? u8"…" : "") + "</text></g>\n";
}

// Has to count just what drawTrack puts in the row, or a long track would run into the legend. The
// cell for headers not drawn counts as two columns.
int columnsOf(const DiskMap::Track& track) {
    return static_cast<int>(track.sectors.size() + track.missing.size()) +
           (track.moreHeaders > 0 || track.moreThan ? kMoreColumns : 0);
}

// The columns of cells every map has room for.
int columnsOf(const std::vector<DiskMap>& maps) {
    // The widest track of all the maps decides for each of them, so that their legends line up.
    // Without a map or a track, the minimum of 5 stands.
    int columns = kFewestColumns;
    for (const DiskMap& map : maps) {
        for (const DiskMap::Track& track : map.tracks) {
            columns = std::max(columns, columnsOf(track));
        }
    }
    return columns;
}

void drawTrack(std::string& s, const DiskMap::Track& track, int index) {
    const int y = kRowsTop + index * kPitchY;
    if (index % 10 == 0) {
        s += "<text x=\"" + std::to_string(kRowsLeft - 4) + "\" y=\"" + std::to_string(y + 6) +
             "\" font-size=\"7\" text-anchor=\"end\">" + std::to_string(index) + "</text>\n";
    }
    // x moves on by what each cell takes, in the order of headers, the cell that counts the rest,
    // and missing sectors, so the missing ones stand at the end and not where their ID would
    // belong.
    int x = kRowsLeft;
    for (const DiskMap::Cell& c : track.sectors) {
        drawCell(s, c, x, y);
        x += kPitchX;
    }
    if (track.moreHeaders > 0 || track.moreThan) {
        drawMore(s, track, x, y);
        x += kMoreColumns * kPitchX;
    }
    for (const DiskMap::Cell& c : track.missing) {
        drawCell(s, c, x, y);
        x += kPitchX;
    }
}

std::string title(const DiskMap& map, Language language) {
    std::string s = text(Text::kDisk, language, std::to_string(map.disk)) + ": ";
    if (!map.headerRead) {
        return s + text(Text::kHeaderUnread, language);
    }
    return s + (map.label.empty() ? text(Text::kNotOfSet, language) : map.label);
}

// Moves y on to the next entry. The caller builds the swatch from the same y, which works because
// arguments are evaluated before the body runs.
void legendEntry(std::string& s, int x, int& y, const std::string& swatch,
                 const std::string& words) {
    s += swatch + "<text x=\"" + std::to_string(x + 14) + "\" y=\"" + std::to_string(y + 6) +
         "\" font-size=\"8\">" + escaped(words) + "</text>\n";
    y += kLegendPitch;
}

void drawLegend(std::string& s, const DiskMap& map, int x, Language language) {
    int y = kRowsTop;
    for (const std::string& file : map.files) {
        legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, fileColour(file)) + "/>", file);
    }
    legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, kUnusedFill) + "/>",
                text(Text::kUnused, language));
    legendEntry(s, x, y, missingMark(x, y), text(Text::kMissing, language));
    legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, kUnusedFill) + "/>" + doubtMark(x, y),
                text(Text::kDoubtful, language));
}

void drawMap(std::ostream& out, const DiskMap& map, int x, int y, int columns, int width,
             int height, Language language) {
    // A nested SVG element has its own origin, so all that is drawn inside counts from 0 and only
    // x and y here place the map. The id comes from map.disk, which must differ from map to map.
    std::string s = "<svg id=\"map-" + std::to_string(map.disk) + "\" x=\"" + std::to_string(x) +
                    "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\">\n";
    s += "<text x=\"0\" y=\"12\" font-size=\"11\" font-weight=\"bold\">" +
         escaped(title(map, language)) + "</text>\n";
    if (map.headerRead) {
        // The raw name is made displayable first and escaped for SVG last, so that the second step
        // covers whatever the first one yields.
        s += "<text x=\"0\" y=\"25\" font-size=\"9\">\"" +
             escaped(platform::escapedForDisplay(map.name)) + "\"</text>\n";
    }
    for (std::size_t t = 0; t < map.tracks.size(); ++t) {
        drawTrack(s, map.tracks[t], static_cast<int>(t));
    }
    drawLegend(s, map, kRowsLeft + columns * kPitchX + kLegendGap, language);
    s += "</svg>\n";
    out << s;
}

}  // namespace

bool writeSvg(const std::string& path, const std::vector<DiskMap>& maps, Language language,
              std::ostream& err) {
    // The whole picture is made in memory, so the file is opened only once there is something to
    // write, and one fwrite tells whether all of it went out.
    std::ostringstream svg;
    printSvg(svg, maps, language);
    const std::string text = svg.str();
    errno = 0;
    std::FILE* file = platform::openForWriting(path.c_str());
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose can change errno. Where it is still 0, the message reads errno again, for
    // a failure that only fclose met, as when buffered bytes cannot be written.
    const int error = errno;
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        err << "d88info: cannot write " << platform::escapedForDisplay(path) << ": "
            << std::strerror(error != 0 ? error : errno) << '\n';
    }
    return written;
}

void MapCollector::image(const ImageReport& image) {
    for (const DiskMap& map : image.maps) {
        maps_.push_back(map);
        // The number is the map's place among all those gathered: after an image of two disks,
        // disk 0 of the next becomes 2. Only the copy is changed, and next_ gets the report with
        // its own numbers.
        maps_.back().disk = static_cast<int>(maps_.size() - 1);
    }
    next_.image(image);
}

void printSvg(std::ostream& out, const std::vector<DiskMap>& maps, Language language) {
    const int columns = columnsOf(maps);
    const int width = kRowsLeft + columns * kPitchX + kLegendGap + kLegendWidth;
    const int height = kRowsTop + d88::kTrackCount * kPitchY;
    const int count = static_cast<int>(maps.size());
    const int across = std::min(count, kMapsAcross);
    // Rounds up, so that a row partly filled counts: 5 maps give (5 + 3) / 4 = 2 rows.
    const int rows = (count + kMapsAcross - 1) / kMapsAcross;
    // Gaps lie only between maps: four maps of width 233 take 932 + 48 = 980. Without maps the
    // formula would give -16, hence the 0.
    const int totalWidth = across > 0 ? across * width + (across - 1) * kMapGap : 0;
    const int totalHeight = rows > 0 ? rows * height + (rows - 1) * kMapGap : 0;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << totalWidth << "\" height=\""
        << totalHeight << "\" viewBox=\"0 0 " << totalWidth << ' ' << totalHeight
        << "\" font-family=\"sans-serif\">\n";
    for (int i = 0; i < count; ++i) {
        // Maps fill a row from the left and then the next: map 5 goes to column 1 of row 1.
        drawMap(out, maps[static_cast<std::size_t>(i)], (i % kMapsAcross) * (width + kMapGap),
                (i / kMapsAcross) * (height + kMapGap), columns, width, height, language);
    }
    out << "</svg>\n";
}

}  // namespace d88info
