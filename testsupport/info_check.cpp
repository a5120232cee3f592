#include "testsupport/info_check.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "d88/d88_image.h"
#include "cutter/driver.h"
#include "testsupport/memory_output.h"
#include "d88info/image_analysis.h"
#include "d88info/info_report.h"
#include "d88info/joined_analysis.h"
#include "d88info/json_printer.h"

namespace differential {

namespace {

// d88info's verdict on every file against what d88cut left.
std::string verdictsAgainst(const d88info::ImageReport& report,
                            const std::map<std::string, std::vector<std::uint8_t>>& left) {
    for (const d88info::SetFileReport& file : report.record.files) {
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

// The document parses, strictly (UTF-8 checked, nothing past the one
// value), by another library than the one that writes it; and it says of
// every file of the first image what the model says.
std::string jsonProblem(const std::string& text, const d88info::ImageReport& report) {
    // No JSON text may hold a NUL byte; the parser would take it for the end.
    if (text.find('\0') != std::string::npos) {
        return "the JSON holds a NUL byte";
    }
    // Parsed in place, strings are decoded where they stand: the parser's
    // own stack, whose first use RapidJSON 1.1 makes by arithmetic on a
    // null pointer, is never used.
    std::string copy = text;
    rapidjson::Reader reader;
    rapidjson::BaseReaderHandler<> anyValue;
    rapidjson::InsituStringStream in(&copy[0]);
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult parsed = reader.Parse<kFlags>(in, anyValue);
    if (!parsed) {
        return "the JSON does not parse at byte " + std::to_string(parsed.Offset()) + ": " +
               rapidjson::GetParseError_En(parsed.Code());
    }
    const nlohmann::json doc = nlohmann::json::parse(text);
    if (doc.value("format", 0) != 1) {
        return "the JSON is not of format 1";
    }
    const nlohmann::json& files = doc.at("images").at(0).at("files");
    static const char* const outcomes[] = {"complete", "short", "missing"};
    for (const d88info::SetFileReport& file : report.record.files) {
        if (!files.contains(file.name) ||
            files[file.name].value("outcome", "") !=
                outcomes[static_cast<int>(file.result.outcome)] ||
            files[file.name].value("bytes", -1) != file.result.bytes) {
            return "the JSON says otherwise of " + file.name;
        }
    }
    return "";
}

}  // namespace

// The last byte picks the listing and the split, and where the image is
// cut in two.
InfoCheck::Options InfoCheck::optionsFrom(const std::uint8_t* data, std::size_t size) {
    Options options;
    if (size == 0) {
        return options;
    }
    const std::uint8_t last = data[size - 1];
    options.listSectors = (last & 1) != 0;
    options.split = (last & 2) != 0;
    options.splitAt = size * (last >> 2) / 64;
    return options;
}

std::string InfoCheck::compare(const std::uint8_t* data, std::size_t size, const Options& options) {
    testsupport::MemoryRun cut;
    cut.run->image.open(d88::memorySource(data, size));
    cutter::cutImage(*cut.run);
    d88::D88Image image;
    image.open(d88::memorySource(data, size));
    d88info::ImageReport report;
    d88info::ImageAnalyser(options.listSectors).analyse("image.d88", image, options.split, report);
    std::string problem = verdictsAgainst(report, cut.files->files);
    if (!problem.empty()) {
        return problem;
    }
    std::ostringstream textOut, japaneseOut, jsonOut;
    d88info::TextPrinter text(textOut);
    d88info::TextPrinter japanese(japaneseOut, platform::Language::kJapanese);
    d88info::JsonPrinter json(jsonOut, options.listSectors);
    text.image(report);
    japanese.image(report);
    json.image(report);
    if (options.split) {
        problem = splitAndJoin(data, size, options, report, text, json);
    }
    json.finish();
    for (const std::ostringstream* out : {&textOut, &japaneseOut}) {
        problem = problem.empty() ? textProblem(out->str()) : problem;
    }
    return problem.empty() ? jsonProblem(jsonOut.str(), report) : problem;
}

// The two parts of the image joined are the image: the summary of them
// must give every file what the image gives it alone.
std::string InfoCheck::splitAndJoin(const std::uint8_t* data, std::size_t size,
                                    const Options& options, const d88info::ImageReport& whole,
                                    d88info::ReportPrinter& text, d88info::ReportPrinter& json) {
    d88info::ImageAnalyser plain(false);
    std::vector<d88info::Reported> parts(2);
    const std::size_t at = options.splitAt < size ? options.splitAt : size;
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, at}, {at, size - at}};
    for (std::size_t i = 0; i < 2; ++i) {
        parts[i].path = i == 0 ? "a.d88" : "b.d88";
        parts[i].held = std::make_shared<d88::ImageFile>();
        parts[i].held->open(d88::memorySource(data + ranges[i].first, ranges[i].second));
        d88::D88Image image;
        image.open(std::make_unique<d88info::SharedSource>(*parts[i].held));
        d88info::ImageReport part;
        plain.analyse(parts[i].path, image, true, part);
        text.image(part);
        json.image(part);
        parts[i].keep(part);
    }
    const d88info::JoinedReport joined = d88info::analyseJoined(parts, plain);
    text.joined(joined);
    json.joined(joined);
    for (std::size_t i = 0; i < joined.files.size(); ++i) {
        const d88info::FileResult& alone = whole.record.files[i].result;
        const d88info::FileResult& got = joined.files[i].result;
        if (got.outcome != alone.outcome || got.bytes != alone.bytes) {
            return "joined, the parts do not give " + joined.files[i].name + " what the image does";
        }
    }
    return "";
}

}  // namespace differential
