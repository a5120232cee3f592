// What each of the four disks yields, and in which order: how a disk is
// recognised, its cut tables, the pieces of the joined file, and each
// disk's plan as data, with the plan run on the selected disk of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cutter/cut_table.h"
#include "d88/sector.h"

namespace cutter {

// The sector whose byte at offset 2 tells the four disks apart.
constexpr int kIdTrack = 48;
constexpr int kIdC = 24;
constexpr int kIdH = 0;
constexpr int kIdR = 1;
constexpr int kIdN = 3;
constexpr int kIdReadBytes = 256;
constexpr int kIdByteOffset = 2;
// The sector numbering of every disk of the set.
constexpr int kFirstSector = 1;
constexpr int kLastSector = 5;

// The joined file: one piece from Disk C, one from Disk A.
constexpr int kJoinedSize = 3328;

enum class JoinPart { kDiskC, kDiskA };

struct JoinPiece {
    JoinPart part;
    d88::SectorAddress start;
    int runBytes;    // the run read into readBuffer
    int takeFrom;    // the first byte of the run that belongs to the file
    int joinOffset;  // where those bytes go in joinBuffer
    int takeBytes;
};

// A plan is a list of steps ended by kEnd.
enum class StepKind {
    kEnd,
    kCutFile,      // one fixed row into a named file
    kCutTable,     // a whole table into files named by its format
    kCapture,      // a piece of the joined file, unless it is held already
    kWriteJoined,  // the joined file, once both pieces are held
};

struct PlanStep {
    StepKind kind;
    const char* name;        // kCutFile: the file; kCutTable: the format
    const CutEntry* rows;    // kCutFile: the row; kCutTable: the table
    const JoinPiece* piece;  // kCapture
};

// A file a cutting step writes: its name and its row.
struct PlannedFile {
    std::string name;
    CutEntry row;
};

// One of the four disks of the set: how it is recognised, what it yields,
// and the plan that cuts it on the selected disk of a run.
struct KnownDisk {
    std::uint8_t idByte;
    const char* label;    // "Disk A" …
    const char* message;  // printed when recognised, Shift-JIS
    const PlanStep* steps;
    // What an image of it is called where the user has named none.
    const char* standInStem;  // "disk-a" …
};

// Each disk's plan, run on the selected disk of `run`, writing its files;
// the driver hands each recognised disk to its own.
void cutDiskA(CutRun& run);
void cutDiskB(CutRun& run);
void cutDiskC(CutRun& run);
void cutDiskD(CutRun& run);

// Disk A.
extern const CutEntry kDriverRow;
extern const char kDriverName[];
extern const CutEntry kMa1Table[];
extern const char kMa1Format[];
extern const CutEntry kMb1Table[];
extern const char kMb1Format[];
// Disk B.
extern const CutEntry kMa2Table[];
extern const char kMa2Format[];
extern const CutEntry kMb2Table[];
extern const char kMb2Format[];
// Disk C.
extern const CutEntry kMa3Table[];
extern const char kMa3Format[];
extern const CutEntry kMb3Table[];
extern const char kMb3Format[];
// Disk D.
extern const CutEntry kMa4Table[];
extern const char kMa4Format[];
extern const CutEntry kMb4Table[];
extern const char kMb4Format[];

extern const JoinPiece kDiskCPiece;
extern const JoinPiece kDiskAPiece;

extern const PlanStep kDiskAPlan[];
extern const PlanStep kDiskBPlan[];
extern const PlanStep kDiskCPlan[];
extern const PlanStep kDiskDPlan[];

extern const KnownDisk kKnownDisks[4];

// The disk an identification byte names, or nullptr.
const KnownDisk* knownDiskFor(std::uint8_t idByte);

// The name of row `index` of a table whose format is, e.g., "MA1%02d".
std::string fileName(const char* format, int index);
// The number of rows before the end row.
int rowCount(const CutEntry* table);

// The disk whose plan captures a piece of the joined file.
const KnownDisk& pieceDisk(JoinPart part);
// Its label, for messages: "Disk A" or "Disk C".
const char* pieceDiskLabel(JoinPart part);
// The other piece's part.
inline JoinPart otherPart(JoinPart part) {
    return part == JoinPart::kDiskA ? JoinPart::kDiskC : JoinPart::kDiskA;
}
// The joined file takes the name after the last of Disk C's MA3 files.
std::string joinedFileName();

// The files of a kCutFile or kCutTable step, in order; none for other steps.
std::vector<PlannedFile> filesOf(const PlanStep& step);
// The files a plan cuts from its own disk, in order; not the joined file.
std::vector<std::string> planFileNames(const PlanStep* plan);
// How many files the whole set has: every disk's, and the joined file.
std::size_t setFileCount();

}  // namespace cutter
