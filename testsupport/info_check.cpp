#include "testsupport/info_check.h"

#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "cutter/driver.h"
#include "d88/d88_image.h"
#include "testsupport/memory_output.h"
#include "tools/image_analysis.h"
#include "tools/info_report.h"
#include "tools/joined_analysis.h"
#include "tools/json_printer.h"

namespace differential {

namespace {

// d88info's verdict on every file against what d88cut left.
std::string verdictsAgainst(const d88info::ImageReport& report,
                            const std::map<std::string, std::vector<std::uint8_t>>& left) {
    for (const d88info::SetFileReport& file : report.files) {
        const d88info::FileResult& verdict = file.result;
        const auto it = left.find(file.name);
        const bool written = it != left.end();
        if (verdict.outcome == d88info::Outcome::kNotWritten
                ? written
                : !written || static_cast<int>(it->second.size()) != verdict.bytes) {
            return "d88info's verdict on " + file.name + " differs from the file d88cut left";
        }
    }
    return "";
}

// Names from outside reach the text escaped: no byte a terminal acts on.
std::string textProblem(const std::string& text) {
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') {
            return "raw control character in the text report";
        }
    }
    return text.empty() ? "empty text report" : "";
}

// The document parses, and says of every file what the model says.
std::string jsonProblem(const std::string& text, const d88info::ImageReport& report) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return std::string("the JSON does not parse: ") + e.what();
    }
    if (doc.value("format", 0) != 1 || !doc["images"].is_array() || doc["images"].empty()) {
        return "the JSON has no format 1 and no image";
    }
    const nlohmann::json& files = doc["images"][0]["files"];
    static const char* const outcomes[] = {"complete", "short", "missing"};
    for (const d88info::SetFileReport& file : report.files) {
        const nlohmann::json& f = files[file.name];
        if (f["outcome"] != outcomes[static_cast<int>(file.result.outcome)] ||
            f["bytes"] != file.result.bytes) {
            return "the JSON says otherwise of " + file.name;
        }
    }
    return "";
}

}  // namespace

struct InfoCheck::State {
    State()
        : files(new testsupport::MemoryOutput),
          run(cutOut, cutErr, std::unique_ptr<cutter::OutputTarget>(files)) {}

    std::ostringstream cutOut, cutErr;
    testsupport::MemoryOutput* files;  // owned by `run`
    cutter::CutRun run;
    d88info::ImageAnalyser plain{false}, listing{true};
    d88info::ImageReport report, part;
    std::ostringstream text, json;
};

InfoCheck::InfoCheck() : state_(new State) {}
InfoCheck::~InfoCheck() = default;

InfoCheck::Options InfoCheck::optionsFrom(const std::uint8_t* data, std::size_t size) {
    Options options;
    if (size == 0) {
        return options;
    }
    const std::uint8_t last = data[size - 1];
    options.listSectors = (last & 1) != 0;
    options.split = (last & 6) == 6;
    options.splitAt = size > 1 ? (static_cast<std::size_t>(last) * 2654435761u) % size : 0;
    return options;
}

std::string InfoCheck::compare(const std::uint8_t* data, std::size_t size, const Options& options) {
    State& st = *state_;
    st.cutOut.str("");
    st.cutErr.str("");
    st.files->clear();
    st.run.reset();
    st.run.image.open(d88::memorySource(data, size));
    cutter::cutImage(st.run);
    st.run.image.open(nullptr);

    d88::D88Image image;
    image.open(d88::memorySource(data, size));
    d88info::ImageAnalyser& analyser = options.listSectors ? st.listing : st.plain;
    analyser.analyse("image.d88", image, options.split, st.report);
    std::string problem = verdictsAgainst(st.report, st.files->files);
    if (!problem.empty()) {
        return problem;
    }
    st.text.str("");
    st.json.str("");
    d88info::TextPrinter text(st.text);
    d88info::JsonPrinter json(st.json, options.listSectors);
    text.image(st.report);
    json.image(st.report);
    if (options.split) {
        problem = splitAndJoin(data, size, options, text, json);
    }
    json.finish();
    if (problem.empty()) {
        problem = textProblem(st.text.str());
    }
    return problem.empty() ? jsonProblem(st.json.str(), st.report) : problem;
}

// The two parts of the image joined are the image: the summary of them
// must give every file what the image gives it alone.
std::string InfoCheck::splitAndJoin(const std::uint8_t* data, std::size_t size,
                                    const Options& options, d88info::ReportPrinter& text,
                                    d88info::ReportPrinter& json) {
    State& st = *state_;
    std::vector<d88info::Reported> parts(2);
    const std::size_t at = options.splitAt < size ? options.splitAt : size;
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, at}, {at, size - at}};
    for (std::size_t i = 0; i < 2; ++i) {
        parts[i].path = i == 0 ? "a.d88" : "b.d88";
        parts[i].held = std::make_shared<d88::ImageFile>();
        parts[i].held->open(d88::memorySource(data + ranges[i].first, ranges[i].second));
        d88::D88Image image;
        image.open(std::make_unique<d88info::SharedSource>(*parts[i].held));
        st.plain.analyse(parts[i].path, image, true, st.part);
        text.image(st.part);
        json.image(st.part);
        parts[i].keep(st.part);
    }
    const d88info::JoinedReport joined = d88info::analyseJoined(parts);
    text.joined(joined);
    json.joined(joined);
    for (std::size_t i = 0; i < joined.files.size(); ++i) {
        const d88info::FileResult& whole = st.report.files[i].result;
        const d88info::FileResult& got = joined.files[i].result;
        if (got.outcome != whole.outcome || got.bytes != whole.bytes) {
            return "joined, the parts do not give " + joined.files[i].name + " what the image does";
        }
    }
    return "";
}

}  // namespace differential
