// What d88merge says, in English and Japanese side by side.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace d88merge {

enum class Text {
    kWrote,          // %1 OUT, %2 disks, %3 dumps
    kDiskLine,       // %1 number, %2 " (Disk A)" or "", %3 its disks
    kDiskOfDump,     // %1 disk number, %2 dump
    kListSeparator,  // between the disks of a group
    kStandardInput,
    kFromLater,  // %1 disk of dump, %2 sectors
    kVoted,      // %1 sectors
    kAllClean,
    kStillBad,  // %1 sectors
    kBadTrack,  // %1 track, %2 sectors
    kComplete,
    kDamaged,
    kMissing,
    kInEachDump,    // %1 state
    kInDisk,        // %1 state, %2 disk of dump
    kFileChanged,   // %1 file, %2 states in the dumps, %3 state merged
    kFileStillBad,  // %1 file, %2 state, %3 sectors
    kOverBudget,    // %1 disk of dump
    kApartDiffers,  // %1 disk, %2 disk, %3 track, %4 sector
    kApartTooFew,   // %1 disk, %2 disk, %3 alike, %4 needed
    kCutShort,      // %1 dump
    kCutCommand,    // %1 command
};

// The texts of one language, their slots filled.
class Wording {
  public:
    explicit Wording(platform::Language language) : language_(language) {}
    std::string operator()(Text text, const std::vector<std::string>& values = {}) const;
    // `count` things: "1 sector", "3 sectors"; Japanese counts no plural.
    std::string sectors(std::size_t count) const;
    std::string disks(std::size_t count) const;
    std::string dumps(std::size_t count) const;

  private:
    platform::Language language_;
};

}  // namespace d88merge
