// The lines d88cut ends with when a person reads along at a console: what
// came of the run and what to do next. Scripts and pipes never get them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/console.h"

namespace cutter {

// What a run came to, as the walk that cut the files counted it.
struct RunTally {
    int setFiles = 0;                 // files in the whole set
    std::set<std::string> written;    // written by this run, complete or short
    std::set<std::string> shortOnes;  // of those, written short
    std::set<std::string> doubtful;   // of those, from sectors dumped with errors
    // Files of a disk that was found, none of whose bytes could be read.
    std::set<std::string> passedOver;
    // Writes that failed, and the system's error of each.
    std::vector<int> writeErrors;
    std::set<std::string> disksFound;  // "Disk A" …
    // A piece of the joined file was taken from sectors dumped with errors.
    bool doubtfulPiece = false;
    std::vector<std::string> disksMissing;
    bool haveDiskAPart = false;
    bool haveDiskCPart = false;
    bool readFailed = false;
    // The file holds a disk whose header is a D88 disk's.
    bool looksLikeD88 = false;

    void wrote(const std::string& name, bool isShort, bool fromDoubtfulSectors);
    // Written in full by this run: a short copy met later must not replace it.
    bool complete(const std::string& name) const {
        return written.count(name) != 0 && shortOnes.count(name) == 0;
    }
    void notRead(const std::string& name);
};

// How the run ended, and what the closing word needs to know of the world
// around it.
struct RunEnd {
    enum class Kind { kCut, kUsage, kCannotOpen, kNotReadable };
    Kind kind = Kind::kCut;
    std::string image;                // as the user named it
    std::vector<std::string> images;  // all the arguments, for a usage error
    std::string reason;               // why the image cannot be opened
    std::string folder;               // where the files go, absolute
    bool folderWritable = true;
    bool ownWindow = false;  // a console window of its own: started by a drop
};

// The closing lines, each ending in "\n", in `language`; names from outside
// are escaped for the terminal.
std::vector<std::string> closingWord(const RunTally& tally, const RunEnd& end,
                                     platform::Language language);

}  // namespace cutter
