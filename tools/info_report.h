// d88info's report: what an image holds and what d88cut makes of it, built
// from the same walk as d88cut itself, writing nothing.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cutter/plan_walk.h"
#include "d88/d88_image.h"
#include "platform/output_file.h"

namespace d88info {

enum class Outcome { kComplete, kShort, kNotWritten };

// What a whole run leaves of one file of the set.
struct FileResult {
    Outcome outcome = Outcome::kNotWritten;
    int bytes = 0;
    // The disk the file came from; for the joined file, the disk of its
    // Disk C piece, and `otherDisk` that of its Disk A piece.
    int disk = -1;
    int otherDisk = -1;
    // Some sector it came from was not dumped cleanly, or was one of
    // several with its ID.
    bool doubtful = false;
};

// What one image gives, beyond the files: what the walk saw of the set.
struct ImageFacts {
    bool diskAPiece = false;  // the joined file's pieces it supplied
    bool diskCPiece = false;
    std::set<std::string> disksSeen;  // labels of the set's disks recognised
    // Output names that are the image itself: d88cut does not write them.
    std::vector<std::string> namesOfImage;
    // The image came through a pipe: no command can read it again.
    bool fromPipe = false;
    // The file itself, so that no command printed for it writes over it.
    platform::FileIdentity identity;
};

class Report {
  public:
    Report(std::ostream& out, bool listSectors);

    // Reports the image `image`, already opened from `path`, as d88cut would
    // cut it alone.
    void image(const std::string& path, d88::D88Image& image);
    // The closing summary of what the image leaves. `otherImages`: the run
    // was given more images, and ends with a summary of them joined.
    void summary(bool otherImages = false);
    // Forgets every image reported so far.
    void reset();

    // Every file of the set, in plan order, and what the run leaves of it.
    const std::vector<std::string>& setNames() const { return setNames_; }
    const std::map<std::string, FileResult>& results() const { return results_; }
    const ImageFacts& facts() const { return facts_; }
    // The length of a file of the set, as its plan gives it.
    int lengthOf(const std::string& name) const;
    // The disk of the set whose plan writes the file ("Disk A" ...); the
    // joined file names none.
    const char* diskOf(const std::string& name) const;

  private:
    void list(const char* what, const std::vector<std::string>& names);

    std::ostream& out_;
    bool listSectors_;
    std::string path_;
    std::string shown_;  // the path as messages show it
    std::vector<std::string> setNames_;
    std::map<std::string, int> lengths_;
    std::map<std::string, const char*> disks_;
    std::map<std::string, FileResult> results_;
    ImageFacts facts_;
    cutter::WalkState state_;
};

// The whole of d88info: arguments, the report of each image and of the
// images joined, on `out`; usage and errors on `err`. Returns the exit
// status: 0 when the report was printed, 1 on an error.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace d88info
