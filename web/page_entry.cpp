// The page's way into d88cut and d88info, called from its worker's script.
// The images the user chose are files of the current folder (the worker
// puts them there); what comes out is kept here until the next call, for
// the script to copy: the files d88cut writes, the lines of both tools, the
// map of every disk, and the merged image when the images hold one disk
// more than once.
//
// Every call catches what is thrown, so that memory running out ends in
// words rather than in a stopped worker.
#include <algorithm>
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
#include "d88/d88_writer.h"
#include "d88/disk_merge.h"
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
    kMerge,
    kParts
};

struct Results {
    std::string parts[kParts];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::vector<std::uint8_t> merged;  // the image the files were cut from, when merged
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

// Where an image lies among the images joined, and its place among the
// names.
struct Kept {
    std::size_t name = 0;
    std::size_t at = 0;
    std::size_t size = 0;
};

// The images laid end to end, as `cat` joins them, but for the files that
// are no D88 images, which are left out and named in `leftOut`, a line
// each, and the others listed in `kept`; false when one of them cannot be
// read whole.
bool joinImages(const std::vector<std::string>& names, std::vector<std::uint8_t>& joined,
                std::string& leftOut, std::vector<Kept>& kept) {
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& name = names[n];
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
        } else {
            kept.push_back({n, at, size});
        }
    }
    return true;
}

// The images merged as d88merge merges its dumps, each read apart, when
// they hold one disk more than once; else nothing, and the images are cut
// joined. `said` gets, for the script to word, a line a disk of the merged
// image: "disk", its number, its members as image:disk (the image's place
// among the names, the disk's number in it, from 1), the sectors taken
// from each member, those voted, and the tracks of those still bad; then a
// line "apart" for each disk set apart, as its walks reached the budget.
std::vector<std::uint8_t> mergedImages(const std::vector<std::uint8_t>& joined,
                                       const std::vector<Kept>& kept, std::string& said) {
    d88::DiskMerger merger;
    d88::DiskSectors read;
    std::vector<std::string> origin;  // of every disk added, as image:disk
    for (const Kept& image : kept) {
        d88::D88Image disks;
        disks.open(d88::memorySource(joined.data() + image.at, image.size));
        for (int i = 0; i < disks.diskCount(); ++i) {
            d88::readDiskSectors(disks, i, read);
            merger.add(read);
            origin.push_back(std::to_string(image.name) + ':' + std::to_string(i + 1));
        }
    }
    read = d88::DiskSectors{};
    const d88::MergeOutcome outcome = merger.finish();
    const auto& groups = outcome.grouping.groups;
    const bool oneDiskTwice = std::any_of(groups.begin(), groups.end(),
                                          [](const std::vector<int>& g) { return g.size() > 1; });
    std::vector<std::uint8_t> image;
    if (!oneDiskTwice || outcome.tooManyGroups() || outcome.merged.empty()) {
        return image;
    }
    std::vector<const d88::DiskSectors*> disks;
    for (const d88::MergedDisk& merged : outcome.merged) {
        disks.push_back(&merged.disk);
    }
    if (!d88::writeImage(disks, image)) {
        return image;
    }
    auto listed = [](const auto& items, auto word) {
        std::string list;
        for (const auto& item : items) {
            list += (list.empty() ? "" : ",") + word(item);
        }
        return list;
    };
    for (std::size_t g = 0; g < outcome.merged.size(); ++g) {
        const d88::MergedDisk& merged = outcome.merged[g];
        std::vector<int> badTracks;
        for (const d88::BadSector& bad : merged.stillBad) {
            if (std::find(badTracks.begin(), badTracks.end(), bad.track) == badTracks.end()) {
                badTracks.push_back(bad.track);
            }
        }
        std::sort(badTracks.begin(), badTracks.end());
        auto number = [](int n) { return std::to_string(n); };
        said += "disk\t" + std::to_string(g + 1) + '\t' +
                listed(groups[g], [&](int d) { return origin[static_cast<std::size_t>(d)]; }) +
                '\t' + listed(merged.fromMember, number) + '\t' + number(merged.voted) + '\t' +
                number(static_cast<int>(merged.stillBad.size())) + '\t' +
                listed(badTracks, number) + '\n';
    }
    for (int disk : outcome.overBudget) {
        said += "apart\t" + origin[static_cast<std::size_t>(disk)] + '\n';
    }
    return image;
}

// The image as d88cut's messages name it.
std::string imageName(const std::vector<std::string>& names) {
    std::string shown;
    for (const std::string& name : names) {
        shown += shown.empty() ? name : " + " + name;
    }
    return shown;
}

// What the merged image is saved as, and d88cut's lines name it.
const char kMergedName[] = "merged.d88";

std::string utf8Lines(const std::string& text) {
    return platform::withUtf8Texts(
        text, std::vector<platform::ConsoleText>(std::begin(d88cut::kConsoleTexts),
                                                 std::end(d88cut::kConsoleTexts)));
}

// d88cut's run over the images joined, its files kept in memory.
int cut(const std::vector<std::string>& names) {
    Results& r = results();
    std::vector<std::uint8_t> joined;
    std::vector<Kept> kept;
    // d88info's report, made next, says why an image could not be read.
    if (!joinImages(names, joined, r.parts[kLeftOut], kept)) {
        return 1;
    }
    r.merged = mergedImages(joined, kept, r.parts[kMerge]);
    if (!r.merged.empty()) {
        joined = std::vector<std::uint8_t>();
    }
    const std::vector<std::uint8_t>& cutFrom = r.merged.empty() ? joined : r.merged;
    std::ostringstream out, err;
    auto files = std::make_unique<cutter::FilesInMemory>();
    cutter::FilesInMemory& written = *files;
    cutter::CutRun run(out, err, std::move(files));
    // The page shows the lines to a person, as a terminal does.
    run.escapeNames = true;
    run.imagePath = r.merged.empty() ? imageName(names) : std::string(kMergedName);
    run.image.open(d88::memorySource(cutFrom.data(), cutFrom.size()));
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
    if (!r.merged.empty()) {
        r.parts[kMerge] = std::string(kMergedName) + "\n" + r.parts[kMerge];
    }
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
const std::uint8_t* d88web_merged_data() {
    return results().merged.data();
}
int d88web_merged_size() {
    return static_cast<int>(results().merged.size());
}
int d88web_file_size(int i) {
    return static_cast<int>(results().files.at(static_cast<std::size_t>(i)).second.size());
}

}  // extern "C"
