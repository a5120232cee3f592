// What the views of one record say: d88cut's closing lines, d88info's text
// and JSON, each on images built here, the tools run in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "cutter/output_target.h"
#include "d88/d88_format.h"
#include "d88/d88_image.h"
#include "d88cut/closing_lines.h"
#include "d88info/info_report.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

using d88build::Bytes;
using d88build::Disk;
using json = nlohmann::json;
using testsupport::kDiskAId;
using testsupport::kDiskBId;
using testsupport::kDiskCId;
using testsupport::kDiskDId;
using testsupport::TempDir;

Disk setDisk(std::uint8_t id) {
    return d88build::makeSetDisk(id, testsupport::fillFor(id));
}

Bytes image(std::uint8_t id) {
    return d88build::serialize(setDisk(id));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text with every line break and the indent after it as one space:
// what a paragraph says, however it is broken into lines.
std::string flat(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        out += ' ';
        while (i + 1 < text.size() && text[i + 1] == ' ') {
            ++i;
        }
    }
    return out;
}

// d88cut's closing lines at a console, in English, for an image of `name`.
std::string closingLines(const Bytes& bytes, const std::string& name) {
    std::ostringstream out, err;
    cutter::CutRun run(out, err, std::make_unique<cutter::FilesInMemory>());
    run.imagePath = name;
    run.image.open(d88::memorySource(bytes.data(), bytes.size()));
    cutter::CutResult result = cutter::cutImage(run);
    d88cut::Surroundings around;
    around.folder = "/cut";
    around.standIn = "disk-x.d88";
    std::string lines;
    for (const std::string& line : d88cut::closingLines(result, around, platform::Language::kEnglish)) {
        lines += line;
    }
    return lines;
}

// d88info on `args` in this process: its standard output.
std::string info(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"d88info"};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    d88info::run(all, out, err);
    return out.str();
}

json infoJson(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    return json::parse(info(args));
}

TEST(CutShort, IsCutShortAtAnyLengthInBothTools) {
    TempDir dir;
    const Bytes whole = image(kDiskDId);
    // From the header alone to one byte short; the identification sector
    // lies past 250,000 bytes.
    for (const std::size_t length :
         {std::size_t{688}, std::size_t{689}, std::size_t{5000}, std::size_t{200000},
          std::size_t{300000}, whole.size() - 1}) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string path = dir.write("disk-d.d88", cut);
        const std::string by = std::to_string(whole.size() - length);
        const std::string closing = closingLines(cut, "disk-d.d88");
        EXPECT_FALSE(contains(closing, "does not look like a D88 image")) << closing;
        if (length < 250000) {
            EXPECT_TRUE(contains(closing, "  disk-d.d88 is cut short, " + by +
                                              " bytes before the end of disk 0,\n"))
                << closing;
        }
        const std::string text = info({path});
        EXPECT_FALSE(contains(text, "does not look like a D88 image")) << text;
        EXPECT_FALSE(contains(text, "not like a D88 disk")) << text;
        EXPECT_TRUE(contains(text, "cut short: the file ends " + by + " bytes before the end"))
            << text;
        const json doc = infoJson({path});
        const json& report = doc.at("images").at(0);
        EXPECT_EQ(report.at("verdict"), "d88");
        EXPECT_EQ(report.at("disks").at(0).at("header_check").at("like_a_disk"), true);
        EXPECT_EQ(report.at("disks").at(0).at("header_check").at("cut_short_by"),
                  static_cast<long long>(whole.size() - length));
    }
}

// Disk A with sector C 17 H 0 R 4, the second of MA102's, dumped with a
// data CRC error.
Bytes damagedDiskA() {
    Bytes a = image(kDiskAId);
    testsupport::patchHeader(a, 34, 4, d88::kSectorStatusOffset, 0xB0);
    return a;
}

TEST(DoubtfulFiles, BothSummariesAndTheJsonCountAndNameThem) {
    TempDir dir;
    const std::string a = dir.write("a.d88", damagedDiskA());
    const std::string c = dir.write("c.d88", image(kDiskCId));
    const std::string text = info({a, c});
    const std::string crc =
        ", but C 17 H 0 R 4 was dumped with a data CRC error (status 0xB0): its bytes may be "
        "wrong\n";
    EXPECT_TRUE(contains(text, "    MA102         3072 bytes  complete" + crc)) << text;
    EXPECT_TRUE(contains(flat(text), "summary: the image yields 18 of the 32 files of the set, 17 "
                                     "complete, 1 doubtful "))
        << text;
    // The joined summary counts it apart and names its sector, as the
    // image's own report does.
    const std::string joined = text.substr(text.find("joined summary:"));
    EXPECT_TRUE(contains(flat(joined), "24 of the 32 files of the set, 23 complete, 1 doubtful "))
        << joined;
    EXPECT_TRUE(contains(joined, "    MA102         3072 bytes  complete, from " + a + crc))
        << joined;
    const json doc = infoJson({a, c});
    const json& summary = doc.at("images").at(0).at("summary");
    EXPECT_EQ(summary.at("complete"), 18);
    EXPECT_EQ(summary.at("complete_clean"), 17);
    EXPECT_EQ(summary.at("complete_doubtful"), 1);
    const json& all = doc.at("joined");
    EXPECT_EQ(all.at("complete"), 24);
    EXPECT_EQ(all.at("complete_clean"), 23);
    EXPECT_EQ(all.at("complete_doubtful"), 1);
    const json& sectors = all.at("files").at("MA102").at("doubtful_sectors");
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors.at(0).at("r"), 4);
    EXPECT_EQ(sectors.at(0).at("status"), 0xB0);
    EXPECT_TRUE(all.at("files").at("MA100").at("doubtful_sectors").empty());
}

// A file that is no D88 image is left out of the join, and named; a dump
// whose one header is damaged still is one, and stays.
TEST(LeftOut, AFileThatIsNoD88ImageIsLeftOutOfTheJoin) {
    TempDir dir;
    const std::string notes = dir.write("notes.txt", testsupport::toBytes("Notes.\n"));
    const std::string a = dir.write("a.d88", image(kDiskAId));
    const std::string c = dir.write("c.d88", image(kDiskCId));
    const std::string text = info({notes, a, c});
    const std::string joined = flat(text.substr(text.find("joined summary:")));
    EXPECT_TRUE(contains(joined, "joined summary: " + notes +
                                     " is no D88 image and is left out; joined without it, the 2 "
                                     "images, in the order given, would yield 24 of the 32 files "
                                     "of the set, 24 complete "))
        << text;
    // The commands join the two images, and never the file left out.
    const std::string commands = joined.substr(joined.find("joining yields"));
    EXPECT_TRUE(contains(commands, a) && contains(commands, c)) << text;
    EXPECT_FALSE(contains(commands, notes)) << text;
    const json doc = infoJson({notes, a, c});
    const json& join = doc.at("joined").at("join").at("images");
    ASSERT_EQ(join.size(), 2u);
    EXPECT_EQ(join.at(0).at("path"), a);
    EXPECT_EQ(join.at(1).at("path"), c);
    EXPECT_EQ(doc.at("joined").at("left_out").size(), 1u);
    EXPECT_EQ(doc.at("joined").at("left_out").at(0).at("path"), notes);
    EXPECT_EQ(doc.at("joined").at("images").size(), 2u);
    EXPECT_EQ(doc.at("joined").at("complete"), 24);
    // Disk A's header with more track entries past the file's end than
    // within it, as no disk has: recognised all the same, and joined.
    Bytes damaged = image(kDiskAId);
    for (int track = 82; track < d88::kTrackCount; ++track) {
        const std::size_t at = d88::kTrackTableOffset + 4 * static_cast<std::size_t>(track);
        damaged[at + 3] = 0x7F;
    }
    const std::string bad = dir.write("bad.d88", damaged);
    const json kept = infoJson({bad, c});
    EXPECT_EQ(kept.at("images").at(0).at("disks").at(0).at("header_check").at("like_a_disk"),
              false);
    EXPECT_EQ(kept.at("images").at(0).at("verdict"), "d88");
    ASSERT_FALSE(kept.at("joined").is_null());
    EXPECT_TRUE(kept.at("joined").at("left_out").empty());
    EXPECT_EQ(kept.at("joined").at("images").size(), 2u);
}

// The last image's trailing bytes are followed by nothing: of the images
// joined, only those before the last shift the disks after them.
TEST(JoinedLosses, TheLastImagesTrailingBytesMisreadNoDisk) {
    TempDir dir;
    Bytes a = image(kDiskAId);
    a.resize(a.size() + 100, 0x41);
    Bytes c = image(kDiskCId);
    c.resize(c.size() + 50, 0x43);
    const std::string pathA = dir.write("a.d88", a);
    const std::string pathC = dir.write("c.d88", c);
    const json causes = infoJson({pathA, pathC}).at("joined").at("loss_causes");
    ASSERT_EQ(causes.size(), 1u) << causes.dump();
    EXPECT_EQ(causes.at(0).at("image"), 0);
    EXPECT_EQ(causes.at(0).at("why"), "trailing_bytes");
    EXPECT_EQ(causes.at(0).at("bytes"), 100);
    const std::string text = flat(info({pathA, pathC}));
    EXPECT_TRUE(contains(text, pathA + " ends in 100 bytes that are no disk")) << text;
    EXPECT_FALSE(contains(text, pathC + " ends in")) << text;
}

// The JSON says what the text says of a disk that is not of the set: its
// identification byte, and how a disk of another system is laid out.
TEST(JsonOfDisks, UnrecognisedAndForeignDisksAsTheTextGivesThem) {
    TempDir dir;
    const std::string unknown = dir.write("unknown.d88", image(0x77));
    EXPECT_TRUE(contains(info({unknown}), "  not recognised: identification byte is 0x77 "));
    const json recognition =
        infoJson({unknown}).at("images").at(0).at("disks").at(0).at("recognition");
    EXPECT_EQ(recognition.at("why"), "unknown_id_byte");
    EXPECT_EQ(recognition.at("id_byte"), 0x77);
    // 80 tracks of 16 sectors of 256 bytes, R 1-16, as another system has.
    Disk foreign;
    foreign.media = 0x00;
    for (int track = 0; track < 80; ++track) {
        for (int r = 1; r <= 16; ++r) {
            d88build::Sector sector;
            sector.c = static_cast<std::uint8_t>(track >> 1);
            sector.h = static_cast<std::uint8_t>(track & 1);
            sector.r = static_cast<std::uint8_t>(r);
            sector.n = 1;
            sector.data.assign(256, static_cast<std::uint8_t>(r));
            foreign.tracks[track].sectors.push_back(sector);
        }
    }
    const std::string other = dir.write("other.d88", d88build::serialize(foreign));
    const std::string text = flat(info({other}));
    EXPECT_TRUE(contains(text, "80 tracks of 16 sectors of 256 bytes (R 1-16)")) << text;
    const json layout = infoJson({other}).at("images").at(0).at("disks").at(0).at("foreign_layout");
    ASSERT_EQ(layout.size(), 1u) << layout.dump();
    EXPECT_EQ(layout.at(0).at("tracks"), 80);
    EXPECT_EQ(layout.at(0).at("sectors"), 16);
    EXPECT_EQ(layout.at(0).at("sector_size"), 256);
    EXPECT_EQ(layout.at(0).at("r_first"), 1);
    EXPECT_EQ(layout.at(0).at("r_last"), 16);
}

// Where two images give a file alike, the first of them is the one it is
// said to come from alone.
TEST(JsonOfDisks, AloneNamesTheFirstOfImagesThatTie) {
    TempDir dir;
    const std::string first = dir.write("first.d88", image(kDiskBId));
    const std::string second = dir.write("second.d88", image(kDiskBId));
    const json files = infoJson({first, second}).at("joined").at("files");
    for (const char* name : {"MA200", "MB200"}) {
        EXPECT_EQ(files.at(name).at("alone").at("image"), 0) << name;
        EXPECT_EQ(files.at(name).at("alone").at("outcome"), "complete") << name;
    }
}

// A set disk without sector `r` of `track`.
Disk without(Disk disk, int track, int r) {
    auto& sectors = disk.tracks[track].sectors;
    sectors.erase(std::remove_if(sectors.begin(), sectors.end(),
                                 [&](const d88build::Sector& s) { return s.r == r; }),
                  sectors.end());
    return disk;
}

Disk seeded(std::uint8_t id, int seed) {
    return d88build::makeSetDisk(id, testsupport::fillFor(seed));
}

// Images that hold whole disks are joined from their own records, without
// reading them again: what that gives every file is what the images laid
// end to end in one file give it, read.
TEST(JoinedFromRecords, EveryFileAsTheImagesReadJoined) {
    Bytes crc = d88build::serialize(seeded(kDiskAId, 5));
    testsupport::patchHeader(crc, 34, 4, d88::kSectorStatusOffset, 0xB0);
    const struct {
        const char* what;
        std::vector<Bytes> disks;
    } cases[] = {
        {"a complete copy between damaged ones",
         {d88build::serialize(without(seeded(kDiskAId, 1), 69, 4)),
          d88build::serialize(seeded(kDiskAId, 2)),
          d88build::serialize(without(seeded(kDiskAId, 3), 69, 4))}},
        {"Disk C first, then Disk A twice",
         {d88build::serialize(seeded(kDiskCId, 1)), d88build::serialize(seeded(kDiskAId, 2)),
          d88build::serialize(without(seeded(kDiskAId, 3), 69, 5))}},
        {"the first Disk A's piece unreadable",
         {d88build::serialize(without(seeded(kDiskAId, 1), 69, 5)),
          d88build::serialize(seeded(kDiskCId, 2)), d88build::serialize(seeded(kDiskAId, 3))}},
        {"the first Disk C's piece unreadable",
         {d88build::serialize(without(seeded(kDiskCId, 1), 79, 3)),
          d88build::serialize(seeded(kDiskAId, 2)), d88build::serialize(seeded(kDiskCId, 3))}},
        {"a doubtful sector", {crc, d88build::serialize(seeded(kDiskCId, 4))}},
        {"every disk, Disk A twice",
         {d88build::serialize(seeded(kDiskBId, 1)), d88build::serialize(seeded(kDiskDId, 2)),
          d88build::serialize(seeded(kDiskCId, 3)), d88build::serialize(seeded(kDiskAId, 4)),
          d88build::serialize(seeded(kDiskAId, 5))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> parts;
        Bytes all;
        for (const Bytes& disk : c.disks) {
            parts.push_back(dir.write("part-" + std::to_string(parts.size()) + ".d88", disk));
            all.insert(all.end(), disk.begin(), disk.end());
        }
        const json joined = infoJson(parts).at("joined").at("files");
        const json whole = infoJson({dir.write("all.d88", all)}).at("images").at(0).at("files");
        for (const auto& [name, file] : whole.items()) {
            SCOPED_TRACE(name);
            const json& got = joined.at(name);
            EXPECT_EQ(got.at("outcome"), file.at("outcome"));
            EXPECT_EQ(got.at("bytes"), file.at("bytes"));
            EXPECT_EQ(got.at("doubtful"), file.at("doubtful"));
            EXPECT_EQ(got.at("doubtful_sectors"),
                      file.at("outcome") == "missing" ? json::array() : file.at("doubtful_sectors"));
            // Each part holds one disk: the images a file comes from are
            // the disks it comes from.
            json disks = file.at("disks");
            if (disks.size() == 2 && disks.at(0) == disks.at(1)) {
                disks.erase(1);
            }
            EXPECT_EQ(got.at("from_images"), disks);
        }
    }
}

}  // namespace
