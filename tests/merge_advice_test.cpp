// The advice that leads to d88merge: which files merging the dumps of one
// disk makes better, worked out once (cutter/merge_gain.h), and how d88info
// and d88cut's closing lines say it, every byte compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/merge_gain.h"
#include "d88/image_inputs.h"
#include "d88info/info_report.h"
#include <nlohmann/json.hpp>
#include "platform/command_words.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using testsupport::bytesEqual;
using testsupport::TempDir;

Bytes sample() {
    bool ok = false;
    Bytes bytes = d88build::readFile(D88CUT_SAMPLE_IMAGE, &ok);
    EXPECT_TRUE(ok);
    return bytes;
}

// Two dumps of the sample: MA102 damaged in each, in another sector, so
// that merged it is complete; MA105 in the same sector of both.
struct TwoDumps {
    Bytes one = sample();
    Bytes two = one;
    TwoDumps() {
        d88build::spoilSector(one, 34, 3);
        d88build::spoilSector(two, 34, 4);
        d88build::spoilSector(one, 60, 1);
        d88build::spoilSector(two, 60, 1);
    }
    Bytes both() const {
        Bytes joined = one;
        joined.insert(joined.end(), two.begin(), two.end());
        return joined;
    }
};

cutter::YieldRecord recordOf(const Bytes& bytes) {
    d88::D88Image image;
    image.open(d88::memorySource(bytes.data(), bytes.size()));
    return cutter::recordOf(image);
}

std::vector<cutter::FileGain> gainsOf(const Bytes& bytes) {
    const cutter::YieldRecord record = recordOf(bytes);
    d88::D88Image image;
    image.open(d88::memorySource(bytes.data(), bytes.size()));
    return cutter::gainsOfMerging(image, record);
}

std::string gainText(const std::vector<cutter::FileGain>& gains) {
    std::string text;
    for (const cutter::FileGain& g : gains) {
        text += g.name + ":";
        for (cutter::FileState s : g.before) {
            text += " " + std::to_string(static_cast<int>(s));
        }
        text += " -> " + std::to_string(static_cast<int>(g.after)) + "\n";
    }
    return text;
}

// Only a file better merged than in every copy is a gain: one complete
// copy, or damage in the same sector of each, gains nothing.
TEST(MergeGains, AFileIsAGainOnlyWhenMergedItBeatsEveryCopy) {
    const TwoDumps dumps;
    EXPECT_EQ(gainText(gainsOf(dumps.both())), "MA102: 1 1 -> 0\n");
    // The clean sample after a damaged dump: MA102 is complete in it.
    Bytes withClean = dumps.one;
    const Bytes clean = sample();
    withClean.insert(withClean.end(), clean.begin(), clean.end());
    EXPECT_EQ(gainText(gainsOf(withClean)), "");
    // Each disk once: nothing to merge.
    EXPECT_EQ(gainText(gainsOf(dumps.one)), "");
}

// A file the merge leaves missing where one copy is damaged is no gain,
// and one missing in each copy that comes whole merged is.
TEST(MergeGains, TheStatesOfEachCopyAreComparedOneByOne) {
    cutter::DiskRecord damaged, missing, complete;
    cutter::StepRecord step;
    step.kind = cutter::StepRecord::Kind::kFile;
    step.name = "MA100";
    step.outcome = cutter::Outcome::kShort;
    damaged.steps.push_back(step);
    step.outcome = cutter::Outcome::kComplete;
    complete.steps.push_back(step);
    step.outcome = cutter::Outcome::kNotWritten;
    missing.steps.push_back(step);
    EXPECT_EQ(gainText(cutter::mergeGains({&missing, &missing}, complete)), "MA100: 2 2 -> 0\n");
    EXPECT_EQ(gainText(cutter::mergeGains({&missing, &missing}, damaged)), "MA100: 2 2 -> 1\n");
    EXPECT_EQ(gainText(cutter::mergeGains({&damaged, &missing}, damaged)), "");
    EXPECT_EQ(gainText(cutter::mergeGains({&damaged}, complete)), "");
}

testsupport::ProcessResult info(const TempDir& dir, const std::vector<std::string>& args) {
    testsupport::ProcessResult r =
        testsupport::runProcess(testsupport::toolPath(D88INFO_EXE_NAME), args, dir.path());
    r.out = testsupport::normalizeNewlines(r.out);
    return r;
}

std::string tail(const std::string& text, const std::string& from) {
    const std::size_t at = text.rfind(from);
    return at == std::string::npos ? "(no \"" + from + "\" in)\n" + text : text.substr(at);
}

TEST(MergeAdvice, D88infoNamesTheFilesAndGivesTheMergeCommand) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    dir.write("both.d88", dumps.both());
    // A file of the name taken: the merge is written under another.
    dir.write("merged.d88", testsupport::toBytes("taken"));
    const testsupport::ProcessResult two = info(dir, {"one.d88", "two.d88"});
    EXPECT_EQ(two.exitStatus, 0);
    EXPECT_TRUE(bytesEqual(
        "the images hold a disk more than once: merging its dumps makes MA102 better\n"
        "  than any one copy of them. To merge the images and cut the result:\n"
        "    merged.d88 exists already, so the merged image is named merged-2.d88:\n"
        "    d88merge merged-2.d88 one.d88 two.d88\n"
        "    d88cut merged-2.d88\n",
        tail(two.out, "the images hold")));
    EXPECT_TRUE(bytesEqual(
        "the images hold a disk more than once: merging its dumps makes MA102 better\n"
        "  than any one copy of them. To merge the images and cut the result:\n"
        "    merged.d88 exists already, so the merged image is named merged-2.d88:\n"
        "    d88merge merged-2.d88 both.d88\n"
        "    d88cut merged-2.d88\n",
        tail(info(dir, {"both.d88"}).out, "the images hold")));
    // Each disk once, or a clean copy beside a damaged one: no advice.
    const Bytes clean = sample();
    dir.write("clean.d88", clean);
    EXPECT_EQ(info(dir, {"one.d88"}).out.find("d88merge"), std::string::npos);
    EXPECT_EQ(info(dir, {"one.d88", "clean.d88"}).out.find("d88merge"), std::string::npos);
}

TEST(MergeAdvice, D88infoSaysItInJapanese) {
    TempDir dir;
    const TwoDumps dumps;
    const std::string one = dir.write("one.d88", dumps.one);
    const std::string two = dir.write("two.d88", dumps.two);
    std::ostringstream out, err;
    const std::string cwd = fs::current_path().u8string();
    fs::current_path(dir.path());
    d88info::run({"d88info", "one.d88", "two.d88"}, out, err, platform::Language::kJapanese);
    fs::current_path(fs::u8path(cwd));
    EXPECT_TRUE(bytesEqual(
        u8"イメージには同じディスクが複数回あります。そのダンプをマージすると、MA102 がど\n"
        u8"  のコピー単独よりもよくなります。イメージをマージして切り出すには:\n"
        "    " + platform::programCommand("d88merge") + " merged.d88 one.d88 two.d88\n"
        "    " + platform::programCommand("d88cut") + " merged.d88\n",
        tail(out.str(), u8"イメージには同じ")));
}

TEST(MergeAdvice, D88infoJsonGivesTheFilesAndTheMerge) {
    TempDir dir;
    const TwoDumps dumps;
    dir.write("one.d88", dumps.one);
    dir.write("two.d88", dumps.two);
    const nlohmann::json doc = nlohmann::json::parse(info(dir, {"--json", "one.d88", "two.d88"}).out);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["merge"].dump(),
              R"({"files":[{"after":"complete","before":["damaged","damaged"],"name":"MA102"}],)"
              R"("merge":{"commands_printed":true,"copy_refused":null,"images":[{"path":"one.d88",)"
              R"("stand_in":false},{"path":"two.d88","stand_in":false}],"target":{"passed_over":[],)"
              R"("path":"merged.d88"},"unshowable":[]}})");
    const nlohmann::json alone = nlohmann::json::parse(info(dir, {"--json", "one.d88"}).out);
    EXPECT_TRUE(alone.contains("merge"));
    EXPECT_TRUE(alone["merge"].is_null());
}

#ifndef _WIN32
// At a terminal only: standard output and the files stay as they are.
TEST(MergeAdvice, D88cutsClosingLinesPointToD88merge) {
    TempDir dir, work;
    const TwoDumps dumps;
    const std::string both = dir.write("both.d88", dumps.both());
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    const testsupport::ChildRun r = testsupport::runWith(
        exe, {exe, both}, work.path(), testsupport::Sink::kFile, testsupport::Sink::kTerminal,
        "C.UTF-8");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(bytesEqual(
        "  the image holds a disk more than once: merging its dumps makes MA102 better than\n"
        "  any one copy. To merge them and cut the result:\n"
        "    d88merge merged.d88 " + platform::commandWord(both) + "\n"
        "    d88cut merged.d88\n",
        tail(r.terminal, "  the image holds")));
    const testsupport::ChildRun piped = testsupport::runWith(
        exe, {exe, both}, work.path(), testsupport::Sink::kFile, testsupport::Sink::kFile,
        "C.UTF-8");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, r.out);
}
#endif

}  // namespace
