// d88info's report as text for a person: the model, worded in English or
// in Japanese.
#pragma once

#include <ostream>
#include <string>

#include "d88info/report_model.h"
#include "d88info/text_catalogue.h"

namespace d88info::text {

// The report of one image, from its first line to its summary. An image
// that could not be opened has none: its error went to standard error.
void printImage(std::ostream& out, const Wording& w, const ImageReport& image);
// The summary of the images joined, from the blank line before it.
void printJoined(std::ostream& out, const Wording& w, const JoinedReport& joined);
// What merging the images would gain, with the commands; nothing when it
// gains nothing, or on the page, which merges by itself.
void printMerge(std::ostream& out, const Wording& w, const MergeAdvice& advice);

// The parts of an image's report, with its path as messages show it.
void imageHead(std::ostream& out, const Wording& w, const ImageReport& image,
               const std::string& shownPath);
void diskText(std::ostream& out, const Wording& w, const DiskReport& disk,
              const std::vector<PlanRead>& steps,
              const std::string& shownPath);
void readLine(std::ostream& out, const Wording& w, const PlanRead& read,
              const std::string& shownPath);
// What the headers of a file's doubtful sectors say, after the state on
// the line that begins with `head`: the first joins that line, each other
// starts a line of its own, under the state.
std::string troublesText(const Wording& w, const std::vector<DoubtfulSector>& sectors,
                         const std::string& head);
void imageSummary(std::ostream& out, const Wording& w, const ImageReport& image,
                  const std::string& shownPath);

}  // namespace d88info::text
