// Every text of d88info's text report, in English and in Japanese, and how
// its lines are put together in either language.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/command_words.h"
#include "platform/console.h"

namespace d88info::text {

enum class Text {
    // The image and its disks.
    kImageHead,
    kDiskOne,
    kDiskMany,
    kNoDisk,
    kNotD88,
    kIgnoredTrailing,
    kIgnoredPastMaxDisks,
    kIgnoredNegativeSize,
    kIgnoredPast2GiB,
    kScanReadError,
    kByteOne,
    kByteMany,
    kDiskAt,
    kHeaderUnreadable,
    kName,
    kMedia,
    kMediaUnknown,
    kTracksHoldOne,
    kTracksHoldMany,
    kTracksOutside,
    kNotLikeD88,
    kTroubleSeparator,
    kSizeBelowHeader,
    kSizeFarPastFile,
    kCutShort,
    kOffsetsOutside,
    kOffsetsInHeader,
    kUnknownMedia,
    kOddWriteProtect,
    // The listing of a disk's tracks.
    kTrackHead,
    kTracksHead,
    kNoSectorHeader,
    kUnlistedOne,
    kUnlistedMany,
    kUnlistedMoreThan,
    kCountedOne,
    kCountedMany,
    kCountedMoreThan,
    kSameAsTrack,
    kSameAsTracks,
    kSameAsDiskTrack,
    kSameAsDiskTracks,
    // Whether a disk is one of the set, and how another system's is laid out.
    kIdSectorOnTrack,
    kNoIdSector,
    kNoIdSectorTrackMissing,
    kIdSectorTooShort,
    kUnknownIdByte,
    kRecognised,
    kNotOfTheSet,
    kDiskOfMedia,
    kDiskOfMediaByte,
    kLayoutSeparator,
    kSectorOne,
    kSectorMany,
    kMoreThan,
    kSectorsSized,
    kSectorsMixed,
    kLayoutTrackOne,
    kLayoutTrackMany,
    kTracksOfLayout,
    kTracksWithoutSectors,
    kTracksUnformatted,
    kTracksOtherwise,
    // Each step of a plan.
    kFileHead,
    kPiece,
    kComplete,
    kCompleteJoined,
    kShortRead,
    kNotWritten,
    kReadError,
    kIsImage,
    kAlreadyHeld,
    kSupplied,
    kStoppedNotWritten,
    kStoppedShort,
    kStoppedUnreadable,
    kKeptEarlier,
    kStopTrackNotInImage,
    kStopMissing,
    kStopShort,
    kStopRunOn,
    kButFirst,
    kButNext,
    kDumpTrouble,
    kDumpSeparator,
    kMayBeWrong,
    kIdCrcError,
    kDataCrcError,
    kNoAddressMark,
    kNoDataMark,
    kOtherStatus,
    kDeletedMark,
    kSingleDensity,
    kOtherDensity,
    kDuplicates,
    // The summary of an image.
    kSummary,
    kYield,
    kYieldDoubtful,
    kYieldShort,
    kShortList,
    kMissingList,
    kDoubtfulList,
    kRunOn,
    kNamesOfImage,
    kLonePieceJoined,
    kLonePieceJoin,
    kStandInBecause,
    // The commands that join images.
    kSavePipe,
    kSavePipePassedOver,
    kNoCommand,
    kNoCommandOne,
    kNoCommandMany,
    kRenameOne,
    kRenameMany,
    kNamedAlready,
    kImageBeingJoined,
    kExistsAlready,
    kHoldsNoDisk,
    kPassedOverSeparator,
    kPassedOverLast,
    kTargetNamed,
    kMergedNamed,
    kNoWindowsCommand,
    // The summary of the images joined.
    kJoinedHead,
    kJoinedLeftOutOne,
    kJoinedLeftOutMany,
    kFrom,
    kFromTwo,
    kMissing,
    kCauseSeparator,
    kNoImageHolds,
    kOr,
    kNotFoundJoined,
    kPieceUnreadable,
    kNotYielded,
    kNoneAlone,
    kMoreThanAlone,
    kAloneYields,
    kLosses,
    kTrailingBytes,
    kCutShortJoined,
    kEndsSearch,
    kTooManyDisks,
    kGains,
    kGainsPage,
    kNothingMore,
    kNothingMorePage,
    kMoveLastPage,
    kLonePiecePage,
    // What merging the dumps of one disk would gain.
    kMergeGains,
    // Started with no image in a console window of its own.
    kDropImage,
};

// The words of a report: its language, and the system whose commands it
// gives.
class Wording {
  public:
    // `forPage`: the report is shown on the page, which joins the images
    // itself; its advice speaks of the page, never of a command.
    Wording(platform::Language language, platform::CommandSystem system, bool forPage = false)
        : language_(language), system_(system), forPage_(forPage) {}

    platform::Language language() const { return language_; }
    platform::CommandSystem system() const { return system_; }
    bool forPage() const { return forPage_; }

    // The text `id` with %1, %2, … replaced by `values`.
    std::string operator()(Text id, const std::vector<std::string>& values = {}) const;
    // `one` when `count` is 1, else `many`, with the count as %1.
    std::string counted(long long count, Text one, Text many) const;
    // The columns `text` takes on a line: English is measured in bytes,
    // as it always has been, Japanese in the columns a terminal gives each
    // character.
    std::size_t width(const std::string& text) const;

  private:
    platform::Language language_;
    platform::CommandSystem system_;
    bool forPage_;
};

// Writes `text` in lines of at most 79 columns, each starting with `indent`
// spaces, lines after the first two more. English breaks at spaces only;
// Japanese also between two characters of which one is wide, but never
// before a closing mark or after an opening one. Of the spaces a line
// breaks at, only the last goes: a name quoted in the text keeps every
// character it has.
void wrap(std::ostream& out, const Wording& w, std::size_t indent, const std::string& text);

// A line English has always written whole, however long: Japanese wraps
// it, indented as it starts.
void writeLine(std::ostream& out, const Wording& w, const std::string& text);

}  // namespace d88info::text
