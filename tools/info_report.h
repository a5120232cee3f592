// d88info's report: what an image holds and what d88cut makes of it, built
// from the same walk as d88cut itself, writing nothing.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cutter/plan_walk.h"
#include "d88/d88_image.h"

namespace d88info {

enum class Outcome { kComplete, kShort, kNotWritten };

// What a whole run leaves of one file of the set.
struct FileResult {
    Outcome outcome = Outcome::kNotWritten;
    int bytes = 0;
};

class Report {
  public:
    Report(std::ostream& out, bool listSectors);

    // Reports the image `image`, already opened from `path`.
    void image(const std::string& path, d88::D88Image& image);
    // The closing summary of what the run leaves.
    void summary();
    // Forgets every image reported so far.
    void reset();

    // Every file of the set, in plan order, and what the run leaves of it.
    const std::vector<std::string>& setNames() const { return setNames_; }
    const std::map<std::string, FileResult>& results() const { return results_; }

  private:
    void list(const char* what, const std::vector<std::string>& names);

    std::ostream& out_;
    bool listSectors_;
    std::vector<std::string> setNames_;
    std::map<std::string, FileResult> results_;
    cutter::WalkState state_;
};

}  // namespace d88info
