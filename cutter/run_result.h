// What a cutting run comes to: the files it wrote and passed over, the
// disks it found, and how it ended. The run returns it; d88cut's closing
// lines are worded from it.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace cutter {

// What a run came to, as the walk that cut the files counted it.
struct RunTally {
    int setFiles = 0;                 // files in the whole set
    std::set<std::string> written;    // written by this run, complete or short
    std::set<std::string> shortOnes;  // of those, written short
    std::set<std::string> doubtful;   // of those, from doubtful sectors
    // Files of a disk that was found, none of whose bytes could be read.
    std::set<std::string> passedOver;
    // Writes that failed, and the system's error of each.
    std::vector<int> writeErrors;
    // A name was taken in a folder that lets files be added but none be
    // replaced (append-only).
    bool appendOnly = false;
    std::set<std::string> disksFound;  // "Disk A" …
    std::vector<std::string> disksMissing;
    // Disks whose sector headers ran on past the reader's work budget.
    std::vector<int> disksRunOn;
    // A piece of the joined file was taken from doubtful sectors.
    bool doubtfulPiece = false;
    bool haveDiskAPart = false;
    bool haveDiskCPart = false;
    bool readFailed = false;
    // The file holds a disk whose header is a D88 disk's.
    bool looksLikeD88 = false;

    void wrote(const std::string& name, bool isShort, bool fromDoubtfulSectors);
    void notRead(const std::string& name);
    // Anything that makes the run less than a full one.
    bool failed() const { return !writeErrors.empty() || readFailed || !disksRunOn.empty(); }
};

// How the run ended.
struct RunEnd {
    enum class Kind { kCut, kUsage, kCannotOpen, kNotReadable };
    Kind kind = Kind::kCut;
    std::string image;                // as the user named it
    std::vector<std::string> images;  // all the arguments, for a usage error
    std::string reason;               // why the image cannot be opened
};

struct RunResult {
    int status = 0;
    RunTally tally;
    RunEnd end;
};

}  // namespace cutter
