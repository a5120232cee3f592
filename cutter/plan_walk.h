// The one walk of a disk's plan. d88cut runs it with a sink that writes the
// files; d88info with one that reports them; the tests with their own. A
// sink is told each step as it happens, with what came of it and why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cutter/disk_plans.h"
#include "cutter/file_outcome.h"
#include "d88/d88_image.h"
#include "d88/sector.h"

namespace cutter {

// Every sector read of a run lands in one buffer of this size; the joined
// file is assembled in one of the other.
constexpr std::size_t kReadBufferSize = 327680;
constexpr std::size_t kJoinBufferSize = 8192;

// What a walk carries from one read, one disk and one image to the next:
// readBuffer, whose content stays from one read to the next, and the
// pieces of the joined file held so far, each taken once, from the first
// copy of its disk that yields it.
struct WalkState {
    std::vector<std::uint8_t> readBuffer = std::vector<std::uint8_t>(kReadBufferSize, 0);
    std::array<std::uint8_t, kJoinBufferSize> joinBuffer{};
    bool haveDiskAPart = false;
    bool haveDiskCPart = false;

    bool& have(JoinPart part) { return part == JoinPart::kDiskA ? haveDiskAPart : haveDiskCPart; }
    bool joinComplete() const { return haveDiskAPart && haveDiskCPart; }
    // Back to the start of a run.
    void reset();
};

// A file whose run has been read: ready to be written, in full or not.
struct FileRead {
    std::string name;
    d88::SectorAddress start;
    int skip = 0;
    int length = 0;
    const std::uint8_t* data = nullptr;  // the file's bytes, from `skip` on
    int usable = 0;                      // how many of the file's bytes came
    Outcome outcome = Outcome::kNotWritten;
    d88::RunResult run;   // where it stopped and why; the doubtful sectors it took
    std::string failure;  // the system's words, when the image could not be read
};

// A piece of the joined file, offered by a disk's plan.
struct PieceRead {
    const JoinPiece& piece;
    bool alreadyHeld = false;  // an earlier disk gave it; nothing was read
    bool captured = false;     // taken from this disk's run
    d88::RunResult run;
    std::string failure;
};

// The joined file, once both pieces are held.
struct JoinedFile {
    std::string name;
    const std::uint8_t* data = nullptr;
    int length = 0;
};

// A disk reached by the walk of an image, and why it is, or is not, one of
// the set.
struct DiskVerdict {
    enum class Why { kRecognised, kNoIdSector, kIdSectorTooShort, kUnknownIdByte };
    int index = 0;
    bool selected = false;  // its header could be loaded
    Why why = Why::kNoIdSector;
    const KnownDisk* disk = nullptr;  // when recognised
    d88::ReadResult idRead;
    std::uint8_t idByte = 0;  // when the sector held it
    std::string failure;      // the system's words, when the image could not be read
};

// Receives a plan's steps as they happen.
class PlanSink {
  public:
    virtual ~PlanSink() = default;
    virtual void file(const FileRead& file) = 0;
    virtual void piece(const PieceRead&) {}
    virtual void joined(const JoinedFile& file) = 0;
};

// Reads one file's run into the read buffer.
FileRead readFile(d88::D88Image& image, WalkState& state, const std::string& name,
                  const d88::SectorAddress& start, int skip, int length);

// Selects disk `index`, sets the set's sector numbering, reads the
// identification sector and says which disk it names, if any.
DiskVerdict reachDisk(d88::D88Image& image, WalkState& state, int index);

// Whether the file `name` is an image with a disk recognised as `label`
// ("Disk C"). Only a regular file is opened, so that a pipe of that name is
// neither read nor waited on.
bool holdsDisk(const std::string& name, const std::string& label);

// Runs the steps of `plan` on the selected disk, in order.
void walkPlan(d88::D88Image& image, WalkState& state, const PlanStep* plan, PlanSink& sink);

}  // namespace cutter
