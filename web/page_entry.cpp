// The page's way into d88cut and d88info, called from its worker's script.
// The images the user chose are files of the current folder (the worker
// puts them there); what comes out is kept here until the next call, for
// the script to copy: the files d88cut writes, the lines of both tools and
// the map of every disk.
//
// Every call catches what is thrown, so that memory running out ends in
// words rather than in a stopped worker.
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "cutter/output_target.h"
#include "cutter/yield_record.h"
#include "d88/d88_image.h"
#include "d88/image_file.h"
#include "d88cut/console_texts.h"
#include "d88info/image_input.h"
#include "d88info/info_report.h"
#include "d88info/svg_printer.h"
#include "platform/console.h"
#include "platform/shown_text.h"

namespace {

// What the last call made, by the number the script asks for it by.
enum Part {
    kReport,
    kReportErrors,
    kCutOut,
    kCutErrors,
    kMaps,
    kFailure,
    kCutFiles,
    kLeftOut,
    kParts
};

struct Results {
    std::string parts[kParts];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

Results& results() {
    static Results kept;
    return kept;
}

// The script's list of names, each as it is: a name may hold any
// character a file name holds, a newline too.
std::vector<std::string> namesOf(const char* const* list, int count) {
    std::vector<std::string> names;
    for (int i = 0; list != nullptr && i < count; ++i) {
        names.emplace_back(list[i] != nullptr ? list[i] : "");
    }
    return names;
}

platform::Language languageOf(int code) {
    return code == 1 ? platform::Language::kJapanese : platform::Language::kEnglish;
}

// The images laid end to end, as `cat` joins them, but for the files that
// are no D88 images, which are left out and named in `leftOut`, a line
// each; false when one of them cannot be read whole.
bool joinImages(const std::vector<std::string>& names, std::vector<std::uint8_t>& joined,
                std::string& leftOut) {
    for (const std::string& name : names) {
        d88::ImageFile file;
        if (!file.open(name.c_str())) {
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(file.size());
        const std::size_t at = joined.size();
        joined.resize(at + size);
        if (file.readAt(0, joined.data() + at, size).bytes != size) {
            return false;
        }
        d88::D88Image image;
        image.open(d88::memorySource(joined.data() + at, size));
        if (names.size() > 1 && !cutter::looksLikeD88(image)) {
            joined.resize(at);
            leftOut += name + '\n';
        }
    }
    return true;
}

// The image as d88cut's messages name it.
std::string imageName(const std::vector<std::string>& names) {
    std::string shown;
    for (const std::string& name : names) {
        shown += shown.empty() ? name : " + " + name;
    }
    return shown;
}

std::string utf8Lines(const std::string& text) {
    return platform::withUtf8Texts(
        text, std::vector<platform::ConsoleText>(std::begin(d88cut::kConsoleTexts),
                                                 std::end(d88cut::kConsoleTexts)));
}

// d88cut's run over the images joined, its files kept in memory.
int cut(const std::vector<std::string>& names) {
    Results& r = results();
    std::vector<std::uint8_t> joined;
    // d88info's report, made next, says why an image could not be read.
    if (!joinImages(names, joined, r.parts[kLeftOut])) {
        return 1;
    }
    std::ostringstream out, err;
    auto files = std::make_unique<cutter::FilesInMemory>();
    cutter::FilesInMemory& written = *files;
    cutter::CutRun run(out, err, std::move(files));
    // The page shows the lines to a person, as a terminal does.
    run.escapeNames = true;
    run.imagePath = imageName(names);
    run.image.open(d88::memorySource(joined.data(), joined.size()));
    const cutter::CutResult result = cutter::cutImage(run);
    // What the page's status line names: the files written short, then
    // those from doubtful sectors, a line each.
    const cutter::Tally tally = result.record.tally();
    for (const std::vector<std::string>* names : {&tally.incomplete, &tally.doubtful}) {
        for (const std::string& name : *names) {
            r.parts[kCutFiles] += (&name == &names->front() ? "" : " ") + name;
        }
        r.parts[kCutFiles] += '\n';
    }
    r.parts[kCutOut] = utf8Lines(out.str());
    r.parts[kCutErrors] = utf8Lines(err.str());
    r.files = std::move(written.files);
    return result.status;
}

// d88info's report of the images, each alone and then joined, and the map
// of every disk.
int report(const std::vector<std::string>& names, platform::Language language) {
    Results& r = results();
    std::ostringstream out, err;
    d88info::TextPrinter text(out, language, true);
    d88info::MapCollector maps(text, language);
    const int status = d88info::report(names, false, maps, err);
    r.parts[kReport] = out.str();
    r.parts[kReportErrors] = err.str();
    r.parts[kMaps] = maps.svg();
    return status;
}

// Runs `work` with what the last call made cleared; what it throws is
// kept as the failure's words.
template <typename Work>
int guarded(Work work) {
    results() = Results{};
    try {
        return work();
    } catch (const std::bad_alloc&) {
        results() = Results{};
        results().parts[kFailure] = "memory";
    } catch (const std::exception& e) {
        results() = Results{};
        results().parts[kFailure] = e.what();
    }
    return -1;
}

}  // namespace

extern "C" {

// `names`: the `count` images' file names in the order they are joined.
int d88web_cut(const char* const* names, int count) {
    return guarded([&] { return cut(namesOf(names, count)); });
}

// `language`: 0 English, 1 Japanese.
int d88web_report(const char* const* names, int count, int language) {
    return guarded([&] { return report(namesOf(names, count), languageOf(language)); });
}

// What d88info says of images too large to be held, before any is read.
int d88web_too_large(const char* const* names, int count) {
    return guarded([&] {
        std::ostringstream err;
        d88info::sayOpenError(err, imageName(namesOf(names, count)),
                              d88::OpenOutcome{d88::OpenStatus::kTooLarge, d88::tooLarge()});
        results().parts[kReportErrors] = err.str();
        return 1;
    });
}

// `name` as both tools show it, for the page's list of images; nullptr
// when memory ran out.
const char* d88web_shown(const char* name) {
    static std::string shown;
    try {
        shown = platform::escapedForDisplay(name != nullptr ? name : "");
        return shown.c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* d88web_text(int part) {
    return part >= 0 && part < kParts ? results().parts[part].data() : "";
}
int d88web_text_size(int part) {
    return part >= 0 && part < kParts ? static_cast<int>(results().parts[part].size()) : 0;
}
int d88web_file_count() {
    return static_cast<int>(results().files.size());
}
const char* d88web_file_name(int i) {
    return results().files.at(static_cast<std::size_t>(i)).first.c_str();
}
const std::uint8_t* d88web_file_data(int i) {
    return results().files.at(static_cast<std::size_t>(i)).second.data();
}
int d88web_file_size(int i) {
    return static_cast<int>(results().files.at(static_cast<std::size_t>(i)).second.size());
}

}  // extern "C"
