// What d88info found, as plain data: filled by the analysis of the walk,
// read by the printers. Nothing here is worded; texts from outside (paths,
// disk names) are kept as the bytes they are.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cutter/merge_gain.h"
#include "cutter/plan_walk.h"
#include "cutter/stand_in.h"
#include "cutter/yield_record.h"
#include "d88/d88_image.h"
#include "d88/disk_header_check.h"
#include "d88/sector.h"

namespace d88info {

using Outcome = cutter::Outcome;
// The record of what an image yields, which the analysis fills and every
// printer reads.
using cutter::better;
using FileResult = cutter::FileResult;
using RunStop = cutter::RunStop;
using DoubtfulSector = cutter::DoubtfulSector;
using PlanRead = cutter::StepRecord;
using SetFileReport = cutter::SetFileRecord;
using Tally = cutter::Tally;
using PassedOver = cutter::PassedOver;
using ChosenName = cutter::ChosenName;

// How a disk is, or is not, one of the set.
struct Recognition {
    cutter::DiskVerdict::Why why = cutter::DiskVerdict::Why::kNoIdSector;
    std::string label;  // "Disk A" …, when recognised
    int idByte = 0;
    int idBytes = 0;  // of the identification sector, the bytes read
    bool idTrackNotInImage = false;
};

// Tracks that share one layout.
struct TrackLayout {
    int tracks = 0;
    int sectors = 0;  // 0: no sector at all
    bool moreThan = false;
    int sectorSize = 0;  // -1: sectors of mixed sizes
    int lowR = 0, highR = 0;
    bool zeroFilled = false;  // every header listed is all zero: an unformatted track
};

// One line of a --sectors listing.
struct TrackList {
    enum class Kind {
        kIds,      // the IDs of the track's headers, as far as they are listed
        kCounted,  // the listing of the image had reached its limit
        kSameAs,   // tracks whose data is that of earlier tracks
    };
    Kind kind = Kind::kIds;
    int track = 0;
    int lastTrack = 0;  // kSameAs: the run of tracks ends here
    std::vector<d88::SectorId> ids;
    std::size_t headers = 0;  // on the track, as far as they were counted
    bool truncated = false;   // there are more than `headers`
    int sameDisk = -1;        // kSameAs: the earlier track's disk and track
    int sameTrack = -1;
    bool oneTrack = true;  // kSameAs: all of the run is that one track
};

struct DiskReport {
    int index = 0;
    std::int64_t offset = 0;
    bool headerRead = false;
    std::string name;  // raw bytes, often Shift-JIS
    int media = 0;
    int writeProtect = 0;
    std::int64_t size = 0;
    int tracksPresent = 0;
    int tracksOutside = 0;  // entries that point outside the disk
    d88::HeaderCheck check;
    std::vector<TrackList> tracks;  // with --sectors
    bool recognitionShown = false;  // a disk whose header was not read has none
    Recognition recognition;
    // A disk of another system: its tracks by layout, the most common
    // first; empty when that is not to be said.
    std::vector<TrackLayout> foreignLayout;
};

// What a scan for disks left out.
struct Ignored {
    enum class Why {
        kTrailing,      // fewer bytes than a disk header after the last disk
        kPastMaxDisks,  // after the 64th disk
        kNegativeSize,  // after the header of a disk whose size field is negative
        kPast2GiB,      // where a disk would start past 2 GiB
        kReadError,     // the scan could not read on
    };
    Why why = Why::kTrailing;
    std::int64_t bytes = 0;
    std::int64_t offset = 0;
    int disk = -1;               // kPastMaxDisks, kNegativeSize
    std::int64_t sizeField = 0;  // kNegativeSize
    std::string failure;         // kReadError
};

// An image as the join commands name it.
struct JoinInput {
    enum class StandIn {
        kNone,       // the image as the user named it
        kSavedPipe,  // the file a piped image is to be saved to first
        kNotGiven,   // a disk the user has not given
    };
    std::string path;  // as the commands name it
    StandIn standIn = StandIn::kNone;
    std::string piped;  // kSavedPipe: the pipe as the user named it
    std::vector<PassedOver> passedOver;
    std::string disk;  // kNotGiven: the disk it is to hold
};

// Commands that join images into one and cut it.
struct JoinPlan {
    std::vector<JoinInput> images;  // in the order they are joined
    ChosenName target;
    std::string cutCommand;  // d88cut as the person runs it
    // d88merge as the person runs it, when the images are merged into the
    // target rather than joined.
    std::string mergeCommand;
    // Names that a command on the screen would not show as they are: no
    // command is printed.
    std::vector<std::string> unshowable;
    // The first name the Windows command cannot take, in cmd or in
    // PowerShell, why, and the character of it that does not go: on
    // Windows, no command is printed.
    std::string cmdRefusedPath;
    std::string cmdTrouble;
    std::string cmdRefusedCharacter;
    bool printable() const { return unshowable.empty(); }
};

// Why an image could not be opened.
using OpenError = d88::OpenOutcome;

struct DiskMap;

struct ImageReport {
    std::string path;
    bool standardInput = false;  // named "-"
    bool fromPipe = false;       // held in memory: no command can read it again
    std::optional<OpenError> openError;
    std::int64_t size = 0;
    int diskCount = 0;
    std::optional<Ignored> ignored;
    d88::ScanEnd scanEnd = d88::ScanEnd::kNoHeader;
    std::int64_t scanEndOffset = 0;
    std::vector<DiskReport> disks;
    // What the walk of its plans found: each disk's verdict and steps, and
    // every file of the set.
    cutter::YieldRecord record;
    // Output names that are the image itself: d88cut does not write them.
    std::vector<std::string> namesOfImage;
    // One piece of the joined file alone: how to join it with the other disk.
    std::optional<JoinPlan> lonePieceJoin;
    std::vector<DiskMap> maps;  // for a printer that draws them

    // The steps of disk `index`'s plan.
    const std::vector<PlanRead>& steps(std::size_t index) const {
        return record.disks[index].steps;
    }
};

// What the images joined give of a file, against what each gives alone.
struct JoinedFileReport {
    struct Cause {
        enum class Kind {
            kNoImageHolds,     // no image holds `disks` (one, or either of two)
            kNotFoundJoined,   // an image holds the disk, but joined it is not found
            kPieceUnreadable,  // the disk is found, its piece cannot be read
            kNotYielded,       // the disk is found, and does not yield the file
        };
        Kind kind;
        std::vector<std::string> disks;
    };
    enum class Against { kSame, kGainNoneAlone, kGainMore, kLoss };
    std::string name;
    int length = 0;
    FileResult result;
    std::vector<DoubtfulSector> sectors;  // of the copy that stands, as the record has them
    int fromImage = -1;  // the image of result.disk, and of result.otherDisk
    int otherFromImage = -1;
    std::vector<Cause> missing;
    Against against = Against::kSame;
    int bestImage = 0;  // the image that gives it best alone
    FileResult alone;   // and what it gives
};

// Why joining loses files.
struct JoinLoss {
    enum class Kind {
        kTrailingBytes,  // bytes that are no disk, taken for the next disk's start
        kCutShort,       // its last disk reaches past its end, into the next image
        kEndsSearch,     // its scan ended otherwise: the images after it are not read
    };
    int image = 0;
    Kind kind = Kind::kTrailingBytes;
    std::int64_t bytes = 0;
};

struct JoinedReport {
    std::vector<std::string> paths;  // the images joined, in order
    std::vector<std::string> leftOut;  // the files given that are no D88 images
    Tally tally;
    int setSize = 0;
    std::vector<JoinedFileReport> files;
    std::vector<std::string> gains, losses;
    std::vector<JoinLoss> lossCauses;  // said when there are losses
    bool tooManyDisks = false;         // together more than 64 disks
    std::optional<JoinPlan> join;      // when joining gains
    bool readFailed = false;
    std::string readFailure;
};

// When the images hold one disk more than once: the files that merging
// the dumps of one disk makes better than any one copy of them, and how to
// merge every image.
struct MergeAdvice {
    std::vector<cutter::FileGain> files;
    std::optional<JoinPlan> merge;  // when there are such files

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const cutter::FileGain& f : files) {
            list.push_back(f.name);
        }
        return list;
    }
};

// A disk's sectors track by track, and the files of the set each holds,
// as a map of the disk draws them.
struct DiskMap {
    // A sector as the track's header lists it, or one a plan reads that the
    // track lacks.
    struct Cell {
        d88::SectorId id;
        bool onTrack = true;
        int status = 0;
        int deleted = 0;
        int density = 0;
        int laterDuplicates = 0;
        bool doubtful = false;
        // The files of the set whose bytes a plan takes from it, in plan
        // order: two where one file ends and the next begins in it.
        std::vector<std::string> files;
    };
    struct Track {
        std::vector<Cell> sectors;  // the first headers, in track order
        // Headers past those, and whether the listing stopped before the
        // track ended; the files of the sectors among them.
        std::size_t moreHeaders = 0;
        bool moreThan = false;
        std::vector<std::string> moreFiles;
        std::vector<Cell> missing;  // read by a plan, not on the track
    };
    int disk = 0;
    bool headerRead = false;
    std::string name;   // raw bytes, as the header holds them
    std::string label;               // "Disk A" …, when recognised
    std::vector<std::string> files;  // of the set, as its plan reads them
    std::vector<Track> tracks;       // by track index, when the header was read
};

}  // namespace d88info
