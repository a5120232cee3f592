// The map of each disk's sectors (d88info/disk_map.h), its picture
// (d88info/svg_printer.h), and d88info --svg run as a user runs it.
#include "d88info/disk_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
#include "testsupport/image_builder.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::SetFile;

// A sector by track index and R.
using Place = std::pair<int, int>;

Bytes setDisk(std::uint8_t idByte, int seed = 1) {
    return d88build::serialize(d88build::makeSetDisk(idByte, testsupport::fillFor(seed)));
}

// The maps of an image, as the analysis of its walk draws them.
std::vector<d88info::DiskMap> mapOf(const Bytes& image) {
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
    std::vector<Place> places;
    int track = f.track;
    int r = f.r;
    for (int end = 1024; end - 1024 < f.skip + f.length; end += 1024) {
        if (end > f.skip) {
            places.emplace_back(track, r);
        }
        if (++r > 5) {
            r = 1;
            ++track;
        }
    }
    return places;
}

// Every file the map puts in a cell of a track's own, with where.
std::map<std::string, std::vector<Place>> filesOnMap(const d88info::DiskMap& map) {
    std::map<std::string, std::vector<Place>> files;
    for (std::size_t t = 0; t < map.tracks.size(); ++t) {
        for (const d88info::DiskMap::Cell& cell : map.tracks[t].sectors) {
            for (const std::string& name : cell.files) {
                files[name].emplace_back(static_cast<int>(t), cell.id.r);
            }
        }
    }
    for (auto& [name, places] : files) {
        std::sort(places.begin(), places.end());
    }
    return files;
}

std::map<std::string, std::vector<Place>> expectedFiles(std::vector<SetFile> files) {
    std::map<std::string, std::vector<Place>> expected;
    for (const SetFile& f : files) {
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

TEST(DiskMap, EachFileOfTheSetLiesWhereItsRunTakesIt) {
    using namespace testsupport;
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
        const std::vector<d88info::DiskMap> maps = mapOf(setDisk(c.id));
        ASSERT_EQ(maps.size(), 1u);
        const d88info::DiskMap& map = maps[0];
        EXPECT_TRUE(map.headerRead);
        EXPECT_EQ(map.label, c.label);
        ASSERT_EQ(map.tracks.size(), static_cast<std::size_t>(d88::kTrackCount));
        for (std::size_t t = 0; t < map.tracks.size(); ++t) {
            const d88info::DiskMap::Track& track = map.tracks[t];
            EXPECT_EQ(track.sectors.size(), t < 80 ? 5u : 0u) << "track " << t;
            EXPECT_TRUE(track.missing.empty());
            EXPECT_EQ(track.moreHeaders, 0u);
            for (std::size_t i = 0; i < track.sectors.size(); ++i) {
                const d88::SectorId id{static_cast<int>(t) / 2, static_cast<int>(t) % 2,
                                       static_cast<int>(i) + 1, 3};
                EXPECT_EQ(track.sectors[i].id, id);
                EXPECT_FALSE(track.sectors[i].doubtful);
            }
        }
        EXPECT_EQ(filesOnMap(map), expectedFiles(c.files));
        std::vector<std::string> names;
        for (const SetFile& f : c.files) {
            if (std::find(names.begin(), names.end(), f.name) == names.end()) {
                names.push_back(f.name);
            }
        }
        std::vector<std::string> inPlanOrder = map.files;
        std::sort(names.begin(), names.end());
        std::sort(inPlanOrder.begin(), inPlanOrder.end());
        EXPECT_EQ(inPlanOrder, names);
    }
}

TEST(DiskMap, ASectorTwoFilesShareHoldsBothInPlanOrder) {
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
        EXPECT_EQ(c.map.tracks[c.track].sectors[c.r - 1].files, c.files)
            << c.map.label << " track " << c.track << " R " << c.r;
    }
}

TEST(DiskMap, DoubtfulAndMissingSectorsAreMarked) {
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
        testsupport::patchHeader(image, 17, 4, c.field, c.value);
        const d88info::DiskMap map = mapOf(image)[0];
        const d88info::DiskMap::Cell& cell = map.tracks[17].sectors[3];
        EXPECT_TRUE(cell.doubtful);
        EXPECT_EQ(cell.status, c.status);
        EXPECT_EQ(cell.deleted, c.deleted);
        EXPECT_EQ(cell.density, c.density);
        EXPECT_EQ(cell.files, (std::vector<std::string>{"MA100", "MB101"}));
        EXPECT_FALSE(map.tracks[17].sectors[2].doubtful);
        EXPECT_FALSE(map.tracks[17].sectors[4].doubtful);
    }
    // Track 40's R 2 made a second R 1: the first is doubtful, as a read
    // takes it; track 15's R 5, which MB100 needs, made R 9.
    Bytes image = setDisk(testsupport::kDiskAId);
    testsupport::patchHeader(image, 40, 2, d88::kSectorROffset, 1);
    testsupport::patchHeader(image, 15, 5, d88::kSectorROffset, 9);
    const d88info::DiskMap map = mapOf(image)[0];
    EXPECT_TRUE(map.tracks[40].sectors[0].doubtful);
    EXPECT_EQ(map.tracks[40].sectors[0].laterDuplicates, 1);
    EXPECT_FALSE(map.tracks[40].sectors[1].doubtful);
    const d88info::DiskMap::Track& track = map.tracks[15];
    ASSERT_EQ(track.sectors.size(), 5u);
    EXPECT_EQ(track.sectors[4].id.r, 9);
    EXPECT_TRUE(track.sectors[4].files.empty());
    ASSERT_EQ(track.missing.size(), 1u);
    EXPECT_EQ(track.missing[0].id, (d88::SectorId{7, 1, 5, 3}));
    EXPECT_FALSE(track.missing[0].onTrack);
    EXPECT_EQ(track.missing[0].files, std::vector<std::string>{"MB100"});
}

// A track of many headers: the first 64 are cells, the rest counted as far
// as the count goes; a sector of the plan among them is named by its file.
TEST(DiskMap, ATrackOfManyHeadersShowsItsFirstAndCountsTheRest) {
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
        d88build::Sector other;
        other.c = 0xFF;
        other.data.assign(16, 0);
        sectors.insert(sectors.begin(), static_cast<std::size_t>(c.before), other);
        for (d88build::Sector& s : sectors) {
            s.sectorCount = static_cast<std::uint16_t>(sectors.size());
        }
        const d88info::DiskMap map = mapOf(d88build::serialize(disk))[0];
        const d88info::DiskMap::Track& track = map.tracks[17];
        EXPECT_EQ(track.sectors.size(), std::min<std::size_t>(64, sectors.size()));
        EXPECT_EQ(track.moreHeaders, c.more);
        EXPECT_EQ(track.moreThan, c.moreThan);
        EXPECT_EQ(track.moreFiles, c.moreFiles);
        EXPECT_TRUE(track.missing.empty());
    }
}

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

std::string svgOf(const Bytes& image, platform::Language language) {
    std::ostringstream out;
    d88info::printSvg(out, mapOf(image), language);
    return out.str();
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(SvgPrinter, ACellASectorEachWithItsIdStatusAndFiles) {
    Bytes image = setDisk(testsupport::kDiskAId);
    testsupport::patchHeader(image, 17, 4, d88::kSectorStatusOffset, 0xB0);
    testsupport::patchHeader(image, 15, 5, d88::kSectorROffset, 9);
    Bytes joined = image;
    const Bytes diskC = setDisk(testsupport::kDiskCId);
    joined.insert(joined.end(), diskC.begin(), diskC.end());
    const std::string svg = svgOf(joined, platform::Language::kEnglish);
    // Two parts side by side, each with room for a row of six cells: five
    // sectors and the missing one.
    EXPECT_EQ(
        svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"508\" height=\"1346\"", 0),
        0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_EQ(count(svg, "<svg id=\"map-0\""), 1u);
    EXPECT_EQ(count(svg, "<svg id=\"map-1\""), 1u);
    EXPECT_EQ(count(svg, "<svg id=\"map-2\""), 0u);
    // 80 tracks of 5 on each disk, and the missing sector.
    EXPECT_EQ(count(svg, " data-c=\""), 2u * 400 + 1);
    EXPECT_EQ(count(svg, " data-m=\"1\""), 1u);
    for (const std::string& cell : {
             std::string("<rect x=\"30\" y=\"34\" width=\"12\" height=\"7\" fill=\"#d4d4d4\" "
                         "data-c=\"0 0 1 3\" data-s=\"00\"/>"),
             std::string("<g data-c=\"8 1 4 3\" data-s=\"B0\" data-f=\"MA100 MB101\" "
                         "data-w=\"status\"><rect x=\"69\" y=\"170\" width=\"6\""),
             std::string("<g data-c=\"7 1 5 3\" data-m=\"1\" data-f=\"MB100\">"),
             std::string("<g data-c=\"38 0 5 3\" data-s=\"00\" data-f=\"MB107 MB108\">"),
             std::string("disk 0: Disk A</text>"),
             std::string("disk 1: Disk C</text>"),
             std::string(">not used by the set</text>"),
         }) {
        EXPECT_NE(svg.find(cell), std::string::npos) << cell;
    }
    const std::string japanese = svgOf(joined, platform::Language::kJapanese);
    EXPECT_NE(japanese.find(u8"ディスク 1: Disk C</text>"), std::string::npos);
    EXPECT_NE(japanese.find(u8">セットで使わないセクタ</text>"), std::string::npos);
    EXPECT_EQ(svgOf(Bytes{}, platform::Language::kEnglish),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\" viewBox=\"0 0 0 "
              "0\" font-family=\"sans-serif\">\n</svg>\n");
}

// A printer that prints nothing: the picture alone is looked at.
class Silent final : public d88info::ReportPrinter {
  public:
    void image(const d88info::ImageReport&) override {}
    void joined(const d88info::JoinedReport&) override {}
};

TEST(SvgOption, D88infoDrawsTheImagesJoinedIntoTheFileAndReportsAsEver) {
    testsupport::TempDir dir;
    dir.write("disk-a.d88", setDisk(testsupport::kDiskAId));
    Bytes diskC = setDisk(testsupport::kDiskCId, 2);
    testsupport::patchHeader(diskC, 31, 4, d88::kSectorStatusOffset, 0xA0);
    dir.write("disk-c.d88", diskC);
    const std::vector<std::string> images = {"disk-c.d88", "disk-a.d88"};
    std::vector<std::string> args = {"--svg", "maps.svg"};
    args.insert(args.end(), images.begin(), images.end());
    const testsupport::ProcessResult drawn = testsupport::infoIn(dir, args);
    const testsupport::ProcessResult plain = testsupport::infoIn(dir, images);
    EXPECT_EQ(drawn.exitStatus, 0);
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_EQ(drawn.err, "");
    // What the library draws of the same images, in the same order.
    std::vector<std::string> paths;
    for (const std::string& image : images) {
        paths.push_back(dir.file(image));
    }
    Silent silent;
    d88info::MapCollector maps(silent);
    std::ostringstream err;
    d88info::report(paths, false, maps, err);
    // d88info words its map as the user's language is.
    std::ostringstream svg;
    d88info::printSvg(svg, maps.maps(), platform::userLanguage());
    EXPECT_TRUE(testsupport::bytesEqual(testsupport::toBytes(svg.str()),
                                        d88build::readFile(dir.file("maps.svg"))));
    EXPECT_EQ(count(svg.str(), ": Disk C</text>"), 1u);
    EXPECT_LT(svg.str().find(": Disk C</text>"), svg.str().find(": Disk A</text>"));
    EXPECT_NE(svg.str().find("data-c=\"15 1 4 3\" data-s=\"A0\""), std::string::npos);

    const testsupport::ProcessResult refused =
        testsupport::infoIn(dir, {"--svg", "no-such-folder/maps.svg", "disk-a.d88"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, testsupport::infoIn(dir, {"disk-a.d88"}).out);
    EXPECT_EQ(refused.err,
              "d88info: cannot write no-such-folder/maps.svg: No such file or directory\n");
}

}  // namespace
