// What each of the four disks yields, and in which order: the cut tables,
// the pieces of the joined file, the plans, and the names they give files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cutter/plan_types.h"

namespace cutter {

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

// The disk a piece comes from, for messages: "Disk A" or "Disk C".
const char* pieceDiskLabel(JoinPart part);
// The joined file takes the name after the last of Disk C's MA3 files.
std::string joinedFileName();

// The files of a kCutFile or kCutTable step, in order; none for other steps.
std::vector<PlannedFile> filesOf(const PlanStep& step);
// The files a plan cuts from its own disk, in order; not the joined file.
std::vector<std::string> planFileNames(const PlanStep* plan);
// How many files the whole set has: every disk's, and the joined file.
std::size_t setFileCount();

}  // namespace cutter
