// d88info's report: what an image holds and what d88cut makes of it, built
// from the same walk as d88cut itself, writing nothing. The images are
// analysed into a model (d88info/report_model.h), which a printer then words:
// as text for a person, or as one JSON document for a program.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "d88info/report_model.h"
#include "d88info/report_printer.h"
#include "d88info/text_catalogue.h"

namespace d88info {

// The text report on `out`, in `language`, with the commands of the
// system the program runs on.
class TextPrinter final : public ReportPrinter {
  public:
    // `forPage`: for the page, whose advice speaks of the page.
    explicit TextPrinter(std::ostream& out,
                         platform::Language language = platform::Language::kEnglish,
                         bool forPage = false)
        : out_(out), wording_(language, platform::commandSystem(), forPage) {}
    void image(const ImageReport& image) override;
    void joined(const JoinedReport& joined) override;
    void merge(const MergeAdvice& advice) override;

  private:
    std::ostream& out_;
    text::Wording wording_;
    bool first_ = true;
};

// Opens and analyses each of `paths` ("-" is standard input) in turn, hands
// each report to `printer`, then that of the images joined when more than
// one could be read. Why an image cannot be opened or read goes to `err`.
// Returns the exit status: 0, or 1 when an image could not be opened or
// read in full.
int report(const std::vector<std::string>& paths, bool listSectors, ReportPrinter& printer,
           std::ostream& err);

// Everything one run finds, for a program that looks at the model itself.
struct RunReport {
    std::vector<ImageReport> images;
    std::optional<JoinedReport> joined;
    MergeAdvice merge;
    int status = 0;
};
RunReport analyse(const std::vector<std::string>& paths, bool listSectors, std::ostream& err);

// The whole of d88info: arguments, the report of each image and of the
// images joined, on `out`, the text report in `language`; usage and errors
// on `err`. Returns the exit status: 0 when the report was printed, 1 on an
// error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        platform::Language language = platform::Language::kEnglish);

// What d88info says, in `language`, when started with no image in a
// console window of its own: that an image is dropped on it.
std::string dropHint(platform::Language language);

}  // namespace d88info
