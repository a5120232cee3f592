#include "d88info/info_report.h"

#include <memory>

#include "d88cut_version.h"
#include "platform/input_file.h"
#include "platform/shown_text.h"
#include "d88info/image_analysis.h"
#include "d88info/image_input.h"
#include "d88info/joined_analysis.h"
#include "d88info/json_printer.h"
#include "d88info/svg_file.h"
#include "d88info/svg_printer.h"
#include "d88info/text_printer.h"

namespace d88info {

namespace {

const char kUsage[] =
    "Usage: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"
    "       d88info -h | --help | --version\n";

// How to draw the maps, after why they cannot be drawn as asked.
const char kSvgUsage[] = "Usage: d88info --svg MAP.svg IMAGE...\n";

const char kHelp[] =
    "Tells what d88cut would cut from each D88 image, why files are missing, and\n"
    "what the images would yield joined into one; writes no files but the map\n"
    "--svg asks for. An IMAGE of - is read from standard input.\n"
    "\n"
    "  --sectors   also list the sector IDs (C/H/R/N) of every track\n"
    "  --json      print the report as one JSON document (format 1; see d88info(1))\n"
    "  --svg FILE  also draw a map of every disk's sectors into FILE, as SVG\n"
    "  --          take every argument after it as an IMAGE\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when the report was printed, 1 on an error (a bad argument,\n"
    "an image that cannot be opened or read, output that cannot be written).\n";

// The help as a person at a Japanese terminal reads it; the usage above
// stays as it is, the words a command line takes.
const char kHelpJapanese[] =
    u8"使い方: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"
    u8"        d88info -h | --help | --version\n"
    u8"\n"
    u8"D88 イメージ IMAGE のそれぞれから d88cut が何を切り出すか、ファイルが欠ける\n"
    u8"理由、イメージを一つにつないだら何が得られるかを表示します。--svg で頼んだ\n"
    u8"地図のほかにはファイルを書きません。IMAGE が - なら標準入力から読みます。\n"
    u8"\n"
    u8"  --sectors   各トラックのセクタ ID（C/H/R/N）も一覧する\n"
    u8"  --json      報告を一つの JSON 文書で出力する（形式 1。d88info(1) を参照）\n"
    u8"  --svg FILE  各ディスクのセクタの地図も SVG で FILE に描く\n"
    u8"  --          これより後の引数はすべて IMAGE とする\n"
    u8"  -h, --help  このヘルプを表示して終わる\n"
    u8"  --version   バージョンを表示して終わる\n"
    u8"\n"
    u8"終了ステータス: 報告を出力できれば 0、エラー（誤った引数、開けないか読めない\n"
    u8"イメージ、書き込めない出力）なら 1。\n";

// An image named on the command line, from its first opening on.
struct Given {
    std::string path;
    std::optional<OpenError> error;
    std::shared_ptr<d88::ImageFile> held;  // a pipe's bytes
};

// Stands in for the analysis of an image that did not open, so that the printer still gets one
// report for each image named, in the order given.
ImageReport unopened(const std::string& path, const OpenError& error) {
    ImageReport report;
    report.path = path;
    report.standardInput = path == kStandardInput;
    report.openError = error;
    return report;
}

// Every image is opened once first, so that the report of each knows
// whether others follow; a file is closed again at once, and opened again
// for its report, so that no more than one is open at a time.
std::vector<Given> openAll(const std::vector<std::string>& paths, ImageInputs& inputs,
                           std::ostream& err) {
    std::vector<Given> given;
    for (const std::string& path : paths) {
        Given g;
        g.path = path;
        auto file = std::make_shared<d88::ImageFile>();
        g.error = inputs.open(path, *file, g.held);
        if (g.error) {
            sayOpenError(err, path, *g.error);
        } else if (g.held == nullptr && file->file() == nullptr) {
            // A pipe cannot be opened a second time, so the object that holds its bytes is kept. A
            // null `held` without an error therefore tells Run::image to open the path again.
            g.held = std::move(file);
        }
        given.push_back(std::move(g));
    }
    return given;
}

// Reports the images one at a time, and keeps of each what the images
// joined need.
class Run {
  public:
    Run(bool listSectors, ReportPrinter& printer, std::ostream& err)
        : analyser_(listSectors, printer.drawsMaps()), printer_(printer), err_(err) {}

    int images(const std::vector<std::string>& paths);

  private:
    void image(const Given& given);
    void joined();

    ImageInputs inputs_;
    ImageAnalyser analyser_;
    ReportPrinter& printer_;
    std::ostream& err_;
    ImageReport report_;  // its memory is reused from one image to the next
    std::vector<Reported> reported_;
    std::size_t opened_ = 0;  // images opened and not yet found unreadable
    int status_ = 0;
};

int Run::images(const std::vector<std::string>& paths) {
    const std::vector<Given> given = openAll(paths, inputs_, err_);
    for (const Given& g : given) {
        opened_ += !g.error;
        status_ = g.error ? 1 : status_;
    }
    for (const Given& g : given) {
        if (g.error) {
            printer_.image(unopened(g.path, *g.error));
        } else {
            image(g);
        }
    }
    MergeAdvice advice = mergeAdvice(reported_);
    if (reported_.size() > 1) {
        joined();
    }
    printer_.merge(advice);
    printer_.finish();
    return status_;
}

void Run::image(const Given& given) {
    Reported kept;
    kept.path = given.path;
    kept.held = given.held;
    d88::ImageFile file;
    d88::ImageFile* source = given.held.get();
    if (source == nullptr) {
        std::shared_ptr<d88::ImageFile> none;
        if (const std::optional<OpenError> error = inputs_.open(given.path, file, none)) {
            sayOpenError(err_, given.path, *error);
            status_ = 1;
            --opened_;
            printer_.image(unopened(given.path, *error));
            return;
        }
        kept.snapshot = file.fileSnapshot();
        source = &file;
    }
    d88::D88Image reader;
    reader.open(std::make_unique<SharedSource>(*source));
    analyser_.analyse(given.path, reader, opened_ > 1, report_);
    report_.standardInput = given.path == kStandardInput;
    printer_.image(report_);
    if (report_.record.readFailed) {
        err_ << "d88info: " << platform::escapedForDisplay(given.path)
             << ": read error: " << report_.record.readFailure << "; the report of it is not complete\n";
        status_ = 1;
    }
    kept.keep(report_);
    reported_.push_back(std::move(kept));
}

// The images that are D88 images are joined; a file that is none is left
// out and named, so that one stray file does not spoil the join.
void Run::joined() {
    std::vector<Reported> images;
    std::vector<std::string> leftOut;
    for (Reported& image : reported_) {
        if (image.record.looksLikeD88()) {
            images.push_back(std::move(image));
        } else {
            leftOut.push_back(image.path);
        }
    }
    if (images.size() < 2) {
        return;  // each image's own report has said it all
    }
    ImageAnalyser plain(false);
    JoinedReport joined = analyseJoined(images, plain);
    joined.leftOut = std::move(leftOut);
    printer_.joined(joined);
    if (joined.readFailed) {
        err_ << "d88info: the images joined: read error: " << joined.readFailure
             << "; the summary of them is not complete\n";
        status_ = 1;
    }
}

// Keeps every report.
class Collector final : public ReportPrinter {
  public:
    explicit Collector(RunReport& run) : run_(run) {}
    void image(const ImageReport& image) override { run_.images.push_back(image); }
    void joined(const JoinedReport& joined) override { run_.joined = joined; }
    void merge(const MergeAdvice& advice) override { run_.merge = advice; }

  private:
    RunReport& run_;
};

struct Options {
    bool listSectors = false;
    bool json = false;
    std::optional<std::string> svg;  // the file the maps are drawn into
    std::vector<std::string> paths;
};

// Reads the arguments into `options`; an exit status when the run ends
// with them (help, version, a usage error). After "--" every argument is
// an image; "-" always is one, standard input.
std::optional<int> parse(const std::vector<std::string>& args, Options& options, std::ostream& out,
                         std::ostream& err, platform::Language language) {
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == kStandardInput || arg.rfind('-', 0) != 0) {
            options.paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            if (language == platform::Language::kJapanese) {
                out << kHelpJapanese;
            } else {
                out << kUsage << '\n' << kHelp;
            }
            return 0;
        } else if (arg == "--version") {
            out << "d88info (d88cut) " D88CUT_VERSION "\n";
            return 0;
        } else if (arg == "--sectors") {
            options.listSectors = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--svg") {
            if (i + 1 == args.size()) {
                err << "d88info: " << kSvgNeedsAName << '\n' << kSvgUsage;
                return 1;
            }
            options.svg = args[++i];
        } else {
            err << "d88info: unknown option " << platform::escapedForDisplay(arg) << '\n' << kUsage;
            return 1;
        }
    }
    if (options.paths.empty()) {
        err << kUsage;
        return 1;
    }
    return std::nullopt;
}

}  // namespace

void TextPrinter::image(const ImageReport& image) {
    if (image.openError) {
        return;
    }
    if (!first_) {
        out_ << '\n';
    }
    first_ = false;
    text::printImage(out_, wording_, image);
}

void TextPrinter::joined(const JoinedReport& joined) {
    text::printJoined(out_, wording_, joined);
}

void TextPrinter::merge(const MergeAdvice& advice) {
    text::printMerge(out_, wording_, advice);
}

int report(const std::vector<std::string>& paths, bool listSectors, ReportPrinter& printer,
           std::ostream& err) {
    return Run(listSectors, printer, err).images(paths);
}

RunReport analyse(const std::vector<std::string>& paths, bool listSectors, std::ostream& err) {
    RunReport run;
    Collector collector(run);
    run.status = report(paths, listSectors, collector, err);
    return run;
}

// The report on `printer`, and the maps into their file where asked for.
int printReport(const Options& options, ReportPrinter& printer, std::ostream& err) {
    if (!options.svg) {
        return report(options.paths, options.listSectors, printer, err);
    }
    MapCollector maps(printer, platform::userLanguage());
    const int status = report(options.paths, options.listSectors, maps, err);
    const bool drawn = writeSvg(*options.svg, maps.svg(), options.paths, err);
    return drawn ? status : 1;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        platform::Language language) {
    Options options;
    if (const std::optional<int> status = parse(args, options, out, err, language)) {
        return *status;
    }
    // Before any image is read, so that a refusal costs nothing.
    if (options.svg) {
        if (const std::optional<std::string> why = svgRefusal(*options.svg, options.paths)) {
            err << "d88info: " << *why << '\n' << kSvgUsage;
            return 1;
        }
    }
    if (options.json) {
        JsonPrinter printer(out, options.listSectors);
        return printReport(options, printer, err);
    }
    TextPrinter printer(out, language);
    return printReport(options, printer, err);
}

std::string dropHint(platform::Language language) {
    return text::Wording(language, platform::commandSystem())(text::Text::kDropImage) + '\n';
}

}  // namespace d88info
