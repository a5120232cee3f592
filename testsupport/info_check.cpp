#include "testsupport/info_check.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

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

// Reads a document back with nlohmann-json's parser, keeping only what the
// check compares: the format, and each file's outcome and bytes in the
// first image. No tree of the document is built, and no call is virtual.
class FileFacts {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;
    struct Fact {
        std::string outcome;
        long long bytes = -1;
    };
    long long format = 0;
    std::map<std::string, Fact> files;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(number_integer_t v) { return number(v); }
    bool number_unsigned(number_unsigned_t v) { return number(static_cast<long long>(v)); }
    bool number_float(number_float_t, const string_t&) { return value(); }
    bool string(string_t& v) {
        if (inFile() && levels_[4].key == "outcome") {
            files[levels_[3].key].outcome = v;
        }
        return value();
    }
    bool binary(binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        levels_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) {
        error = "the JSON does not parse at byte " + std::to_string(at) + ": " + e.what();
        return false;
    }
    std::string error;

  private:
    struct Level {
        bool array = false;
        int index = 0;
        std::string key;
    };
    // At images[0].files.NAME.FIELD.
    bool inFile() const {
        return levels_.size() == 5 && levels_[0].key == "images" && levels_[1].array &&
               levels_[1].index == 0 && levels_[2].key == "files";
    }
    bool number(long long v) {
        if (levels_.size() == 1 && levels_[0].key == "format") {
            format = v;
        } else if (inFile() && levels_[4].key == "bytes") {
            files[levels_[3].key].bytes = v;
        }
        return value();
    }
    // A value ends: the next in an array has the next index.
    bool value() {
        if (!levels_.empty() && levels_.back().array) {
            ++levels_.back().index;
        }
        return true;
    }
    bool open(bool array) {
        levels_.push_back(Level{array, 0, ""});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
    std::vector<Level> levels_;
};

// The document parses, and says of every file what the model says.
std::string jsonProblem(const std::string& text, const d88info::ImageReport& report) {
    FileFacts facts;
    if (!nlohmann::json::sax_parse(text, &facts) || !facts.error.empty()) {
        return facts.error.empty() ? "the JSON does not parse" : facts.error;
    }
    if (facts.format != 1) {
        return "the JSON is not of format 1";
    }
    static const char* const outcomes[] = {"complete", "short", "missing"};
    for (const d88info::SetFileReport& file : report.files) {
        const auto it = facts.files.find(file.name);
        if (it == facts.files.end() ||
            it->second.outcome != outcomes[static_cast<int>(file.result.outcome)] ||
            it->second.bytes != file.result.bytes) {
            return "the JSON says otherwise of " + file.name;
        }
    }
    return "";
}

// Appends what a stream is given to a string, whose memory stays from one
// check to the next.
class StringSink final : public std::streambuf {
  public:
    explicit StringSink(std::string& text) : text_(text) { text_.clear(); }

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    std::string& text_;
};

}  // namespace

// Kept from one image to the next: the buffers of the walks. Everything a
// check makes of one image is gone when it returns, so that each check
// frees what it allocates and a fuzzer's leak check has nothing to look
// into.
struct InfoCheck::State {
    void clear() { cut.reset(); }

    testsupport::MemoryRun cut;
    d88info::ImageAnalyser plain{false}, listing{true};
    // Kept from one input to the next, with the memory of its index.
    d88::D88Image image;
    std::string text, json;  // the reports, as printed
};

InfoCheck::InfoCheck() : state_(new State) {}
InfoCheck::~InfoCheck() = default;

InfoCheck::Options InfoCheck::optionsFrom(const std::uint8_t* data, std::size_t size) {
    Options options;
    if (size == 0) {
        return options;
    }
    // The listing costs another walk of every track and the longest texts
    // of both printers, the images joined three more walks and reports:
    // one input in 32 lists, and one in 256 is joined, chosen by its
    // length, which mutations rarely aim at.
    const std::uint8_t last = data[size - 1];
    options.listSectors = (last & 31) == 31;
    options.split = ((size * 2654435761u) >> 24 & 0xFF) == 0x5A;
    options.splitAt = size > 1 ? (static_cast<std::size_t>(last) * 2654435761u) % size : 0;
    return options;
}

std::string InfoCheck::compare(const std::uint8_t* data, std::size_t size, const Options& options) {
    State& st = *state_;
    st.cut.run.image.open(d88::memorySource(data, size));
    cutter::cutImage(st.cut.run);
    st.cut.run.image.open(nullptr);
    const std::string problem = check(data, size, options);
    st.clear();
    return problem;
}

std::string InfoCheck::check(const std::uint8_t* data, std::size_t size, const Options& options) {
    State& st = *state_;
    d88::D88Image& image = st.image;
    image.open(d88::memorySource(data, size));
    d88info::ImageReport report;
    d88info::ImageAnalyser& analyser = options.listSectors ? st.listing : st.plain;
    analyser.analyse("image.d88", image, options.split, report);
    image.open(nullptr);
    std::string problem = verdictsAgainst(report, st.cut.files->files);
    if (!problem.empty()) {
        return problem;
    }
    StringSink textSink(st.text), jsonSink(st.json);
    std::ostream textOut(&textSink), jsonOut(&jsonSink);
    d88info::TextPrinter text(textOut);
    d88info::JsonPrinter json(jsonOut, options.listSectors);
    text.image(report);
    json.image(report);
    if (options.split) {
        problem = splitAndJoin(data, size, options, report, text, json);
    }
    json.finish();
    if (problem.empty()) {
        problem = textProblem(st.text);
    }
    return problem.empty() ? jsonProblem(st.json, report) : problem;
}

// The two parts of the image joined are the image: the summary of them
// must give every file what the image gives it alone.
std::string InfoCheck::splitAndJoin(const std::uint8_t* data, std::size_t size,
                                    const Options& options, const d88info::ImageReport& whole,
                                    d88info::ReportPrinter& text, d88info::ReportPrinter& json) {
    State& st = *state_;
    d88info::ImageReport part;
    std::vector<d88info::Reported> parts(2);
    const std::size_t at = options.splitAt < size ? options.splitAt : size;
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, at}, {at, size - at}};
    for (std::size_t i = 0; i < 2; ++i) {
        parts[i].path = i == 0 ? "a.d88" : "b.d88";
        parts[i].held = std::make_shared<d88::ImageFile>();
        parts[i].held->open(d88::memorySource(data + ranges[i].first, ranges[i].second));
        d88::D88Image image;
        image.open(std::make_unique<d88info::SharedSource>(*parts[i].held));
        st.plain.analyse(parts[i].path, image, true, part);
        text.image(part);
        json.image(part);
        parts[i].keep(part);
    }
    const d88info::JoinedReport joined = d88info::analyseJoined(parts, st.plain);
    text.joined(joined);
    json.joined(joined);
    for (std::size_t i = 0; i < joined.files.size(); ++i) {
        const d88info::FileResult& alone = whole.files[i].result;
        const d88info::FileResult& got = joined.files[i].result;
        if (got.outcome != alone.outcome || got.bytes != alone.bytes) {
            return "joined, the parts do not give " + joined.files[i].name + " what the image does";
        }
    }
    return "";
}

}  // namespace differential
