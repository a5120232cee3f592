// The map of each disk's sectors (d88info/disk_map.h), its picture
// (d88info/svg_printer.h), and d88info --svg run as a user runs it.
#include "d88info/disk_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "d88info/image_analysis.h"
#include "d88info/info_report.h"
#include "d88info/svg_printer.h"
#include "platform/folder_access.h"
#include "testsupport/image_builder.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::SetFile;

// A sector by track index and R.
using Place = std::pair<int, int>;

// One disk as the bytes of an image. The ID byte decides which disk of the set it is read as, and
// the seed picks the fill, so two disks with the same ID can still differ in their data.
Bytes setDisk(std::uint8_t idByte, int seed = 1) {
    return d88build::serialize(d88build::makeSetDisk(idByte, testsupport::fillFor(seed)));
}

// The maps of an image, as the analysis of its walk draws them.
std::vector<d88info::DiskMap> mapOf(const Bytes& image) {
    // The walk runs over the caller's bytes in memory, with no file behind them, so the name given
    // to the analyser is made up. The result holds a map for each disk in the image, which is why
    // callers with a single disk take element 0.
    d88::D88Image reader;
    reader.open(d88::memorySource(image.data(), image.size()));
    d88info::ImageAnalyser analyser(false, true);
    d88info::ImageReport report;
    analyser.analyse("image.d88", reader, false, report);
    return report.maps;
}

// Where a file lies by the tests' own copy of the set's layout: the sectors
// of its run, from its first on through R 1 to 5 of each track, that hold
// its bytes.
std::vector<Place> placesOf(const SetFile& f) {
    // `end` is the end of the current sector, counted in bytes from the start of the run. A sector
    // is kept when it reaches past `skip` and begins before `skip + length`. From track 3, R 5
    // with skip 512 and length 1024, end 1024 gives (3, 5), end 2048 gives (4, 1), and the loop
    // stops as 2048 is not below 1536.
    std::vector<Place> places;
    int track = f.track;
    int r = f.r;
    for (int end = 1024; end - 1024 < f.skip + f.length; end += 1024) {
        // A sector that ends at or before the skipped bytes holds none of the file. It is passed
        // over, but the track and R still move on.
        if (end > f.skip) {
            places.emplace_back(track, r);
        }
        // R runs from 1 to 5 and then on to R 1 of the next track index, so the run takes both
        // sides of a cylinder in turn.
        if (++r > 5) {
            r = 1;
            ++track;
        }
    }
    return places;
}

// Every file the map puts in a cell of a track's own, with where.
std::map<std::string, std::vector<Place>> filesOnMap(const d88info::DiskMap& map) {
    // Cells are gathered by file name, the opposite way round from the map. Names listed under a
    // track's `missing` or `moreFiles` are left out, so a file with a sector off the track comes
    // back with fewer places.
    std::map<std::string, std::vector<Place>> files;
    for (std::size_t t = 0; t < map.tracks.size(); ++t) {
        for (const d88info::DiskMap::Cell& cell : map.tracks[t].sectors) {
            for (const std::string& name : cell.files) {
                // The R comes from the header's ID and not from the cell's position, so a
                // renumbered sector is reported under the number it carries.
                files[name].emplace_back(static_cast<int>(t), cell.id.r);
            }
        }
    }
    for (auto& [name, places] : files) {
        // Cells come in header order, which need not be R order. Sorting here and in expectedFiles
        // lets the two results be compared with ==.
        std::sort(places.begin(), places.end());
    }
    return files;
}

// A name may occur more than once in the list when a file lies on the disk in pieces. Its places
// are then joined under the one name, as filesOnMap joins them.
std::map<std::string, std::vector<Place>> expectedFiles(std::vector<SetFile> files) {
    std::map<std::string, std::vector<Place>> expected;
    for (const SetFile& f : files) {
        // Held in a variable because insert needs both iterators from the same vector; two calls
        // to placesOf would give iterators of two different ones.
        const std::vector<Place> places = placesOf(f);
        expected[f.name].insert(expected[f.name].end(), places.begin(), places.end());
        std::sort(expected[f.name].begin(), expected[f.name].end());
    }
    return expected;
}

// The pieces of MA302: the end of Disk C's run from track 79, R 2, and the
// second half of Disk A's track 69, R 5.
const SetFile kDiskCPiece = {"MA302", 79, 2, 768, 2816};
const SetFile kDiskAPiece = {"MA302", 69, 5, 512, 512};

// Compares the whole map of each set disk with the layout, both ways: a file in a sector it should
// not be in fails as much as one that is absent from its own.
TEST(DiskMap, EachFileOfTheSetLiesWhereItsRunTakesIt) {
    using namespace testsupport;
    // The files of Disk C are kept as two lists and MA302's piece on its own, so they are put
    // together here. Disk A's list gets its piece of MA302 in the same way.
    std::vector<SetFile> diskC = kDiskCFirstFiles;
    diskC.insert(diskC.end(), kDiskCLastFiles.begin(), kDiskCLastFiles.end());
    diskC.push_back(kDiskCPiece);
    std::vector<SetFile> diskA = kDiskAFiles;
    diskA.push_back(kDiskAPiece);
    const struct Case {
        std::uint8_t id;
        const char* label;
        std::vector<SetFile> files;
    } cases[] = {{kDiskAId, "Disk A", diskA},
                 {kDiskBId, "Disk B", kDiskBFiles},
                 {kDiskCId, "Disk C", diskC},
                 {kDiskDId, "Disk D", kDiskDFiles}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The disk is built from its ID byte alone, so the label and the files below must follow
        // from what the analysis reads in the image.
        const std::vector<d88info::DiskMap> maps = mapOf(setDisk(c.id));
        ASSERT_EQ(maps.size(), 1u);
        const d88info::DiskMap& map = maps[0];
        EXPECT_TRUE(map.headerRead);
        EXPECT_EQ(map.label, c.label);
        ASSERT_EQ(map.tracks.size(), static_cast<std::size_t>(d88::kTrackCount));
        for (std::size_t t = 0; t < map.tracks.size(); ++t) {
            const d88info::DiskMap::Track& track = map.tracks[t];
            // A set disk fills track indexes 0 to 79 with five sectors each. The later entries of
            // the map are there too, but empty.
            EXPECT_EQ(track.sectors.size(), t < 80 ? 5u : 0u) << "track " << t;
            EXPECT_TRUE(track.missing.empty());
            EXPECT_EQ(track.moreHeaders, 0u);
            for (std::size_t i = 0; i < track.sectors.size(); ++i) {
                // The track index gives cylinder and head: index 17 is C 8, H 1. Sectors stand in
                // R order from 1, and N 3 is the size code for 1024 bytes, the same sector size
                // placesOf counts in.
                const d88::SectorId id{static_cast<int>(t) / 2, static_cast<int>(t) % 2,
                                       static_cast<int>(i) + 1, 3};
                EXPECT_EQ(track.sectors[i].id, id);
                EXPECT_FALSE(track.sectors[i].doubtful);
            }
        }
        // Map equality covers names and places together, so an unexpected file or a second listing
        // of a file in the same cell shows up here as well.
        EXPECT_EQ(filesOnMap(map), expectedFiles(c.files));
        // `map.files` names a file once, so a name that occurs twice in the expected list has to
        // be reduced to one before comparing.
        std::vector<std::string> names;
        for (const SetFile& f : c.files) {
            if (std::find(names.begin(), names.end(), f.name) == names.end()) {
                names.push_back(f.name);
            }
        }
        // A sorted copy, as the map is const. The order of `map.files` itself is therefore not
        // checked by this test.
        std::vector<std::string> inPlanOrder = map.files;
        std::sort(names.begin(), names.end());
        std::sort(inPlanOrder.begin(), inPlanOrder.end());
        EXPECT_EQ(inPlanOrder, names);
    }
}

TEST(DiskMap, ASectorTwoFilesShareHoldsBothInPlanOrder) {
    // The cases below hold references to these two maps, so the maps have to be named variables
    // that live as long as the table. Each is copied out of the temporary vector mapOf returns.
    const d88info::DiskMap diskA = mapOf(setDisk(testsupport::kDiskAId))[0];
    const d88info::DiskMap diskC = mapOf(setDisk(testsupport::kDiskCId))[0];
    const struct Case {
        const d88info::DiskMap& map;
        int track, r;
        std::vector<std::string> files;
    } cases[] = {
        {diskA, 76, 5, {"MB107", "MB108"}},  // one file ends and the next begins
        {diskA, 76, 3, {"MB105", "MB106"}},
        {diskA, 69, 5, {"MA106", "MA302"}},  // the joined file's piece
        {diskC, 79, 5, {"MA301", "MA302"}},
        {diskA, 17, 4, {"MA100", "MB101"}},
        {diskA, 48, 1, {"DRIVER"}},
        {diskA, 0, 1, {}},
    };
    for (const Case& c : cases) {
        // R less 1 serves as the index because an unpatched set disk holds R 1 to 5 in that order.
        // Comparing vectors also fixes the order of the names in a shared cell.
        EXPECT_EQ(c.map.tracks[c.track].sectors[c.r - 1].files, c.files)
            << c.map.label << " track " << c.track << " R " << c.r;
    }
}

// Damages one header at a time and checks both sides of the result: the cell that should be marked
// and the neighbours that should not.
TEST(DiskMap, DoubtfulAndMissingSectorsAreMarked) {
    // `field` and `value` say which header byte is overwritten and with what. The last three
    // numbers are what the cell must then report, and just one of them is not 0, so a value that
    // lands in the wrong field is caught.
    const struct Case {
        const char* what;
        std::size_t field;
        std::uint8_t value;
        int status, deleted, density;
    } cases[] = {
        {"data CRC error", d88::kSectorStatusOffset, 0xB0, 0xB0, 0, 0},
        {"deleted-data mark", d88::kSectorDeletedOffset, 0x10, 0, 0x10, 0},
        {"single density", d88::kSectorDensityOffset, 0x40, 0, 0, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = setDisk(testsupport::kDiskAId);
        // Track 17, R 4 is a sector two files share, which makes it possible to check below that a
        // doubtful sector keeps both names.
        testsupport::patchHeader(image, 17, 4, c.field, c.value);
        const d88info::DiskMap map = mapOf(image)[0];
        // R 4 is at index 3; the indexes 2 and 4 checked further down are R 3 and R 5 of the same
        // track.
        const d88info::DiskMap::Cell& cell = map.tracks[17].sectors[3];
        EXPECT_TRUE(cell.doubtful);
        EXPECT_EQ(cell.status, c.status);
        EXPECT_EQ(cell.deleted, c.deleted);
        EXPECT_EQ(cell.density, c.density);
        // A mark of doubt does not take the sector from the plan: the files that need it are still
        // named.
        EXPECT_EQ(cell.files, (std::vector<std::string>{"MA100", "MB101"}));
        EXPECT_FALSE(map.tracks[17].sectors[2].doubtful);
        EXPECT_FALSE(map.tracks[17].sectors[4].doubtful);
    }
    // Track 40's R 2 made a second R 1: the first is doubtful, as a read
    // takes it; track 15's R 5, which MB100 needs, made R 9.
    Bytes image = setDisk(testsupport::kDiskAId);
    // Track 40 now has two headers with R 1, at indexes 0 and 1, and none with R 2. A search stops
    // at the first, so that one is doubtful and counts one later duplicate, while the second stays
    // unmarked.
    testsupport::patchHeader(image, 40, 2, d88::kSectorROffset, 1);
    // Track 15 is C 7, H 1. With its fifth header renumbered, ID 7 1 5 3 is no longer on the track
    // and must turn up under `missing`.
    testsupport::patchHeader(image, 15, 5, d88::kSectorROffset, 9);
    const d88info::DiskMap map = mapOf(image)[0];
    EXPECT_TRUE(map.tracks[40].sectors[0].doubtful);
    EXPECT_EQ(map.tracks[40].sectors[0].laterDuplicates, 1);
    EXPECT_FALSE(map.tracks[40].sectors[1].doubtful);
    const d88info::DiskMap::Track& track = map.tracks[15];
    ASSERT_EQ(track.sectors.size(), 5u);
    EXPECT_EQ(track.sectors[4].id.r, 9);
    // The renumbered sector is still drawn as a cell, but no file of the plan asks for R 9, so it
    // holds no name.
    EXPECT_TRUE(track.sectors[4].files.empty());
    ASSERT_EQ(track.missing.size(), 1u);
    EXPECT_EQ(track.missing[0].id, (d88::SectorId{7, 1, 5, 3}));
    EXPECT_FALSE(track.missing[0].onTrack);
    EXPECT_EQ(track.missing[0].files, std::vector<std::string>{"MB100"});
}

// A track of many headers: the first 64 are cells, the rest counted as far
// as the count goes; a sector of the plan among them is named by its file.
TEST(DiskMap, ATrackOfManyHeadersShowsItsFirstAndCountsTheRest) {
    // The track holds `before` + 5 headers. With 59 that is 64, which just fits the cells. With 61
    // it is 66, so R 4 and R 5 fall outside and 2 are counted. With 1500 it is 1505, but the count
    // ends at 960, which with the 64 cells makes 1024, and `moreThan` says there are more.
    const struct Case {
        int before;  // headers before the track's own five
        std::size_t more;
        bool moreThan;
        std::vector<std::string> moreFiles;
    } cases[] = {
        {59, 0, false, {}},
        {61, 2, false, {"MA100", "MB101"}},
        {1500, 960, true, {"MA100", "MB101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskAId, testsupport::fillFor(1));
        auto& sectors = disk.tracks[17].sectors;
        // C 0xFF matches no cylinder of the plan, so these headers push the track's own sectors
        // back without ever being taken for one of them.
        d88build::Sector other;
        other.c = 0xFF;
        other.data.assign(16, 0);
        sectors.insert(sectors.begin(), static_cast<std::size_t>(c.before), other);
        // Each header carries the sector count of its track, and a walk goes by that count. The
        // old one would end the walk before the track's own sectors, which now come last.
        for (d88build::Sector& s : sectors) {
            s.sectorCount = static_cast<std::uint16_t>(sectors.size());
        }
        const d88info::DiskMap map = mapOf(d88build::serialize(disk))[0];
        const d88info::DiskMap::Track& track = map.tracks[17];
        EXPECT_EQ(track.sectors.size(), std::min<std::size_t>(64, sectors.size()));
        EXPECT_EQ(track.moreHeaders, c.more);
        EXPECT_EQ(track.moreThan, c.moreThan);
        // In the last case R 4 and R 5 lie beyond the headers that are counted, and their files
        // must be named all the same.
        EXPECT_EQ(track.moreFiles, c.moreFiles);
        // A sector that lies past the 64 cells is still on the track, so it must not be reported
        // as missing.
        EXPECT_TRUE(track.missing.empty());
    }
}

// 0x55 is the ID byte of none of the set's disks. The header is still read and the sectors still
// mapped, but there is no label and no plan, so no file is named and nothing can be missing.
TEST(DiskMap, DisksNotOfTheSetHoldNoFile) {
    const d88info::DiskMap map = mapOf(setDisk(0x55))[0];
    EXPECT_TRUE(map.headerRead);
    EXPECT_EQ(map.label, "");
    EXPECT_TRUE(map.files.empty());
    for (const d88info::DiskMap::Track& track : map.tracks) {
        for (const d88info::DiskMap::Cell& cell : track.sectors) {
            EXPECT_TRUE(cell.files.empty());
        }
        EXPECT_TRUE(track.missing.empty());
    }
}

// Draws an image in one step, from its bytes to the text of the picture. The image name matters
// for the captions alone, so tests that do not look at them leave it at the default.
std::string svgOf(const Bytes& image, platform::Language language,
                  const std::string& imageName = "image.d88") {
    return d88info::svgOf(imageName, mapOf(image), language);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Each search starts one character after the last match and not behind its end, so overlapping
    // matches would each count.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// An image of several disks is their images one after the other; the size in each disk's header
// leads to the next. The order given here is the order of the disk numbers.
Bytes joinedOf(const std::vector<Bytes>& disks) {
    Bytes joined;
    for (const Bytes& disk : disks) {
        joined.insert(joined.end(), disk.begin(), disk.end());
    }
    return joined;
}

TEST(SvgPrinter, ACellASectorEachWithItsIdStatusFilesAndTitle) {
    // Disk A gets both kinds of special cell: a bad status at C 8, H 1, R 4, and an R 5 renumbered
    // at C 7, H 1, which leaves a sector missing. Disk C stays as built, for comparison.
    Bytes image = setDisk(testsupport::kDiskAId);
    testsupport::patchHeader(image, 17, 4, d88::kSectorStatusOffset, 0xB0);
    testsupport::patchHeader(image, 15, 5, d88::kSectorROffset, 9);
    const Bytes joined = joinedOf({image, setDisk(testsupport::kDiskCId)});
    const std::string svg = svgOf(joined, platform::Language::kEnglish);
    // Two parts side by side, each with room for a row of six cells (five
    // sectors and the missing one) and its legend, and 80 rows.
    EXPECT_EQ(
        svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"507\" height=\"686\"", 0),
        0u)
        << svg.substr(0, 120);
    // The closing tag and its line break are 7 characters, so this pins the very end of the text.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_EQ(count(svg, "<g id=\"map-0\" transform=\"translate(0 0)\">"), 1u);
    // The second part starts 268 to the right, past the first part's cells and legend, and on the
    // same row.
    EXPECT_EQ(count(svg, "<g id=\"map-1\" transform=\"translate(268 0)\">"), 1u);
    EXPECT_EQ(count(svg, "<g id=\"map-2\""), 0u);
    // 80 tracks of 5 on each disk, and the missing sector; a title each.
    EXPECT_EQ(count(svg, " data-c=\""), 2u * 400 + 1);
    EXPECT_EQ(count(svg, "<title>"), 2u * 400 + 1);
    // The sector renumbered on Disk A is the one that is missing, and no other cell in either part
    // may be marked so.
    EXPECT_EQ(count(svg, " data-m=\"1\""), 1u);
    // The positions follow from the grid. A row is 8 high and begins at 46, so track 17 is at y 46
    // + 17 × 8 = 182. Cells are 13 apart from x 36, so R 4 is at 36 + 3 × 13 = 75. That cell is 12
    // wide, and with two files each gets a rect of 6.
    for (const std::string& cell : {
             std::string("<rect x=\"36\" y=\"46\" width=\"12\" height=\"7\" fill=\"#d4d4d4\" "
                         "data-c=\"0 0 1 3\" data-s=\"00\"><title>C 0 · H 0 · R 1 · N 3\n"
                         "status 0x00: normal\nnot used by the set</title></rect>\n"),
             std::string("<g data-c=\"8 1 4 3\" data-s=\"B0\" data-f=\"MA100 MB101\" "
                         "data-w=\"status\"><title>C 8 · H 1 · R 4 · N 3\nstatus 0xB0: data CRC "
                         "error\nfiles MA100, MB101\ndoubtful: status byte not 0</title><rect "
                         "x=\"75\" y=\"182\" width=\"6\""),
             std::string("<g data-c=\"7 1 5 3\" data-m=\"1\" data-f=\"MB100\"><title>C 7 · H 1 · "
                         "R 5 · N 3\nmissing: the files need this sector, and the track does "
                         "not hold it\nfile MB100</title>"),
             std::string("<g data-c=\"38 0 5 3\" data-s=\"00\" data-f=\"MB107 MB108\">"),
             std::string(">image.d88 · disk 0: Disk A</text>"),
             std::string(">image.d88 · disk 1: Disk C</text>"),
             std::string(">80 tracks hold sectors</text>"),
             std::string(">not used by the set</text>"),
         }) {
        EXPECT_NE(svg.find(cell), std::string::npos) << cell;
    }
    // The same image in the other language: captions, legend and titles change, while file names,
    // IDs and hexadecimal values stay as they are.
    const std::string japanese = svgOf(joined, platform::Language::kJapanese);
    EXPECT_NE(japanese.find(u8">image.d88・ディスク 1: Disk C</text>"), std::string::npos);
    EXPECT_NE(japanese.find(u8">セットで使わないセクタ</text>"), std::string::npos);
    EXPECT_NE(japanese.find(u8"<title>C 8 · H 1 · R 4 · N 3\nステータス 0xB0: データ CRC "
                            u8"エラー\nファイル MA100、MB101\n疑わしいセクタ: ステータスが 0 "
                            u8"ではない</title>"),
              std::string::npos);
    // An image without disks gives no parts, but the result must still be a complete SVG document,
    // of size 0 by 0.
    EXPECT_EQ(svgOf(Bytes{}, platform::Language::kEnglish),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\" viewBox=\"0 0 0 "
              "0\" font-family=\"sans-serif\">\n</svg>\n");
}

TEST(SvgPrinter, MapAndReportSayHowManyTracksHoldSectors) {
    // A disk with a single sector at track index 7 and no plan, so that the count is 1 and the
    // English text needs its singular. The set disk after it gives the plural, 80.
    d88build::Disk one;
    one.tracks[7].sectors.push_back(d88build::Sector{});
    const Bytes image = joinedOf({d88build::serialize(one), setDisk(testsupport::kDiskAId)});
    EXPECT_NE(svgOf(image, platform::Language::kEnglish).find(">1 track holds sectors</text>"),
              std::string::npos);
    EXPECT_NE(svgOf(image, platform::Language::kJapanese).find(u8">セクタのあるトラック: 80</text>"),
              std::string::npos);
    // The text report is made from a file on disk, so the same bytes are written out and analysed
    // from there.
    testsupport::TempDir dir;
    dir.write("two.d88", image);
    std::ostringstream err;
    const d88info::RunReport run = d88info::analyse({dir.file("two.d88")}, false, err);
    ASSERT_EQ(run.images.size(), 1u);
    for (const auto& [language, lines] :
         std::vector<std::pair<platform::Language, std::vector<std::string>>>{
             {platform::Language::kEnglish,
              {"\n  1 track holds sectors\n", "\n  80 tracks hold sectors\n"}},
             {platform::Language::kJapanese,
              {u8"\n  セクタのあるトラック: 1\n", u8"\n  セクタのあるトラック: 80\n"}}}) {
        // A new stream for each language, so that a line printed in one cannot satisfy the search
        // for the other.
        std::ostringstream out;
        d88info::TextPrinter(out, language).image(run.images[0]);
        for (const std::string& line : lines) {
            EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
        }
        // The report must give the number of tracks that hold sectors alone, not as a share of the
        // 164 entries a disk can have.
        EXPECT_EQ(out.str().find(" of 164 "), std::string::npos) << out.str();
    }
}

// The row labels of a map, in order, and its height.
std::vector<std::string> rowLabels(const std::string& svg) {
    // Row labels are told from other text by their font size and right alignment, which the search
    // string spells out. If the printer changes either attribute, this finds nothing and the
    // string has to change with it.
    std::vector<std::string> labels;
    const std::string head = "font-size=\"6\" text-anchor=\"end\">";
    for (std::size_t at = svg.find(head); at != std::string::npos; at = svg.find(head, at + 1)) {
        const std::size_t from = at + head.size();
        // The label runs from the end of the opening tag to the next `<`.
        labels.push_back(svg.substr(from, svg.find('<', from) - from));
    }
    return labels;
}

TEST(SvgPrinter, RowsRunToTheLastTrackHeldEveryTenthAndTheIdRowLabelled) {
    // A disk of 60 tracks, of no plan that could read past them: its rows
    // end with its last track, where before every map had 164.
    d88build::Disk disk = d88build::makeSetDisk(0x55, testsupport::fillFor(1));
    // Takes away the tracks from 60 on, so that the last one held is index 59, C 29, H 1.
    for (int t = 60; t < d88build::kSetTracks; ++t) {
        disk.tracks.erase(t);
    }
    const std::string svg = svgOf(d88build::serialize(disk), platform::Language::kEnglish);
    // Every tenth track index from 0 to 50 falls on C 0, 5, 10, 15, 20 and 25 with H 0. C 24, H 0
    // is index 48, the track of the identification sector, labelled out of turn. There is no C 30,
    // as index 60 has no row.
    EXPECT_EQ(rowLabels(svg), (std::vector<std::string>{"C 0 H 0", "C 5 H 0", "C 10 H 0",
                                                        "C 15 H 0", "C 20 H 0", "C 24 H 0",
                                                        "C 25 H 0"}));
    // 46 above the rows, 60 rows of 8.
    EXPECT_NE(svg.find(" height=\"526\" "), std::string::npos) << svg.substr(0, 120);
    EXPECT_NE(svg.find(">60 tracks hold sectors</text>"), std::string::npos);
    // A 61st row would start at 46 + 60 × 8 = 526, where the picture ends. The last row starts at
    // 46 + 59 × 8 = 518.
    EXPECT_EQ(svg.find(" y=\"526\""), std::string::npos);
    EXPECT_NE(svg.find(" y=\"518\""), std::string::npos);
}

// CIE76 ΔE between two sRGB colours written "#rrggbb", computed here apart
// from the table that chose them.
double deltaE(const std::string& a, const std::string& b) {
    // Turns a colour into CIE L*a*b*: hex pairs to linear light, then to XYZ divided by the D65
    // white, then to Lab. For "#d4d4d4" each channel is 212 / 255 = 0.831, or about 0.658 linear,
    // which gives L near 84.9 with a and b near 0, as for any grey.
    const auto lab = [](const std::string& hex) {
        double linear[3];
        for (int i = 0; i < 3; ++i) {
            // The two digits of channel i start at 1 + 2i, behind the `#`. A colour in another
            // notation, such as a name or three digits, would not be read properly here.
            const double v = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
            linear[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        const double x = (0.4124564 * linear[0] + 0.3575761 * linear[1] + 0.1804375 * linear[2]) /
                         0.95047;
        const double y = 0.2126729 * linear[0] + 0.7151522 * linear[1] + 0.0721750 * linear[2];
        const double z = (0.0193339 * linear[0] + 0.1191920 * linear[1] + 0.9503041 * linear[2]) /
                         1.08883;
        const auto f = [](double t) {
            // The cube root is used down to 216 / 24389 and a straight line below it. The two meet
            // there: both give 24 / 116, about 0.207.
            return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
        };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const std::array<double, 3> p = lab(a);
    const std::array<double, 3> q = lab(b);
    // CIE76 is the plain straight-line distance between the two points in Lab.
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

TEST(SvgPrinter, TheFilesOfADiskAreColouredAtLeast12ApartInCie76) {
    // The four disks of the set are drawn in one picture, as each has its own legend and the
    // distance is asked for between files of the same disk.
    const Bytes image =
        joinedOf({setDisk(testsupport::kDiskAId), setDisk(testsupport::kDiskBId),
                  setDisk(testsupport::kDiskCId), setDisk(testsupport::kDiskDId)});
    const std::string svg = svgOf(image, platform::Language::kEnglish);
    std::set<std::string> named;
    for (int disk = 0; disk < 4; ++disk) {
        const std::size_t from = svg.find("<g id=\"map-" + std::to_string(disk) + "\"");
        // The quote after the number keeps map-1 from matching a map-10. The last disk has no part
        // after it, so `to` is npos and the substring runs to the end of the text.
        const std::size_t to = svg.find("<g id=\"map-" + std::to_string(disk + 1) + "\"");
        const std::string part = svg.substr(from, to == std::string::npos ? to : to - from);
        // The legend: a swatch and the file's name, a swatch each.
        std::map<std::string, std::string> colours;
        // Matches a swatch directly followed by its text. The name has to be capitals and digits,
        // so legend lines in words, such as the one for unused sectors, are not taken for files.
        const std::regex entry(
            "fill=\"(#[0-9a-f]{6})\"/><text x=\"[0-9]+\" y=\"[0-9]+\" font-size=\"8\">([A-Z][A-Z0-9]*)</text>");
        for (auto it = std::sregex_iterator(part.begin(), part.end(), entry);
             it != std::sregex_iterator(); ++it) {
            colours[(*it)[2]] = (*it)[1];
        }
        // Without at least two colours the loop below would compare nothing and the test would
        // pass unnoticed.
        EXPECT_GE(colours.size(), 2u) << disk;
        for (const auto& [file, colour] : colours) {
            named.insert(file);
            for (const auto& [other, otherColour] : colours) {
                // Takes each pair once and leaves out a file against itself, whose distance is 0.
                if (file < other) {
                    EXPECT_GE(deltaE(colour, otherColour), 12.0)
                        << file << " " << colour << ", " << other << " " << otherColour;
                }
            }
            EXPECT_GE(deltaE(colour, "#d4d4d4"), 12.0) << file << " against the unused grey";
        }
    }
    // The legends of the four disks together must name as many files as the set has. This also
    // guards against a pattern that has stopped matching some entries.
    EXPECT_EQ(named.size(), testsupport::kSetFileOrder.size());
}

#ifndef _WIN32
// Names that XML cannot hold as they are, or holds only as escapes: each
// is given to a disk and to its image.
// A name, as the picture shows it, and, where it differs, as it shows a
// disk's name: one stored in Shift-JIS is shown as its characters.
struct AwkwardName {
    // `shownAsDisk` stays empty where the disk's name is shown in the same way as the image's, so
    // most entries give two strings.
    std::string name, shown, shownAsDisk = {};
};
// In the expected strings the doubled backslash stands for a real one: a byte that cannot be shown
// comes out as the four characters \xNN. The Shift-JIS entry is split into several literals
// because a \x escape takes in every hex digit that follows, and f and B are hex digits.
const std::vector<AwkwardName> kAwkwardNames = {
    {"a&b", "a&amp;b"},
    {"<svg>", "&lt;svg&gt;"},
    {"say \"hi\"", "say &quot;hi&quot;"},
    {"x\xEF\xBF\xBEy", "x\\xEF\\xBF\\xBEy"},            // U+FFFE
    {"x\xEF\xBF\xBFy", "x\\xEF\\xBF\\xBFy"},            // U+FFFF
    {"x\xEF\xB7\x90y", "x\\xEF\\xB7\\x90y"},            // U+FDD0
    {"x\xF0\x9F\xBF\xBEy", "x\\xF0\\x9F\\xBF\\xBEy"},   // U+1FFFE
    {"x\xF4\x8F\xBF\xBFy", "x\\xF4\\x8F\\xBF\\xBFy"},   // U+10FFFF
    {"x\x01\x0B\x1Fy", "x\\x01\\x0B\\x1Fy"},            // forbidden controls
    {"x\x7F\xC2\x85y", "x\\x7F\\xC2\\x85y"},            // DEL, NEL
    {"x\x83" "f\x83" "By", "x\\x83f\\x83By", "x\xE3\x83\x87\xE3\x82\xA3y"},  // Shift-JIS, no UTF-8
    {"x\xED\xA0\x80y", "x\\xED\\xA0\\x80y"},            // a surrogate's bytes
    {"x\ty\r", "x\\ty\\r"},
};

// Whether `svgs` are well-formed XML to a parser that is not the printer:
// Python's expat. "" when they all are, else what it says.
std::string xmlFaults(const testsupport::TempDir& dir, const std::vector<std::string>& svgs) {
    // Without Python the result is a text and not "", so a caller that expects "" fails and does
    // not pass unchecked.
    const std::string python = testsupport::findOnPath("python3");
    if (python.empty()) {
        return "no python3";
    }
    std::vector<std::string> args = {
        "-c",
        "import sys, xml.dom.minidom\n"
        "for name in sys.argv[1:]:\n"
        "    try:\n"
        "        xml.dom.minidom.parse(name)\n"
        "    except Exception as e:\n"
        "        print(name, e)\n"};
    for (std::size_t i = 0; i < svgs.size(); ++i) {
        // The files get plain numbered names and not the awkward ones. The test below adds English
        // and Japanese in turn, so picture-5 is the Japanese picture of the third name.
        const std::string name = "picture-" + std::to_string(i) + ".svg";
        dir.write(name, testsupport::toBytes(svgs[i]));
        args.push_back(name);
    }
    const testsupport::ProcessResult parsed = testsupport::runProcess(python, args, dir.path());
    // The script catches each parser error, prints it and still exits with 0, so the faults are in
    // the output. Another exit status means that Python itself did not run through.
    return parsed.exitStatus == 0 ? parsed.out + parsed.err : "python3 failed: " + parsed.err;
}

TEST(SvgPrinter, AnyDiskOrImageNameGivesWellFormedXml) {
    testsupport::TempDir dir;
    std::vector<std::string> svgs;
    for (const auto& [name, shown, shownAsDisk] : kAwkwardNames) {
        d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskAId, testsupport::fillFor(1));
        disk.name = name;
        // The image's name and the disk's name are the same bytes, but one in Shift-JIS is escaped
        // in the first and decoded in the second, so the two need separate expectations.
        const std::string& diskShown = shownAsDisk.empty() ? shown : shownAsDisk;
        for (const platform::Language language :
             {platform::Language::kEnglish, platform::Language::kJapanese}) {
            svgs.push_back(svgOf(d88build::serialize(disk), language, name));
            const std::string& svg = svgs.back();
            // The disk's name is looked for with the quotes the caption puts around it. The
            // image's name, searched next, must directly follow a tag, so the quoted disk name
            // cannot stand in for it.
            EXPECT_NE(svg.find(">\"" + diskShown + "\"</text>"), std::string::npos) << diskShown;
            EXPECT_NE(svg.find(">" + shown), std::string::npos) << shown;
        }
    }
    EXPECT_EQ(xmlFaults(dir, svgs), "");
}

TEST(SvgPrinter, ADiskNamedInShiftJisIsNamedByItsCharacters) {
    d88build::Disk disk = d88build::makeSetDisk(testsupport::kDiskAId, testsupport::fillFor(1));
    // Four characters of two bytes each, then a space and an A that are the same in ASCII. The
    // check below spells the expected text as UTF-8 bytes.
    disk.name = "\x83\x66\x83\x42\x83\x58\x83\x4e A";  // "ディスク A" as Shift-JIS bytes
    const std::string svg = svgOf(d88build::serialize(disk), platform::Language::kEnglish, "a.d88");
    EXPECT_NE(svg.find(">\"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF A\"</text>"),
              std::string::npos);
}

// The parts of a picture, each drawn alone in the picture's own frame.
std::vector<std::string> eachPartAlone(const std::string& svg) {
    // Notes where each part begins and adds the closing tag as the end of the last one, so part i
    // runs from starts[i] to starts[i + 1]. A picture with no part gives an empty list.
    std::vector<std::size_t> starts;
    for (std::size_t at = svg.find("<g id=\"map-"); at != std::string::npos;
         at = svg.find("<g id=\"map-", at + 1)) {
        starts.push_back(at);
    }
    starts.push_back(svg.rfind("</svg>"));
    std::vector<std::string> alone;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        // Each result repeats what stands before the first part, the opening tag with the full
        // size included. So the pictures come out equally large and a part keeps its place in
        // them.
        alone.push_back(svg.substr(0, starts[0]) + svg.substr(starts[i], starts[i + 1] - starts[i]) +
                        "</svg>\n");
    }
    return alone;
}

// A width of 0 means that drawing or reading back failed; callers check for it before they use the
// pixels.
struct Raster {
    int width = 0;
    int height = 0;
    Bytes grey;  // a byte a pixel, row by row
};

// `svg` drawn by `renderer` ("convert" or "rsvg-convert") on white, as a
// grey image read back through ImageMagick's PGM.
Raster rendered(const testsupport::TempDir& dir, const std::string& svg, const std::string& name,
                const std::string& renderer) {
    const std::string convert = testsupport::findOnPath("convert");
    dir.write(name + ".svg", testsupport::toBytes(svg));
    std::string source = name + ".svg";
    // ImageMagick reads the SVG itself for "convert". For "rsvg-convert" that program draws a PNG
    // first, and ImageMagick merely turns it into the grey image.
    if (renderer == "rsvg-convert") {
        testsupport::runProcess(testsupport::findOnPath(renderer),
                                {"-b", "white", "-o", name + ".png", source}, dir.path());
        source = name + ".png";
    }
    // Flattening on white turns parts that were not painted into white pixels, and a depth of 8
    // gives one byte for each, as the reading below relies on.
    testsupport::runProcess(convert,
                            {"-background", "white", source, "-flatten", "-colorspace", "Gray",
                             "-depth", "8", name + ".pgm"},
                            dir.path());
    const Bytes pgm = d88build::readFile(dir.file(name + ".pgm"));
    Raster r;
    // The header of a PGM is short text: magic, width, height and maximum. The first 64 bytes are
    // enough for it, and fewer are taken if the file is shorter.
    std::istringstream head(std::string(pgm.begin(), pgm.begin() + std::min<std::size_t>(pgm.size(), 64)));
    std::string magic;
    int maximum = 0;
    head >> magic >> r.width >> r.height >> maximum;
    const std::size_t pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    // P5 with maximum 255 is the binary form with a byte a pixel. The size check keeps the step
    // back from the end of the file within its bytes.
    if (magic != "P5" || maximum != 255 || pgm.size() < pixels) {
        return Raster{};
    }
    // Pixels are the last bytes of the file, so counting back from the end avoids having to know
    // how long the header was.
    r.grey.assign(pgm.end() - static_cast<std::ptrdiff_t>(pixels), pgm.end());
    return r;
}

TEST(SvgPrinter, SeveralMapsLieApartInAnyRenderer) {
    const std::string convert = testsupport::findOnPath("convert");
    if (convert.empty()) {
        GTEST_SKIP() << "no ImageMagick (Debian: imagemagick)";
    }
    // Five disks: a row of four and one below, the first two of other widths.
    const Bytes image =
        joinedOf({setDisk(testsupport::kDiskAId), setDisk(testsupport::kDiskCId),
                  setDisk(testsupport::kDiskBId), setDisk(testsupport::kDiskDId),
                  setDisk(testsupport::kDiskAId, 2)});
    const std::string svg = svgOf(image, platform::Language::kEnglish, "five.d88");
    // Drawing each disk by itself is what makes an overlap visible: in the finished picture, ink
    // on ink could not be told from ink.
    const std::vector<std::string> parts = eachPartAlone(svg);
    ASSERT_EQ(parts.size(), 5u);
    testsupport::TempDir dir;
    std::vector<std::string> renderers = {"convert"};
    // The second renderer is optional; the test runs with ImageMagick alone where it is not
    // installed.
    if (!testsupport::findOnPath("rsvg-convert").empty()) {
        renderers.push_back("rsvg-convert");
    }
    for (const std::string& renderer : renderers) {
        std::vector<Raster> alone;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            alone.push_back(rendered(dir, parts[i], "part-" + std::to_string(i), renderer));
            // Stops here when a picture could not be drawn, since the loops below index into the
            // pixels.
            ASSERT_GT(alone.back().width, 0) << renderer;
        }
        std::vector<std::size_t> inked(parts.size(), 0);
        std::size_t shared = 0;
        // All the pictures share one frame, so index p is the same point in each of them.
        for (std::size_t p = 0; p < alone[0].grey.size(); ++p) {
            int drawnBy = 0;
            for (std::size_t i = 0; i < alone.size(); ++i) {
                // Pixels of 245 and lighter count as paper, which leaves out the faintest edges of
                // smoothed shapes. The grey of unused sectors, 0xd4 or 212, counts as ink.
                if (alone[i].grey[p] < 245) {
                    ++inked[i];
                    ++drawnBy;
                }
            }
            // A point counts once however many disks paint it: three parts on one pixel add 1.
            shared += drawnBy > 1 ? 1 : 0;
        }
        EXPECT_EQ(shared, 0u) << renderer << " draws disks over each other";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Blank pictures would have no shared pixels either, so each part must also show that
            // it was really drawn.
            EXPECT_GT(inked[i], 5000u) << renderer << " drew little of disk " << i;
        }
    }
}
#endif

// A printer that prints nothing: the picture alone is looked at.
class Silent final : public d88info::ReportPrinter {
  public:
    void image(const d88info::ImageReport&) override {}
    void joined(const d88info::JoinedReport&) override {}
};

TEST(SvgOption, D88infoDrawsTheImagesIntoTheFileAndReportsAsEver) {
    testsupport::TempDir dir;
    dir.write("disk-a.d88", setDisk(testsupport::kDiskAId));
    Bytes diskC = setDisk(testsupport::kDiskCId, 2);
    // Track 31 is C 15, H 1, so this sector must appear in the picture as 15 1 4 3 with status A0,
    // which the last check looks for.
    testsupport::patchHeader(diskC, 31, 4, d88::kSectorStatusOffset, 0xA0);
    dir.write("disk-c.d88", diskC);
    // Not in alphabetical order, so that the check on which caption comes first can tell the order
    // of the arguments from a sorted one.
    const std::vector<std::string> images = {"disk-c.d88", "disk-a.d88"};
    std::vector<std::string> args = {"--svg", "maps.svg"};
    args.insert(args.end(), images.begin(), images.end());
    const testsupport::ProcessResult drawn = testsupport::infoIn(dir, args);
    // The same images without --svg. The two outputs must be equal, so the option adds the file
    // and changes nothing in the text.
    const testsupport::ProcessResult plain = testsupport::infoIn(dir, images);
    EXPECT_EQ(drawn.exitStatus, 0);
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_EQ(drawn.err, "");
    // What the library draws of the same images, in the same order, in
    // the user's language, as d88info words its map.
    Silent silent;
    // Collects the maps as the report is run, with a printer that discards the text. Afterwards
    // `maps.svg()` gives the picture to compare with the file.
    d88info::MapCollector maps(silent, platform::userLanguage());
    std::ostringstream err;
    {
        // The library is given the same bare file names as the program, from within the same
        // folder. The names appear in the captions, so full paths would give a different picture.
        const testsupport::InFolder there(dir.path());
        d88info::report(images, false, maps, err);
    }
    const Bytes file = d88build::readFile(dir.file("maps.svg"));
    const std::string svg(file.begin(), file.end());
    EXPECT_TRUE(testsupport::bytesEqual(testsupport::toBytes(maps.svg()), file));
    // Each disk numbered in its image, as the text report numbers it.
    EXPECT_NE(svg.find(">disk-c.d88 · disk 0: Disk C</text>"), std::string::npos);
    EXPECT_NE(svg.find(">disk-a.d88 · disk 0: Disk A</text>"), std::string::npos);
    // Numbering starts again at 0 for each image: with one disk in each file, no caption may say
    // disk 1.
    EXPECT_EQ(count(svg, " · disk 1: "), 0u);
    EXPECT_LT(svg.find(": Disk C</text>"), svg.find(": Disk A</text>"));
    EXPECT_NE(svg.find("data-c=\"15 1 4 3\" data-s=\"A0\""), std::string::npos);
}

}  // namespace
