// d88info --json: one document that says what the text report says, with
// the numbers behind it; "-" for standard input; and the model of the
// images joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/set_files.h"
#include "testsupport/test_support.h"
#include "d88info/info_report.h"

namespace {

using d88build::Bytes;
using d88build::Disk;
using json = nlohmann::ordered_json;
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

struct Ran {
    testsupport::ProcessResult text, jsonRun;
    json doc;
};

// Runs d88info in `dir` on `args` twice, for the text and for the JSON;
// the document is kept for the schema check.
Ran both(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    Ran ran;
    const std::string exe = testsupport::toolPath(D88INFO_EXE_NAME);
    ran.text = testsupport::runProcess(exe, args, dir.path(), input);
    std::vector<std::string> jsonArgs = {"--json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    ran.jsonRun = testsupport::runProcess(exe, jsonArgs, dir.path(), input);
    for (testsupport::ProcessResult* r : {&ran.text, &ran.jsonRun}) {
        r->out = testsupport::normalizeNewlines(r->out);
        r->err = testsupport::normalizeNewlines(r->err);
    }
    testsupport::keepJson(ran.jsonRun.out);
    ran.doc = json::parse(ran.jsonRun.out);
    return ran;
}

// A file line of the text: "    MA103          768 bytes  short, 512 read: ...".
struct FileLine {
    std::string name;
    int length = 0;
    std::string state;
};

std::vector<FileLine> fileLines(const std::string& text) {
    std::vector<FileLine> out;
    for (const std::string& line : testsupport::linesOf(text)) {
        std::istringstream in(line);
        FileLine f;
        std::string word;
        if (line.rfind("    ", 0) != 0 || line.rfind("    track", 0) == 0 || !(in >> f.name)) {
            continue;
        }
        if (in >> word && word == "piece") {
            f.name += " piece";
            in >> word;
        }
        try {
            f.length = std::stoi(word);
        } catch (const std::exception&) {
            continue;
        }
        if (!(in >> word) || word != "bytes") {
            continue;
        }
        std::getline(in, f.state);
        f.state = f.state.substr(f.state.find_first_not_of(' '));
        out.push_back(f);
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// What a step's state reads as at the start of its text line.
std::string wordsOf(const json& read) {
    const std::string state = read["state"];
    if (state == "complete") {
        return read["kind"] == "joined" ? "complete (joined)" : "complete";
    }
    if (state == "short" || state == "short_kept_earlier") {
        return "short, " + std::to_string(read["bytes"].get<int>()) + " read: ";
    }
    if (state == "already_held") {
        return "already taken from disk " + std::to_string(read["from_disk"].get<int>());
    }
    if (state == "supplied") {
        return "supplied by this disk";
    }
    if (state == "unreadable") {
        return "cannot be read, " + std::to_string(read["bytes"].get<int>()) + " of ";
    }
    return "not written: ";
}

// Each image's file lines, in order, against the steps of its disks.
void stepsAgree(const json& image, std::vector<FileLine>::const_iterator& line,
                std::vector<FileLine>::const_iterator end) {
    for (const json& disk : image["disks"]) {
        for (const json& read : disk["reads"]) {
            ASSERT_NE(line, end) << read.dump();
            const std::string name =
                read["file"].get<std::string>() + (read["kind"] == "piece" ? " piece" : "");
            EXPECT_EQ(line->name, name);
            EXPECT_EQ(line->length, read["length"]);
            EXPECT_TRUE(startsWith(line->state, wordsOf(read))) << line->state << "\n"
                                                                << read.dump();
            EXPECT_EQ(line->state.find(", but") != std::string::npos,
                      !read["doubtful_sectors"].empty())
                << line->state;
            ++line;
        }
    }
}

// The blocks of lines that sum up each image, from "summary:" to the
// blank line after it.
std::vector<std::vector<std::string>> summaries(const std::string& text) {
    std::vector<std::vector<std::string>> blocks;
    bool in = false;
    for (const std::string& line : testsupport::linesOf(text)) {
        if (startsWith(line, "summary: ")) {
            blocks.emplace_back();
            in = true;
        } else if (line.empty()) {
            in = false;
        }
        if (in) {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

// The names a summary lists after "  label:", over as many lines as it takes.
std::string listed(const std::vector<std::string>& block, const std::string& label) {
    std::string names;
    bool in = false;
    for (const std::string& line : block) {
        if (startsWith(line, "  " + label + ":")) {
            in = true;
            names = line.substr(label.size() + 3);
        } else if (in && startsWith(line, "    M")) {
            names += line.substr(3);
        } else {
            in = false;
        }
    }
    return names;
}

// The summary lines of the text against the document's summary.
void summaryAgrees(const std::vector<std::string>& block, const json& summary) {
    ASSERT_FALSE(block.empty());
    const json& shortFiles = summary["short_files"];
    const int doubtful = summary["complete_doubtful"].get<int>();
    EXPECT_EQ(summary["complete_clean"].get<int>() + doubtful, summary["complete"].get<int>());
    EXPECT_EQ(block[0],
              "summary: the image yields " + std::to_string(summary["yields"].get<int>()) +
                  " of the 32 files of the set, " +
                  std::to_string(summary["complete_clean"].get<int>()) + " complete" +
                  (doubtful == 0 ? "" : ", " + std::to_string(doubtful) + " doubtful") +
                  (shortFiles.empty() ? "" : ", " + std::to_string(shortFiles.size()) + " short"));
    for (const auto& [list, label] : {std::pair<const char*, const char*>{"missing", "missing"},
                                      {"short_files", "short"},
                                      {"doubtful", "doubtful"}}) {
        std::string names;
        for (const json& name : summary[list]) {
            names += " " + name.get<std::string>();
        }
        EXPECT_EQ(listed(block, label), names) << label;
    }
}

// Everything the text says file by file, the document says too.
void documentSaysWhatTheTextSays(const Ran& ran) {
    EXPECT_EQ(ran.jsonRun.exitStatus, ran.text.exitStatus);
    EXPECT_EQ(ran.jsonRun.err, ran.text.err);
    const json& doc = ran.doc;
    EXPECT_EQ(doc["format"], 1);
    const std::vector<FileLine> all = fileLines(ran.text.out);
    const std::vector<std::vector<std::string>> blocks = summaries(ran.text.out);
    auto line = all.cbegin();
    std::size_t reported = 0;
    for (const json& image : doc["images"]) {
        if (!image["error"].is_null()) {
            continue;
        }
        EXPECT_NE(ran.text.out.find(image["path"].get<std::string>() + ": " +
                                    std::to_string(image["disk_count"].get<int>()) + " disk"),
                  std::string::npos);
        stepsAgree(image, line, all.cend());
        ASSERT_LT(reported, blocks.size());
        summaryAgrees(blocks[reported++], image["summary"]);
    }
    EXPECT_EQ(reported, blocks.size());
    if (doc["joined"].is_null()) {
        EXPECT_EQ(line, all.cend());
        return;
    }
    for (const auto& [name, file] : doc["joined"]["files"].items()) {
        ASSERT_NE(line, all.cend());
        EXPECT_EQ(line->name, name);
        const std::string outcome = file["outcome"];
        EXPECT_TRUE(startsWith(line->state, outcome == "missing" ? "missing: " : outcome))
            << line->state;
        ++line;
    }
    EXPECT_EQ(line, all.cend());
}

TEST(D88InfoJson, SaysWhatTheTextSays) {
    Bytes text;
    for (int i = 0; i < 300; ++i) {
        const std::string row = "This is a text file, renamed.\n";
        text.insert(text.end(), row.begin(), row.end());
    }
    Disk damaged = setDisk(kDiskAId);
    d88build::findSector(damaged, 34, 4)->data.resize(100);  // MA102 and MB102 run over it
    Bytes crc = d88build::serialize(setDisk(kDiskBId));
    testsupport::patchHeader(crc, 75, 3, 0x08, 0xB0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"one image of the set",
         {{"set.d88", d88build::serialize({setDisk(kDiskAId), setDisk(kDiskBId), setDisk(kDiskCId),
                                           setDisk(kDiskDId)})}},
         {"set.d88"}},
        {"the four disks given separately",
         {{"a.d88", image(kDiskAId)},
          {"b.d88", image(kDiskBId)},
          {"c.d88", image(kDiskCId)},
          {"d.d88", image(kDiskDId)}},
         {"a.d88", "b.d88", "c.d88", "d.d88"}},
        {"a CRC error and a short sector",
         {{"b.d88", crc}, {"a.d88", d88build::serialize(damaged)}},
         {"b.d88", "a.d88"}},
        {"a text file", {{"notes.d88", text}}, {"notes.d88"}},
        {"with the sectors listed", {{"c.d88", image(kDiskCId)}}, {"--sectors", "c.d88"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, bytes);
        }
        const Ran ran = both(dir, c.args);
        EXPECT_EQ(ran.text.exitStatus, 0) << ran.text.err;
        documentSaysWhatTheTextSays(ran);
    }
}

// A read the reader's budget stopped says so, by the name of its status.
TEST(D88InfoJson, HeadersThatRunOn) {
    // Two searches of a track of 65535 headers spend the disk's budget:
    // MA102 reads track 34 first, MB102 runs into it.
    Disk a = setDisk(kDiskAId);
    d88build::makeTrackRunOn(a, 34);
    TempDir dir;
    dir.write("a.d88", d88build::serialize(a));
    const Ran ran = both(dir, {"a.d88"});
    EXPECT_EQ(ran.text.exitStatus, 0) << ran.text.err;
    documentSaysWhatTheTextSays(ran);
    const json& files = ran.doc["images"][0]["files"];
    const auto stoppedBy = [&](const char* name) {
        const json& stopped = files[name]["stopped"];
        return stopped.is_object() ? stopped["why"] : json();
    };
    EXPECT_EQ(stoppedBy("MA102"), "not_on_track");
    for (const char* name : {"MB102", "MB103", "MB108"}) {
        EXPECT_EQ(files[name]["outcome"], "missing") << name;
        EXPECT_EQ(stoppedBy(name), "headers_run_on") << name;
    }
}

// The sample the build makes, as a user first meets the tools.
TEST(D88InfoJson, TheSample) {
    TempDir dir;
    const Ran ran = both(dir, {D88CUT_SAMPLE_IMAGE});
    EXPECT_EQ(ran.text.exitStatus, 0) << ran.text.err;
    documentSaysWhatTheTextSays(ran);
    const json& image = ran.doc["images"][0];
    EXPECT_EQ(image["verdict"], "d88");
    EXPECT_EQ(image["disk_count"], 4);
    std::vector<std::string> labels;
    for (const json& disk : image["disks"]) {
        labels.push_back(disk["recognition"]["disk"]);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Disk A", "Disk B", "Disk C", "Disk D"}));
    std::vector<std::string> names;
    for (const auto& [name, file] : image["files"].items()) {
        names.push_back(name);
        EXPECT_EQ(file["outcome"], "complete") << name;
        EXPECT_EQ(file["bytes"], file["length"]) << name;
    }
    std::vector<std::string> sorted = names, expected = testsupport::kSetFileOrder;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(image["files"]["MA302"]["disks"], (json{2, 0})) << "its Disk C piece, then Disk A's";
    EXPECT_EQ(image["summary"]["yields"], 32);
}

// The line that joins the saved pipe of Disk A and Disk C's stand-in, on the
// system the tests run on.
#ifdef _WIN32
const char kJoinPipedA[] = "    cmd /c copy /b \"image.d88\" + \"disk-c.d88\" \"set.d88\"\n";
#else
const char kJoinPipedA[] = "    cat image.d88 disk-c.d88 > set.d88\n";
#endif

// "-" is standard input: an image named "-", held like a pipe's, which
// the join commands save to a file first.
TEST(D88InfoJson, StandardInputIsTheImageNamedDash) {
    TempDir dir;
    const std::string a = dir.write("a.d88", image(kDiskAId));
    dir.write("c.d88", image(kDiskCId));
    const Ran alone = both(dir, {"-"}, a);
    EXPECT_EQ(alone.text.exitStatus, 0) << alone.text.err;
    EXPECT_TRUE(startsWith(alone.text.out, "-: 1 disk\n")) << alone.text.out;
    EXPECT_NE(
        alone.text.out.find("    - is a pipe: save what it gives to a file first, here image.d88.\n" +
                            std::string(kJoinPipedA)),
        std::string::npos)
        << alone.text.out;
    documentSaysWhatTheTextSays(alone);
    const json& self = alone.doc["images"][0];
    EXPECT_EQ(self["path"], "-");
    EXPECT_EQ(self["standard_input"], true);
    EXPECT_EQ(self["pipe"], true);
    const json& lone = self["summary"]["lone_piece"];
    EXPECT_EQ(lone["needs"], "Disk C");
    const json& inputs = lone["join"]["images"];
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0], (json{{"path", "image.d88"},
                               {"stand_in", true},
                               {"stand_in_for", "pipe"},
                               {"pipe", "-"},
                               {"passed_over", json::array()}}));
    EXPECT_EQ(inputs[1], (json{{"path", "disk-c.d88"},
                               {"stand_in", true},
                               {"stand_in_for", "disk_not_given"},
                               {"disk", "Disk C"}}));
    EXPECT_EQ(lone["join"]["target"]["path"], "set.d88");

    // Joined with a file, it is the pipe the commands save first.
    const Ran joined = both(dir, {"-", "c.d88"}, a);
    EXPECT_EQ(joined.text.exitStatus, 0) << joined.text.err;
    documentSaysWhatTheTextSays(joined);
    const json& join = joined.doc["joined"]["join"];
    EXPECT_EQ(join["images"][0]["path"], "image-1.d88");
    EXPECT_EQ(join["images"][0]["pipe"], "-");
    EXPECT_EQ(join["images"][1], (json{{"path", "c.d88"}, {"stand_in", false}}));
    EXPECT_EQ(joined.doc["joined"]["files"]["MA302"]["outcome"], "complete");

    // Named twice, it is read once and reported twice.
    const Ran twice = both(dir, {"-", "-"}, a);
    ASSERT_EQ(twice.doc["images"].size(), 2u);
    for (const json& i : twice.doc["images"]) {
        EXPECT_EQ(i["summary"]["complete"], 18);
    }
}

// The image of the disk not given is named by a free name, and the
// document says which names were passed over and why.
TEST(D88InfoJson, StandInNamesPassedOver) {
    TempDir dir;
    dir.write("a.d88", image(kDiskAId));
    dir.write("disk-c.d88", image(kDiskBId));
    const Ran ran = both(dir, {"a.d88"});
    EXPECT_EQ(ran.jsonRun.exitStatus, 0) << ran.jsonRun.err;
    documentSaysWhatTheTextSays(ran);
    const json& inputs = ran.doc["images"][0]["summary"]["lone_piece"]["join"]["images"];
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1], (json{{"path", "disk-c-2.d88"},
                               {"stand_in", true},
                               {"stand_in_for", "disk_not_given"},
                               {"disk", "Disk C"},
                               {"passed_over", {{{"path", "disk-c.d88"}, {"why", "exists"}}}}}));
}

// An image that cannot be opened is in the document with why, beside the
// others; the run ends with status 1 and says so on standard error.
TEST(D88InfoJson, ImagesThatCannotBeOpened) {
    TempDir dir;
    dir.write("b.d88", image(kDiskBId));
    const Ran ran = both(dir, {"missing.d88", "b.d88"});
    EXPECT_EQ(ran.jsonRun.exitStatus, 1);
    EXPECT_TRUE(startsWith(ran.jsonRun.err, "d88info: cannot open missing.d88: "))
        << ran.jsonRun.err;
    documentSaysWhatTheTextSays(ran);
    const json& images = ran.doc["images"];
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]["path"], "missing.d88");
    EXPECT_EQ(images[0]["error"]["kind"], "cannot_open");
    EXPECT_FALSE(images[0]["error"]["reason"].get<std::string>().empty());
    EXPECT_FALSE(images[0].contains("disks"));
    EXPECT_TRUE(images[1]["error"].is_null());
    EXPECT_TRUE(ran.doc["joined"].is_null()) << "one image could be read";
}

// A usage error prints the usage and no document.
TEST(D88InfoJson, UsageErrorsPrintNoDocument) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json"},
          std::vector<std::string>{"--json", "--bogus", "x.d88"}}) {
        const auto result =
            testsupport::runProcess(testsupport::toolPath(D88INFO_EXE_NAME), args, dir.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(testsupport::normalizeNewlines(result.err)
                      .find("Usage: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"),
                  std::string::npos);
    }
}

// Names from outside are often not UTF-8: the document stays UTF-8, with
// their bytes beside them.
TEST(D88InfoJson, NamesThatAreNotUtf8) {
    TempDir dir;
    Disk b = setDisk(kDiskBId);
    b.name = "\x83\x66\x83\x42\x83\x58\x83\x4E B";  // Shift-JIS
    std::string path = "b.d88";
#ifndef _WIN32
    path = "latin1\xE9.d88";
#endif
    dir.write(path, d88build::serialize(b));
    const Ran ran = both(dir, {path});
    EXPECT_EQ(ran.jsonRun.exitStatus, 0) << ran.jsonRun.err;
    const json& disk = ran.doc["images"][0]["disks"][0];
    EXPECT_EQ(disk["name_hex"], "836683428358834e2042");
    EXPECT_EQ(disk["name"],
              "\xEF\xBF\xBD"
              "f\xEF\xBF\xBD"
              "B\xEF\xBF\xBD"
              "X\xEF\xBF\xBD"
              "N B");
#ifndef _WIN32
    EXPECT_EQ(ran.doc["images"][0]["path"], "latin1\xEF\xBF\xBD.d88");
    EXPECT_EQ(ran.doc["images"][0]["path_hex"], "6c6174696e31e92e643838");
#endif
    // A plain name has no bytes beside it.
    TempDir plain;
    plain.write("b.d88", image(kDiskBId));
    const Ran clean = both(plain, {"b.d88"});
    EXPECT_FALSE(clean.doc["images"][0].contains("path_hex"));
    EXPECT_EQ(clean.doc["images"][0]["disks"][0]["name_hex"], "");
}

// --sectors lists each track's IDs in the document too.
TEST(D88InfoJson, SectorListing) {
    TempDir dir;
    Disk b = setDisk(kDiskBId);
    b.tracks[7].sectors.erase(b.tracks[7].sectors.begin() + 2);
    dir.write("b.d88", d88build::serialize(b));
    const Ran ran = both(dir, {"--sectors", "b.d88"});
    EXPECT_EQ(ran.doc["sectors_listed"], true);
    const json& tracks = ran.doc["images"][0]["disks"][0]["sector_lists"];
    ASSERT_EQ(tracks.size(), 80u);
    EXPECT_EQ(tracks[7], (json{{"kind", "ids"},
                               {"track", 7},
                               {"last_track", 7},
                               {"headers", 4},
                               {"more_than", false},
                               {"ids", {{3, 1, 1, 3}, {3, 1, 2, 3}, {3, 1, 4, 3}, {3, 1, 5, 3}}}}));
}

// Of two short copies of a file, the longer is the better: the images
// joined are weighed against the image that gives the longer one alone.
TEST(D88InfoModel, LongerShortCopyIsTheBetter) {
    TempDir dir;
    // MA102 runs over track 34, R 3 to 5: without R 5 it is 2048 bytes
    // short, without R 4 1024.
    Disk longer = setDisk(kDiskAId);
    auto& sectors = longer.tracks[34].sectors;
    sectors.erase(sectors.begin() + 4);
    Disk shorter = setDisk(kDiskAId);
    shorter.tracks[34].sectors.erase(shorter.tracks[34].sectors.begin() + 3);
    const std::string l = dir.write("longer.d88", d88build::serialize(longer));
    const std::string s = dir.write("shorter.d88", d88build::serialize(shorter));
    struct Case {
        std::vector<std::string> paths;
        int joinedBytes;  // a later short copy takes the place of an earlier one
        int bestImage;
        d88info::JoinedFileReport::Against against;
    };
    for (const Case& c : {Case{{l, s}, 1024, 0, d88info::JoinedFileReport::Against::kLoss},
                          Case{{s, l}, 2048, 1, d88info::JoinedFileReport::Against::kSame}}) {
        std::ostringstream err;
        const d88info::RunReport run = d88info::analyse(c.paths, false, err);
        ASSERT_EQ(run.status, 0) << err.str();
        ASSERT_TRUE(run.joined.has_value());
        const d88info::JoinedFileReport* file = nullptr;
        for (const d88info::JoinedFileReport& f : run.joined->files) {
            file = f.name == "MA102" ? &f : file;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->result.outcome, d88info::Outcome::kShort);
        EXPECT_EQ(file->result.bytes, c.joinedBytes);
        EXPECT_EQ(file->bestImage, c.bestImage);
        EXPECT_EQ(file->alone.bytes, 2048);
        EXPECT_EQ(file->against, c.against);
        const std::vector<std::string> losses =
            c.against == d88info::JoinedFileReport::Against::kLoss
                ? std::vector<std::string>{"MA102"}
                : std::vector<std::string>{};
        EXPECT_EQ(run.joined->losses, losses);
    }
}

}  // namespace
