// What the images of a run yield, as the walk of the plans found it: each
// disk, each step of its plan, and what the whole walk leaves of every file
// of the set. The walk fills it once; d88cut writes and words its closing
// lines from it, d88info reports and maps it.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cutter/disk_plans.h"
#include "cutter/file_outcome.h"
#include "cutter/plan_walk.h"
#include "d88/d88_image.h"
#include "d88/sector.h"

namespace cutter {

// What a whole walk leaves of one file of the set.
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

// Which of two results of a file is the better, to compare what images
// yield alone and joined: a complete file beats a short one, which beats
// none; of two short copies, the longer.
bool better(const FileResult& a, const FileResult& b);

// Where a run stopped, and why.
struct RunStop {
    d88::SectorAddress at;
    d88::ReadStatus status = d88::ReadStatus::kComplete;
    int stepBytes = 0;  // of the sector it stopped at, the bytes that came
};

// A sector a run took whose header says its bytes may be wrong, or whose ID
// recurs later on its track.
struct DoubtfulSector {
    d88::SectorAddress at;
    int status = 0;
    int deleted = 0;
    int density = 0;
    int laterDuplicates = 0;

    // The header records more than a clean double-density read, as against
    // an ID that recurs: how a report words the doubt.
    bool dumpedBadly() const {
        return status != 0 || deleted != 0 || density != d88::kDoubleDensity;
    }
};

// One step of a disk's plan: a file, a piece of the joined file, or the
// joined file.
struct StepRecord {
    enum class Kind { kFile, kPiece, kJoined };
    enum class State {
        kReadError,         // file: the image could not be read (`failure`)
        kIsImage,           // file, joined: the output name is the image read
        kComplete,          // file, joined
        kShort,             // file: `bytes` of it came
        kShortKeptEarlier,  // file: short here; the complete copy of an earlier disk stays
        kNotWritten,        // file: none of it came
        kAlreadyHeld,       // piece: an earlier disk (`fromDisk`) gave it
        kSupplied,          // piece: taken from this disk
        kUnreadable,        // piece: `bytes` of its run of `runBytes` came
    };
    Kind kind = Kind::kFile;
    State state = State::kNotWritten;
    std::string name;  // the file's; for a piece, the joined file's
    int length = 0;    // of the file, or of the piece
    int bytes = 0;
    int runBytes = 0;
    int fromDisk = -1;
    Outcome outcome = Outcome::kNotWritten;
    // This copy is the one that stands: what d88cut leaves of the file.
    bool stands = false;
    bool stopped = false;  // `stop` says where the run stopped
    RunStop stop;
    std::string failure;
    std::vector<DoubtfulSector> sectors;
    // The sectors whose bytes the step takes, in run order, found or not.
    std::vector<d88::SectorAddress> covers;
    d88::RunResult run;  // the read of a file or a piece, as the reader gave it
};

// A disk the walk reached.
struct DiskRecord {
    DiskVerdict verdict;
    // Its header passes the header check (d88::HeaderCheck::likeADisk).
    bool likeADisk = false;
    // How far it runs on past the end of the file (HeaderCheck::cutShortBy).
    std::int64_t cutShortBy = 0;
    // Its sector headers ran on past the reader's work budget.
    bool ranOn = false;
    std::vector<StepRecord> steps;
};

// A file of the set, and what the walk leaves of it.
struct SetFileRecord {
    std::string name;
    int length = 0;
    std::string disk;  // the disk of the set whose plan writes it; none for the joined file
    FileResult result;
    // The steps of the walk that named it, as (disk, index in its steps);
    // `decidedBy` is the one whose result stands, or the last.
    std::vector<std::pair<int, int>> reads;
    int decidedBy = -1;
};

// What a walk leaves, counted: the complete files from clean sectors apart
// from those that came from doubtful ones.
struct Tally {
    int complete = 0;          // every complete file
    int shortFiles = 0;
    int completeDoubtful = 0;  // of the complete ones, from doubtful sectors
    std::vector<std::string> incomplete, missing, doubtful;
    int yielded() const { return complete + shortFiles; }
    int completeClean() const { return complete - completeDoubtful; }
};

struct YieldRecord {
    std::vector<DiskRecord> disks;
    std::vector<SetFileRecord> files;  // the whole set, in plan order
    bool diskAPiece = false;           // the joined file's pieces held
    bool diskCPiece = false;
    bool readFailed = false;
    std::string readFailure;

    const SetFileRecord* file(const std::string& name) const;
    const StepRecord& step(const std::pair<int, int>& at) const {
        return disks[static_cast<std::size_t>(at.first)].steps[static_cast<std::size_t>(at.second)];
    }
    // The labels of the set's disks recognised.
    std::set<std::string> disksSeen() const;
    // The set's disks not recognised, in the order of kKnownDisks.
    std::vector<std::string> disksMissing() const;
    // Whether the file is a D88 image: a disk in it has a header like a D88
    // disk's, or is one of the set. A real dump with one damaged header
    // still is.
    bool looksLikeD88() const;
    // Files of the set none of whose bytes could be read where a disk named
    // them: the image ends early or sectors are missing.
    std::vector<std::string> passedOver() const;
    // Disks whose headers ran on past the budget.
    std::vector<int> disksRunOn() const;
    // The doubtful sectors of the copy of `file` that stands, and of the
    // pieces of the joined file, in walk order.
    std::vector<DoubtfulSector> doubtfulSectors(const SetFileRecord& file) const;
    Tally tally() const;
};

// Whether the open image is a D88 image by YieldRecord::looksLikeD88, from
// its disks' headers and identification sectors alone.
bool looksLikeD88(d88::D88Image& image);

// Every file of the set, in plan order, with its length and disk; none read.
const std::vector<SetFileRecord>& setFiles();

// Fills a record as the walk goes: told each disk reached and each step, it
// applies the rules of file_outcome.h once.
class Recorder final : public PlanSink {
  public:
    Recorder(d88::D88Image& image, YieldRecord& record) : image_(&image), record_(record) {}
    // A recorder that only replays records (replay).
    explicit Recorder(YieldRecord& record) : image_(nullptr), record_(record) {}

    // A new record, of every file of the set, none read yet; `namesOfImage`:
    // output names that are the image read, which no copy may stand for.
    void start(std::vector<std::string> namesOfImage = {});
    void reached(const DiskVerdict& verdict);
    void file(const FileRead& f) override;
    void piece(const PieceRead& p) override;
    void joined(const JoinedFile& j) override;
    // What the image's reads came to, once every disk has been walked.
    void finish();
    // Records the disks of an image after those recorded so far, as a walk
    // of the images laid end to end would, from the image's own record: a
    // disk reads alike wherever it lies, and only what the pieces of the
    // joined file held before it depends on the disks before it. Right for
    // images that hold whole disks and nothing else.
    void replay(const YieldRecord& alone);

    // The step just recorded.
    const StepRecord& last() const { return record_.disks.back().steps.back(); }

  private:
    StepRecord& newStep(StepRecord::Kind kind, const std::string& name, int length);
    void take(StepRecord& step, const d88::SectorAddress& start, int from, int bytes);
    void decides(StepRecord& step, const FileResult& result);
    bool isImage(const std::string& name) const;

    d88::D88Image* image_;  // none when replaying
    YieldRecord& record_;
    std::vector<std::string> namesOfImage_;
    SetFileRecord* current_ = nullptr;  // the file of the step just added
    std::array<int, 2> pieceDisk_{{-1, -1}};  // disk of the Disk C and Disk A pieces
    std::array<bool, 2> pieceDoubtful_{{false, false}};
};

}  // namespace cutter
