/*
 * Draws disks as one SVG picture, a row for each track and a cell for each sector, coloured by the
 * file that uses it, with a legend beside the rows. The collector hands each image's maps to the
 * picture, which builds every map as text in coordinates of its own, then wraps it in a shifted
 * group and appends it to a shared body. A size budget runs across all images: the map that
 * exceeds it is cut short, and those after it are only counted. Finishing puts the head and any
 * note round the body and gives the body away, so it comes last.
 */
#include "d88info/svg_printer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cutter/disk_plans.h"
#include "d88/sector.h"
#include "d88info/image_analysis.h"
#include "d88info/text_words.h"
#include "platform/shift_jis.h"
#include "platform/shown_text.h"
#include "platform/wording.h"

namespace d88info {

namespace {

using platform::Language;

// A cell is a sector; a row, a track.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 7;
// One more than the cell's width, which leaves a gap of a pixel between cells; the row pitch does
// the same.
constexpr int kPitchX = 13;
constexpr int kPitchY = 8;
constexpr int kRowsLeft = 36;  // the row labels, before the cells
constexpr int kRowsTop = 46;   // the title, the disk's name and its tracks, above the rows
// Rows 0, 10, 20 and so on are labelled, and the identification track besides.
constexpr int kLabelEvery = 10;
// Room kept even for a disk with no sectors: its legend then starts at 36 + 5 * 13 + 14 = 115.
constexpr int kFewestColumns = 5;
constexpr int kMoreColumns = 2;  // the cell that counts the headers not drawn
constexpr int kLegendGap = 14;
// A fixed allowance; the legend's texts are not measured.
constexpr int kLegendWidth = 124;
constexpr int kLegendPitch = 12;
constexpr int kMapGap = 16;
constexpr int kMapsAcross = 4;
constexpr int kNoteHeight = 14;
// The least width of a picture that carries the note on disks not drawn.
constexpr int kNoteWidth = 420;
// The picture within its budget, the map that spends it, the notes and
// the head.
constexpr std::size_t kPictureRoom = kPictureBudget + (4u << 20);

const char kUnusedFill[] = "#d4d4d4";
const char kMissingStroke[] = "#b00020";
const char kMarkFill[] = "#000000";

// Each file of the set has its own colour, the same on every disk, taken
// in the set's order from this table. It was chosen greedily among the
// sRGB colours whose channels are 00, 22, … ee or ff, of CIELAB lightness
// 30 to 85 and chroma 20 or more: each colour the one farthest, in CIE76
// ΔE, from those before it and from the map's white, black and greys.
// Any two are 28 or more apart, so the files of a disk, side by side, are
// told apart well beyond the 12 a test holds them to.
constexpr const char* kFileColours[] = {
    "#0000ff", "#00ee00", "#ff0000", "#ee22aa", "#ffcc00", "#0088ff", "#006600", "#884400",
    "#00eeaa", "#884466", "#006688", "#6622aa", "#eeaaff", "#cc0044", "#ee00ff", "#aacc66",
    "#666644", "#ffaa88", "#ff8822", "#22cccc", "#ff88aa", "#444488", "#22aa00", "#aa8800",
    "#88aaee", "#228866", "#cc66ff", "#aacc00", "#0044ee", "#22ccff", "#cc4422", "#aa44aa",
};

// Keys into kTexts; a key without a row there would be shown as an empty text.
enum class Text {
    kMapTitle,
    kNotOfSet,
    kHeaderUnread,
    kTracksOne,
    kTracksMany,
    kRow,
    kUnused,
    kMissing,
    kDoubtful,
    kCellId,
    kStatus,
    kStatusNormal,
    kStatusDeleted,
    kStatusIdCrc,
    kStatusDataCrc,
    kStatusNoAddressMark,
    kStatusNoDataMark,
    kStatusUnknown,
    kFileOne,
    kFileMany,
    kFileSeparator,
    kMissingCell,
    kDoubtfulCell,
    kReasonStatus,
    kReasonDeleted,
    kReasonDensity,
    kReasonDuplicate,
    kReasonSeparator,
    kMore,
    kMoreThan,
    kShortened,
    kNotDrawnOne,
    kNotDrawnMany,
};

// Both languages side by side, so that a change to one is made to the
// other; %1, %2, … stand for the values a text is given.
struct Texts {
    Text id;
    const char* english;
    const char* japanese;
};

// Rows are found by their id, so their order need not follow the enum's.
constexpr Texts kTexts[] = {
    {Text::kMapTitle, "%1 · disk %2: %3", u8"%1・ディスク %2: %3"},
    {Text::kNotOfSet, "not a disk of the set", u8"セットのディスクではありません"},
    {Text::kHeaderUnread, "its header could not be read", u8"ヘッダを読めませんでした"},
    {Text::kTracksOne, "%1 track holds sectors", u8"セクタのあるトラック: %1"},
    {Text::kTracksMany, "%1 tracks hold sectors", u8"セクタのあるトラック: %1"},
    {Text::kRow, "C %1 H %2", "C %1 H %2"},
    {Text::kUnused, "not used by the set", u8"セットで使わないセクタ"},
    {Text::kMissing, "missing", u8"欠けているセクタ"},
    {Text::kDoubtful, "doubtful", u8"疑わしいセクタ"},
    {Text::kCellId, u8"C %1 · H %2 · R %3 · N %4", u8"C %1 · H %2 · R %3 · N %4"},
    {Text::kStatus, "status 0x%1: %2", u8"ステータス 0x%1: %2"},
    {Text::kStatusNormal, "normal", u8"正常"},
    {Text::kStatusDeleted, "deleted data", u8"削除データ"},
    {Text::kStatusIdCrc, "ID CRC error", u8"ID CRC エラー"},
    {Text::kStatusDataCrc, "data CRC error", u8"データ CRC エラー"},
    {Text::kStatusNoAddressMark, "no address mark", u8"アドレスマークなし"},
    {Text::kStatusNoDataMark, "no data mark", u8"データマークなし"},
    {Text::kStatusUnknown, "unknown", u8"不明"},
    {Text::kFileOne, "file %1", u8"ファイル %1"},
    {Text::kFileMany, "files %1", u8"ファイル %1"},
    {Text::kFileSeparator, ", ", u8"、"},
    {Text::kMissingCell, "missing: the files need this sector, and the track does not hold it",
     u8"欠けているセクタ: ファイルに必要なのに、トラックにありません"},
    {Text::kDoubtfulCell, "doubtful: %1", u8"疑わしいセクタ: %1"},
    {Text::kReasonStatus, "status byte not 0", u8"ステータスが 0 ではない"},
    {Text::kReasonDeleted, "deleted-data mark", u8"削除データマーク付き"},
    {Text::kReasonDensity, "not double density", u8"倍密度ではない"},
    {Text::kReasonDuplicate, "a later header on the track has the same ID",
     u8"同じ ID のヘッダがトラックの後ろにもある"},
    {Text::kReasonSeparator, ", ", ", "},
    {Text::kMore, "%1 more headers on this track", u8"このトラックにはほかに %1 個のヘッダがあります"},
    {Text::kMoreThan, "more than %1 more headers on this track",
     u8"このトラックにはほかに %1 個を超えるヘッダがあります"},
    {Text::kShortened, "shortened here: the picture would be larger than %1 MB",
     u8"ここで省略: 図が %1 MB を超えるため"},
    {Text::kNotDrawnOne, "%1 more disk is not drawn: the picture would be larger than %2 MB",
     u8"図が %2 MB を超えるため、ほかの %1 枚のディスクは描いていません"},
    {Text::kNotDrawnMany, "%1 more disks are not drawn: the picture would be larger than %2 MB",
     u8"図が %2 MB を超えるため、ほかの %1 枚のディスクは描いていません"},
};

// A search through the table for each text; the values replace %1, %2 and so on in the order
// given.
std::string words(Text id, Language language, const std::vector<std::string>& values = {}) {
    for (const Texts& t : kTexts) {
        if (t.id == id) {
            return platform::filled(language == Language::kJapanese ? t.japanese : t.english,
                                    values);
        }
    }
    return "";
}

// U+FDD0-U+FDEF and the last two code points of every plane: an XML parser
// may refuse them, and a reader cannot see them.
bool isNoncharacter(std::uint32_t codePoint) {
    // The mask drops the lowest bit and the plane, so one test finds both of a plane's last two:
    // 0x1FFFE and 0x1FFFF each give 0xFFFE.
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

// `shown` as XML text: every character XML 1.0 cannot hold (a control
// character, a byte that is no UTF-8) and every noncharacter as the text
// report escapes bytes, "\xHH" each; &, <, > and " as XML escapes them.
std::string xmlText(std::string_view shown) {
    std::string s;
    for (std::size_t at = 0; at < shown.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = platform::utf8CharacterAt(shown, at, codePoint);
        // A character from U+0080 up takes at least two bytes in UTF-8, so a length of one with
        // such a value marks a stray byte.
        const bool notUtf8 = length == 1 && codePoint >= 0x80;
        if (notUtf8 || (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n') ||
            isNoncharacter(codePoint)) {
            // Byte by byte, so U+FFFE comes out as \xEF\xBF\xBE. A carriage return is escaped as
            // well, while tab and newline stay.
            for (std::size_t i = at; i < at + length; ++i) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned char>(shown[i]));
                s += escape;
            }
        } else if (shown[at] == '&') {
            s += "&amp;";
        } else if (shown[at] == '<') {
            s += "&lt;";
        } else if (shown[at] == '>') {
            s += "&gt;";
        } else if (shown[at] == '"') {
            s += "&quot;";
        } else {
            s.append(shown.substr(at, length));
        }
        // The loop ends only if every character has a length of at least one.
        at += length;
    }
    return s;
}

// A name from outside (an image's, a disk's) as the picture shows it.
std::string shownName(const std::string& raw) {
    // XML escaping comes second, so that whatever the first step yields is also fit for the
    // picture.
    return xmlText(platform::escapedForDisplay(raw));
}

// A disk's name as the text report shows it: Japanese dumps often name
// their disks in Shift-JIS, shown as the characters they are.
std::string shownDiskName(const std::string& raw) {
    // A name that does not decode is shown from its raw bytes.
    const std::optional<std::string> decoded = platform::decodedShiftJis(raw);
    return shownName(decoded ? *decoded : raw);
}

// A length in tenths of a pixel, as SVG writes it: "6", "4.5".
std::string tenths(int value) {
    // 60 gives "6" and 45 gives "4.5". Whole numbers keep the decimal point free of the locale;
    // the value must not be negative, or the digit after the point would be wrong.
    std::string s = std::to_string(value / 10);
    if (value % 10 != 0) {
        s += '.';
        s += static_cast<char>('0' + value % 10);
    }
    return s;
}

// The colour follows the file's place in the whole set, not on the disk, which keeps it the same
// in every map. Past the end of the table the colours start again; a name not in the set takes the
// index after the last file.
std::string fileColour(const std::string& name) {
    const std::vector<SetFileReport>& files = setFiles();
    std::size_t i = 0;
    while (i < files.size() && files[i].name != name) {
        ++i;
    }
    return kFileColours[i % (sizeof kFileColours / sizeof kFileColours[0])];
}

std::string hexByte(int value) {
    char digits[8];
    // The mask holds the result to two digits: 0xB0 gives "B0", and -1 gives "FF".
    std::snprintf(digits, sizeof digits, "%02X", value & 0xFF);
    return digits;
}

std::string statusName(int status, Language language) {
    switch (status) {
        case 0x00:
            return words(Text::kStatusNormal, language);
        case 0x10:
            return words(Text::kStatusDeleted, language);
        case 0xA0:
            return words(Text::kStatusIdCrc, language);
        case 0xB0:
            return words(Text::kStatusDataCrc, language);
        case 0xE0:
            return words(Text::kStatusNoAddressMark, language);
        case 0xF0:
            return words(Text::kStatusNoDataMark, language);
        default:
            return words(Text::kStatusUnknown, language);
    }
}

// Why a cell is doubtful: the words a script looks up, and those a reader
// is shown.
struct Reason {
    // The same in both languages, so that a script need not know which one the picture uses.
    const char* word;
    Text shown;
};

// Reads the sector's own fields and not its `doubtful` flag, so callers test the flag first.
// Several reasons can hold at once, and they come in this fixed order.
std::vector<Reason> doubtReasons(const DiskMap::Cell& c) {
    std::vector<Reason> reasons;
    if (c.status != 0) {
        reasons.push_back({"status", Text::kReasonStatus});
    }
    if (c.deleted != 0) {
        reasons.push_back({"deleted", Text::kReasonDeleted});
    }
    if (c.density != d88::kDoubleDensity) {
        reasons.push_back({"density", Text::kReasonDensity});
    }
    if (c.laterDuplicates > 0) {
        reasons.push_back({"duplicate", Text::kReasonDuplicate});
    }
    return reasons;
}

// Two files A and B give "files A, B" in English; none gives the words for an unused sector.
std::string filesLine(const std::vector<std::string>& files, Language language) {
    if (files.empty()) {
        return words(Text::kUnused, language);
    }
    return words(files.size() == 1 ? Text::kFileOne : Text::kFileMany, language,
                {text::joined(files, words(Text::kFileSeparator, language))});
}

// What a viewer shows of a cell on hover.
std::string cellTitle(const DiskMap::Cell& c, Language language) {
    std::vector<std::string> lines = {words(
        Text::kCellId, language,
        {std::to_string(c.id.c), std::to_string(c.id.h), std::to_string(c.id.r),
         std::to_string(c.id.n)})};
    // A missing sector has no status to show, so this line says that it is missing instead.
    lines.push_back(c.onTrack ? words(Text::kStatus, language,
                                     {hexByte(c.status), statusName(c.status, language)})
                              : words(Text::kMissingCell, language));
    lines.push_back(filesLine(c.files, language));
    if (c.doubtful) {
        std::vector<std::string> reasons;
        for (const Reason& r : doubtReasons(c)) {
            reasons.push_back(words(r.shown, language));
        }
        lines.push_back(words(Text::kDoubtfulCell, language,
                             {text::joined(reasons, words(Text::kReasonSeparator, language))}));
    }
    // Escaped once as a whole, file names included; the newlines between the lines pass through
    // xmlText unchanged.
    return "<title>" + xmlText(text::joined(lines, "\n")) + "</title>";
}

// Attributes for a script: the four ID numbers parted by spaces, then either the status or the
// mark of a missing sector, then files and reasons if there are any. File names go in unescaped
// and parted by spaces, so a name in the set must hold no space, quote, & or <.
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
        // Hides the function words() within this block: these are the fixed words, not the
        // translated ones.
        std::vector<std::string> words;
        for (const Reason& r : doubtReasons(c)) {
            words.emplace_back(r.word);
        }
        s += " data-w=\"" + text::joined(words, " ") + '"';
    }
    return s;
}

// Leaves the tag open, so that the caller can add attributes and then close it with "/>" or put a
// title inside. `x10` and `width10` are in tenths of a pixel, `y` in whole ones.
std::string rect(int x10, int y, int width10, const std::string& fill) {
    return "<rect x=\"" + tenths(x10) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           tenths(width10) + "\" height=\"" + std::to_string(kCellHeight) + "\" fill=\"" + fill +
           '"';
}

std::string missingMark(int x, int y) {
    // The box is drawn in by half a pixel at each side, so that its outline, one pixel wide, stays
    // within the cell's width: at x 36 it runs from 36.5 to 47.5, and the stroke from 36 to 48.
    // The path is a stroke from the bottom left corner to the top right one.
    return rect(x * 10 + 5, y, kCellWidth * 10 - 10, "#ffffff") + " stroke=\"" + kMissingStroke +
           "\" stroke-dasharray=\"2 1\"/><path d=\"M" + std::to_string(x) + ' ' +
           std::to_string(y + kCellHeight) + "l" + std::to_string(kCellWidth) + ' ' +
           std::to_string(-kCellHeight) + "\" stroke=\"" + kMissingStroke + "\"/>";
}

// A triangle in the top right corner: for a cell at 36, 46 its points are 42, 46 then 48, 46 and
// 48, 52.
std::string doubtMark(int x, int y) {
    return "<path d=\"M" + std::to_string(x + kCellWidth - 6) + ' ' + std::to_string(y) +
           "h6v6z\" fill=\"" + kMarkFill + "\"/>";
}

void drawCell(std::string& s, const DiskMap::Cell& c, int x, int y, Language language) {
    // At least one part, so that a sector no file uses still gets its grey fill.
    const std::size_t parts = std::max<std::size_t>(c.files.size(), 1);
    const auto fillOf = [&](std::size_t i) {
        return c.files.empty() ? std::string(kUnusedFill) : fileColour(c.files[i]);
    };
    // The common case is a single element, which keeps a large picture small. The others need
    // several shapes, and a group to carry the data and the title for all of them.
    if (parts == 1 && c.onTrack && !c.doubtful) {
        s += rect(x * 10, y, kCellWidth * 10, fillOf(0)) + cellData(c) + '>' +
             cellTitle(c, language) + "</rect>\n";
        return;
    }
    s += "<g" + cellData(c) + '>' + cellTitle(c, language);
    // A missing sector shows no file colour; its files are in the title and the data alone.
    if (!c.onTrack) {
        s += missingMark(x, y);
    } else {
        const int width10 = kCellWidth * 10;
        for (std::size_t i = 0; i < parts; ++i) {
            // Each edge is worked out from the full width, so a part begins exactly where the one
            // before ends and the last reaches the cell's edge. Two files meet at 60 tenths; with
            // seven, the first edges are 17 and 34, and the last is 120.
            const int from = static_cast<int>(static_cast<std::size_t>(width10) * i / parts);
            const int to = static_cast<int>(static_cast<std::size_t>(width10) * (i + 1) / parts);
            s += rect(x * 10 + from, y, to - from, fillOf(i)) + "/>";
        }
    }
    // After the fills, because SVG paints later shapes over earlier ones.
    if (c.doubtful) {
        s += doubtMark(x, y);
    }
    s += "</g>\n";
}

void drawMore(std::string& s, const DiskMap::Track& track, int x, int y, Language language) {
    // Two columns less the gap after the second: 2 * 13 - 1 = 25.
    const int width = kMoreColumns * kPitchX - (kPitchX - kCellWidth);
    s += "<g data-more=\"" + std::to_string(track.moreHeaders) + '"';
    if (track.moreThan) {
        s += " data-more-than=\"1\"";
    }
    if (!track.moreFiles.empty()) {
        s += " data-f=\"" + text::joined(track.moreFiles, " ") + '"';
    }
    s += "><title>" +
         xmlText(words(track.moreThan ? Text::kMoreThan : Text::kMore, language,
                      {std::to_string(track.moreHeaders)}) +
                 '\n' + filesLine(track.moreFiles, language)) +
         "</title>";
    s += rect(x * 10, y, width * 10, "#f0f0f0") + " stroke=\"#808080\" stroke-width=\"0.5\"/>";
    // Half the width in tenths is width * 5, so at x 36 the number is centred on 48.5.
    s += "<text x=\"" + tenths(x * 10 + width * 5) + "\" y=\"" + std::to_string(y + 6) +
         "\" font-size=\"6\" text-anchor=\"middle\">+" + std::to_string(track.moreHeaders) +
         (track.moreThan ? u8"…" : "") + "</text></g>\n";
}

// Missing sectors do not count here, so a track that has nothing else gets a row but is left out
// of the disk's count of tracks.
bool holdsSectors(const DiskMap::Track& track) {
    return !track.sectors.empty() || track.moreHeaders > 0 || track.moreThan;
}

// Must agree with the steps drawTrack takes to the right, as the legend is placed after the widest
// row.
int columnsOf(const DiskMap::Track& track) {
    return static_cast<int>(track.sectors.size() + track.missing.size()) +
           (track.moreHeaders > 0 || track.moreThan ? kMoreColumns : 0);
}

int columnsOf(const DiskMap& map) {
    int columns = kFewestColumns;
    for (const DiskMap::Track& track : map.tracks) {
        columns = std::max(columns, columnsOf(track));
    }
    return columns;
}

// Rows up to the last track that has a cell to draw.
int rowsOf(const DiskMap& map) {
    // Empty tracks between others keep their rows, and those at the end are dropped: sectors on
    // tracks 0 and 5 alone give six rows.
    int rows = 0;
    for (std::size_t t = 0; t < map.tracks.size(); ++t) {
        if (columnsOf(map.tracks[t]) > 0) {
            rows = static_cast<int>(t) + 1;
        }
    }
    return rows;
}

// A track index as the cylinder and head of a disk of two sides.
std::string rowLabel(int track, Language language) {
    // Track 37 is C 18 H 1.
    return words(Text::kRow, language, {std::to_string(track / 2), std::to_string(track % 2)});
}

void drawTrack(std::string& s, const DiskMap::Track& track, int index, Language language) {
    // The row's place comes from the track's index, so a track without cells leaves a blank row
    // and those below stay in line.
    const int y = kRowsTop + index * kPitchY;
    if (index % kLabelEvery == 0 || index == cutter::kIdTrack) {
        s += "<text x=\"" + std::to_string(kRowsLeft - 3) + "\" y=\"" + std::to_string(y + 6) +
             "\" font-size=\"6\" text-anchor=\"end\">" + rowLabel(index, language) + "</text>\n";
    }
    int x = kRowsLeft;
    for (const DiskMap::Cell& c : track.sectors) {
        drawCell(s, c, x, y, language);
        x += kPitchX;
    }
    if (track.moreHeaders > 0 || track.moreThan) {
        drawMore(s, track, x, y, language);
        x += kMoreColumns * kPitchX;
    }
    // Last, after the cell for the headers not drawn, so that the gaps do not break the track's
    // own order.
    for (const DiskMap::Cell& c : track.missing) {
        drawCell(s, c, x, y, language);
        x += kPitchX;
    }
}

std::string title(const std::string& image, const DiskMap& map, Language language) {
    // The unread header is tested first, or a disk with no label for that reason would be said not
    // to belong to the set.
    const std::string what = !map.headerRead     ? words(Text::kHeaderUnread, language)
                             : map.label.empty() ? words(Text::kNotOfSet, language)
                                                 : map.label;
    // Returned already escaped for XML, so callers put it into the picture as it is.
    return xmlText(words(Text::kMapTitle, language,
                        {platform::escapedForDisplay(image), std::to_string(map.disk), what}));
}

// Moves `y` down to the next entry. The text starts two pixels after the swatch, which is as wide
// as a cell.
void legendEntry(std::string& s, int x, int& y, const std::string& swatch,
                 const std::string& words) {
    s += swatch + "<text x=\"" + std::to_string(x + 14) + "\" y=\"" + std::to_string(y + 6) +
         "\" font-size=\"8\">" + xmlText(words) + "</text>\n";
    y += kLegendPitch;
}

// Returns where the legend ends.
int drawLegend(std::string& s, const DiskMap& map, int x, Language language) {
    // Starts level with the first row. Three entries follow the files, so a disk of four files
    // ends at 46 + 7 * 12 = 130.
    int y = kRowsTop;
    for (const std::string& file : map.files) {
        legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, fileColour(file)) + "/>", file);
    }
    legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, kUnusedFill) + "/>",
                words(Text::kUnused, language));
    legendEntry(s, x, y, missingMark(x, y), words(Text::kMissing, language));
    legendEntry(s, x, y, rect(x * 10, y, kCellWidth * 10, kUnusedFill) + "/>" + doubtMark(x, y),
                words(Text::kDoubtful, language));
    return y;
}

// About how wide `shown` is drawn at `fontSize`, so that a map is as wide
// as its title and no title runs into the next map: a Latin letter is
// taken for two thirds of the size, any other character for all of it.
int widthOf(const std::string& shown, int fontSize) {
    int thirds = 0;
    for (std::size_t at = 0; at < shown.size();) {
        std::uint32_t codePoint = 0;
        at += platform::utf8CharacterAt(shown, at, codePoint);
        thirds += codePoint < 0x80 ? 2 : 3;
    }
    // Rounded up: five Latin letters at size 11 are 110 thirds, which gives 37.
    return (thirds * fontSize + 2) / 3;
}

// Whole megabytes, any remainder dropped.
std::string megabytes() { return std::to_string(kPictureBudget >> 20); }

}  // namespace

void SvgPicture::add(const std::string& imageName, const std::vector<DiskMap>& maps) {
    for (const DiskMap& map : maps) {
        // Stays set from one call to the next, so the disks of later images are counted as well.
        if (spent_) {
            ++notDrawn_;
            continue;
        }
        // The sizes are unsigned: once the body has passed the budget, a plain subtraction would
        // wrap round to a huge room.
        const std::size_t room = kPictureBudget > body_.size() ? kPictureBudget - body_.size() : 0;
        const int columns = columnsOf(map);
        const int rows = rowsOf(map);
        const std::string heading = title(imageName, map, language_);
        // At least 36 + 65 + 14 + 124 = 239 with the fewest columns. The heading is measured as
        // escaped, so "&amp;" counts as five characters and the estimate errs on the wide side.
        int width = std::max(kRowsLeft + columns * kPitchX + kLegendGap + kLegendWidth,
                             widthOf(heading, 11));
        std::string s = "<text x=\"0\" y=\"12\" font-size=\"11\" font-weight=\"bold\">" +
                        heading + "</text>\n";
        // Without its header a disk has neither a name nor tracks to show, so the map keeps only
        // its title and legend.
        if (map.headerRead) {
            const int holding = static_cast<int>(
                std::count_if(map.tracks.begin(), map.tracks.end(), holdsSectors));
            const std::string name = '"' + shownDiskName(map.name) + '"';
            width = std::max(width, widthOf(name, 9));
            s += "<text x=\"0\" y=\"25\" font-size=\"9\">" + name +
                 "</text>\n<text x=\"0\" y=\"37\" font-size=\"9\">" +
                 words(holding == 1 ? Text::kTracksOne : Text::kTracksMany, language_,
                      {std::to_string(holding)}) +
                 "</text>\n";
        }
        int rowsDrawn = rows;
        for (int t = 0; t < rows; ++t) {
            // Tested before each row, so the text can pass the room by the row just drawn, and the
            // legend is still added after a cut. The budget is therefore a mark to stop at and not
            // an exact limit.
            if (s.size() > room) {
                s += "<text x=\"0\" y=\"" + std::to_string(kRowsTop + t * kPitchY + 7) +
                     "\" font-size=\"8\" fill=\"" + kMissingStroke + "\">" +
                     words(Text::kShortened, language_, {megabytes()}) + "</text>\n";
                // The rows drawn, one for the note in place of row `t`, and one more to spare: a
                // cut at row 3 counts as 5 rows.
                rowsDrawn = t + 2;
                spent_ = true;
                break;
            }
            drawTrack(s, map.tracks[static_cast<std::size_t>(t)], t, language_);
        }
        const int legendEnd =
            drawLegend(s, map, kRowsLeft + columns * kPitchX + kLegendGap, language_);
        Placed size;
        size.width = width;
        // A disk with few rows is as tall as its legend.
        size.height = std::max(kRowsTop + rowsDrawn * kPitchY, legendEnd);
        place(std::move(s), size);
    }
}

void SvgPicture::place(std::string&& part, const Placed& size) {
    // The fifth map, drawn when `drawn_` is 4, begins a new line below the tallest map of the line
    // before.
    if (drawn_ > 0 && drawn_ % kMapsAcross == 0) {
        rowTop_ += rowHeight_ + kMapGap;
        rowLeft_ = 0;
        rowHeight_ = 0;
    }
    // The 128 allows for the group's tags and numbers added round the part.
    const std::size_t needed = body_.size() + part.size() + 128;
    if (needed > body_.capacity() && needed > kPictureBudget / 8) {
        // Room for the largest picture at once, so that a large one does not
        // grow by copies; only what is drawn takes memory.
        body_.reserve(std::max(needed, kPictureRoom));
    }
    // The shift lets each map be drawn from 0, 0 without knowing where it will stand. The ids
    // count up from map-0 across all images.
    body_ += "<g id=\"map-" + std::to_string(drawn_) + "\" transform=\"translate(" +
             std::to_string(rowLeft_) + ' ' + std::to_string(rowTop_) + ")\">\n";
    body_ += part;
    body_ += "</g>\n";
    // Taken before the gap is added, so the picture does not end in empty space.
    width_ = std::max(width_, rowLeft_ + size.width);
    rowLeft_ += size.width + kMapGap;
    rowHeight_ = std::max(rowHeight_, size.height);
    ++drawn_;
}

// Callable only on a picture being given up, as the body is moved out of it.
std::string SvgPicture::finished() && {
    int width = width_;
    int height = drawn_ > 0 ? rowTop_ + rowHeight_ : 0;
    std::string note;
    if (notDrawn_ > 0) {
        // Below the last line of maps: with a height of 200 the note stands at 226, and the
        // picture grows to 230.
        note = "<text x=\"0\" y=\"" + std::to_string(height + kMapGap + 10) +
               "\" font-size=\"10\" fill=\"" + kMissingStroke + "\">" +
               words(notDrawn_ == 1 ? Text::kNotDrawnOne : Text::kNotDrawnMany, language_,
                    {std::to_string(notDrawn_), megabytes()}) +
               "</text>\n";
        height += kMapGap + kNoteHeight;
        width = std::max(width, kNoteWidth);
    }
    // The head needs the final size, which is known only now, so it is put in front of a body
    // already written.
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    // Into the room the drawing kept for it: the body is moved, not copied.
    body_.insert(0, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                        "\" viewBox=\"0 0 " + w + ' ' + h + "\" font-family=\"sans-serif\">\n");
    body_ += note;
    body_ += "</svg>\n";
    // A member is not moved by a plain return, so without std::move the whole picture would be
    // copied.
    return std::move(body_);
}

std::string svgOf(const std::string& imageName, const std::vector<DiskMap>& maps,
                  Language language) {
    SvgPicture picture(language);
    picture.add(imageName, maps);
    return std::move(picture).finished();
}

// The maps become text at once and are not kept; the report then goes on unchanged to the next
// printer.
void MapCollector::image(const ImageReport& image) {
    picture_.add(image.path, image.maps);
    next_.image(image);
}

}  // namespace d88info
