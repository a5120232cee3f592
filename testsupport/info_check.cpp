#include "testsupport/info_check.h"

// Lets RapidJSON scan strings and white space 16 bytes at a time.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "cutter/driver.h"
#include "d88/d88_image.h"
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

// Reads a document back with RapidJSON's parser, keeping only what the
// check compares: the format, and each file's outcome and bytes in the
// first image. A parser other than the writer's library reads it, strictly
// (UTF-8 checked, nothing past the one value), and builds no tree of it.
class FileFacts : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FileFacts> {
  public:
    // Parsed in place, every text stays in the document's buffer until the
    // parse ends: nothing read is copied.
    struct Fact {
        std::string_view name, outcome;
        long long bytes = -1;
    };
    long long format = 0;
    std::vector<Fact> files;  // in the order the document names them

    const Fact* file(std::string_view name) const {
        for (const Fact& f : files) {
            if (f.name == name) {
                return &f;
            }
        }
        return nullptr;
    }

    bool Default() { return value(); }
    bool Int(int v) { return number(v); }
    bool Uint(unsigned v) { return number(v); }
    bool Int64(std::int64_t v) { return number(v); }
    bool Uint64(std::uint64_t v) { return number(static_cast<long long>(v)); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (inFile() && levels_[4].key == "outcome") {
            fact().outcome = std::string_view(text, length);
        }
        return value();
    }
    bool StartObject() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(true); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        levels_.back().key = std::string_view(text, length);
        return true;
    }

  private:
    struct Level {
        bool array = false;
        int index = 0;
        std::string_view key;
    };
    // The file being read, at images[0].files.NAME.
    Fact& fact() {
        if (files.empty() || files.back().name != levels_[3].key) {
            files.push_back(Fact{levels_[3].key, {}, -1});
        }
        return files.back();
    }
    // At images[0].files.NAME.FIELD.
    bool inFile() const {
        return levels_.size() == 5 && levels_[0].key == "images" && levels_[1].array &&
               levels_[1].index == 0 && levels_[2].key == "files";
    }
    bool number(long long v) {
        if (levels_.size() == 1 && levels_[0].key == "format") {
            format = v;
        } else if (inFile() && levels_[4].key == "bytes") {
            fact().bytes = v;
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
        levels_.push_back(Level{array, 0, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
    std::vector<Level> levels_;
};

// Whether every byte is ASCII, which is valid UTF-8 as it stands.
bool allAscii(const std::string& text) {
    unsigned char any = 0;
    for (const char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

// The document parses, and says of every file what the model says.
// `scratch` holds the copy the parser reads in place.
std::string jsonProblem(const std::string& text, const d88info::ImageReport& report,
                        std::string& scratch) {
    // The stream ends at a NUL byte, which no JSON text may hold; the
    // parser itself refuses anything after the one value.
    if (text.find('\0') != std::string::npos) {
        return "the JSON holds a NUL byte";
    }
    // The parser's 16-byte scans read up to 15 bytes past the end: they
    // stay inside the buffer.
    scratch.reserve(text.size() + 16);
    scratch.assign(text);
    FileFacts facts;
    facts.files.reserve(report.files.size());
    rapidjson::Reader reader;
    rapidjson::InsituStringStream in(&scratch[0]);
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag;
    // Most documents are ASCII throughout: only others need the parser's
    // UTF-8 check, which turns off its fast scan of strings.
    const rapidjson::ParseResult parsed =
        allAscii(text) ? reader.Parse<kFlags>(in, facts)
                       : reader.Parse<kFlags | rapidjson::kParseValidateEncodingFlag>(in, facts);
    if (!parsed) {
        return "the JSON does not parse at byte " + std::to_string(parsed.Offset()) + ": " +
               rapidjson::GetParseError_En(parsed.Code());
    }
    if (facts.format != 1) {
        return "the JSON is not of format 1";
    }
    static const char* const outcomes[] = {"complete", "short", "missing"};
    for (const d88info::SetFileReport& file : report.files) {
        const FileFacts::Fact* fact = facts.file(file.name);
        if (fact == nullptr || fact->outcome != outcomes[static_cast<int>(file.result.outcome)] ||
            fact->bytes != file.result.bytes) {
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
    std::string parsed;      // the JSON as its parser leaves it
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
    st.cut.reset();
    st.cut.run->image.open(d88::memorySource(data, size));
    cutter::cutImage(*st.cut.run);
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
    return problem.empty() ? jsonProblem(st.json, report, st.parsed) : problem;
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
