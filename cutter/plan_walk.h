// The one walk of an image's disks and of each recognised disk's plan.
// d88cut, d88info, the tests, the fuzzer and the benchmark are sinks (and
// some of them readers) over it, so none of them can drift from the others.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cutter/plan_tables.h"
#include "cutter/sector_reader.h"
#include "d88/sector.h"

namespace cutter {

// The pieces of the joined file held so far, and where they are assembled.
// Each piece is taken once, from the first copy of its disk that yields it.
struct JoinState {
    std::array<std::uint8_t, kJoinBufferSize> joinBuffer{};
    bool haveDiskAPart = false;
    bool haveDiskCPart = false;

    bool& have(JoinPart part) { return part == JoinPart::kDiskA ? haveDiskAPart : haveDiskCPart; }
    bool complete() const { return haveDiskAPart && haveDiskCPart; }
};

// What a walk carries from one read, one disk and one image to the next.
struct WalkState {
    // Receives every sector read; what one read leaves stays for the next.
    std::vector<std::uint8_t> readBuffer = std::vector<std::uint8_t>(kReadBufferSize, 0);
    JoinState join;
    // How far into readBuffer any read of this run has reached.
    std::size_t readBufferUsed = 0;

    // Back to the start of a run, keeping the memory: only the bytes a read
    // reached need zeroing again.
    void reset() {
        std::fill(readBuffer.begin(),
                  readBuffer.begin() + static_cast<std::ptrdiff_t>(readBufferUsed),
                  std::uint8_t{0});
        readBufferUsed = 0;
        join = JoinState{};
    }
    // Notes a read of up to `bytes` bytes into readBuffer.
    std::uint8_t* readInto(int bytes) {
        const std::size_t reach = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
        readBufferUsed = std::max(readBufferUsed, std::min(reach, readBuffer.size()));
        return readBuffer.data();
    }
};

// A file whose run has been read: ready to be written, in full or not.
struct FileRead {
    std::string name;  // held, not referred to: a sink may keep the event
    d88::SectorAddress start;
    int skip = 0;
    int length = 0;
    const std::uint8_t* data = nullptr;  // the file's bytes, from `skip` on
    int usable = 0;                      // how many of the file's bytes came
    d88::RunResult run;                  // the run: where it stopped and why
};

// A piece of the joined file, offered by a disk's plan.
struct PieceRead {
    const JoinPiece& piece;
    bool alreadyHeld = false;  // an earlier disk gave it; nothing was read
    bool captured = false;     // taken from this disk's run
    d88::RunResult run;
};

// The joined file, once both pieces are held.
struct JoinedFile {
    std::string name;  // held, as a file's is
    const std::uint8_t* data = nullptr;
    int length = 0;
};

// Why a disk is, or is not, one of the set.
struct DiskVerdict {
    enum class Why { kRecognised, kNoIdSector, kIdSectorTooShort, kUnknownIdByte };
    Why why = Why::kNoIdSector;
    const KnownDisk* disk = nullptr;  // when recognised
    d88::ReadResult idRead;
    std::uint8_t idByte = 0;  // when the sector held it
};

// Receives a plan's steps as they happen.
class PlanSink {
  public:
    virtual ~PlanSink() = default;
    virtual void file(const FileRead& file) = 0;
    virtual void piece(const PieceRead&) {}
    virtual void joined(const JoinedFile& file) = 0;
};

// Receives a whole image's walk: each disk as it is reached, then its plan.
class ImageSink : public PlanSink {
  public:
    // `selected`: whether its header could be loaded.
    virtual void diskReached(int, bool) {}
    virtual void recognised(int index, const DiskVerdict& verdict) = 0;
};

// Reads one file's run into the read buffer.
FileRead readFile(SectorReader& reader, WalkState& state, const std::string& name,
                  const d88::SectorAddress& start, int skip, int length);

// Reads the identification sector and says which disk it names, if any.
DiskVerdict recogniseDisk(SectorReader& reader, WalkState& state);

// Runs the steps of `plan` on the selected disk, in order.
void walkPlan(SectorReader& reader, WalkState& state, const PlanStep* plan, PlanSink& sink);
// Cuts every row of `table`, named by `format` and the row's index.
void walkTable(SectorReader& reader, WalkState& state, const CutEntry* table, const char* format,
               PlanSink& sink);

// Every disk in file order: select it, set the set's sector numbering,
// recognise it, and walk the plan of a recognised disk.
void walkImage(SectorReader& reader, WalkState& state, ImageSink& sink);

}  // namespace cutter
