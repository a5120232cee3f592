/*
 * Holds the cut layout of the four disks as constant data and answers questions about it. A known
 * disk points to its plan, and the plan's steps point to rows or to a piece of the joined file;
 * tables and plans end in a marker entry instead of carrying a length. The lookups derive names,
 * counts and the disk of a piece by walking these same plans, so a changed table changes their
 * answers too.
 */
#include "cutter/disk_plans.h"

#include <cstdio>

#include "cutter/sjis_texts.h"

namespace cutter {

// Rows: track index, start sector, bytes skipped, bytes written.

const CutEntry kDriverRow = {48, 1, 0, 5120};
const char kDriverName[] = "DRIVER";

const char kMa1Format[] = "MA1%02d";
// A zero track ends a table, so no row can cut from track 0. With 1024-byte sectors, {17, 4, 256,
// 1792} takes the 768 bytes left in sector 4 and the 1024 of sector 5. A file's number is its
// row's position, so an inserted row renames the files after it.
const CutEntry kMa1Table[] = {
    {17, 4, 256, 1792}, {32, 2, 512, 512},  {34, 3, 0, 3072},
    {39, 5, 512, 768},  {59, 3, 768, 1536}, {59, 5, 256, 1024},
    {69, 2, 768, 3328}, {71, 4, 512, 1536}, {0, 0, 0, 0},
};

const char kMb1Format[] = "MB1%02d";
// The rows of track 76 follow each other without a gap: 2560 bytes from byte 256 of sector 1 end
// at byte 768 of sector 3, where the next row starts.
const CutEntry kMb1Table[] = {
    {15, 5, 256, 768},  {17, 3, 256, 1024}, {33, 5, 0, 3072}, {39, 4, 512, 1024}, {71, 5, 768, 256},
    {76, 1, 256, 2560}, {76, 3, 768, 1280}, {76, 5, 0, 512},  {76, 5, 512, 512},  {0, 0, 0, 0},
};

const char kMa2Format[] = "MA2%02d";
const CutEntry kMa2Table[] = {
    {79, 5, 512, 512},
    {0, 0, 0, 0},
};

const char kMb2Format[] = "MB2%02d";
const CutEntry kMb2Table[] = {
    {75, 2, 512, 1024},
    {0, 0, 0, 0},
};

const char kMa3Format[] = "MA3%02d";
const CutEntry kMa3Table[] = {
    {31, 4, 768, 1024},
    {79, 5, 512, 512},
    {0, 0, 0, 0},
};

const char kMb3Format[] = "MB3%02d";
const CutEntry kMb3Table[] = {
    {25, 2, 512, 512},
    {31, 3, 768, 2048},
    {30, 5, 256, 3584},
    {0, 0, 0, 0},
};

const char kMa4Format[] = "MA4%02d";
const CutEntry kMa4Table[] = {
    {30, 3, 256, 2560},
    {31, 2, 768, 1792},
    {32, 3, 512, 4352},
    {0, 0, 0, 0},
};

const char kMb4Format[] = "MB4%02d";
const CutEntry kMb4Table[] = {
    {30, 1, 0, 2304},
    {30, 5, 768, 2048},
    {31, 4, 512, 4096},
    {0, 0, 0, 0},
};

// The first 2816 bytes of the joined file end Disk C's run from track 79, R 2;
// the last 512 are the second half of sector 5 of Disk A's track 69.
const JoinPiece kDiskCPiece = {
    JoinPart::kDiskC, {79, {39, 1, 2, kCutSizeCode}}, 3584, 768, 0, 2816};
// In both pieces takeFrom plus takeBytes equals runBytes, here 512 + 512 = 1024, so the bytes
// taken reach the end of the run. The offset 2816 is where Disk C's bytes stop.
const JoinPiece kDiskAPiece = {
    JoinPart::kDiskA, {69, {34, 1, 5, kCutSizeCode}}, 1024, 512, 2816, 512};

static_assert(2816 + 512 == kJoinedSize, "the pieces fill the joined file");

// The row count is one past the last index: rows 0 and 1 give MA300 and MA301, so this gives
// MA302. A row added to that table moves the joined name along with it.
std::string joinedFileName() {
    return fileName(kMa3Format, rowCount(kMa3Table));
}

// The plans of Disk A and Disk C both capture their piece and then try the joined file, so it can
// be completed whichever of the two comes last.
const PlanStep kDiskAPlan[] = {
    {StepKind::kCutFile, kDriverName, &kDriverRow, nullptr},
    {StepKind::kCutTable, kMa1Format, kMa1Table, nullptr},
    {StepKind::kCutTable, kMb1Format, kMb1Table, nullptr},
    {StepKind::kCapture, nullptr, nullptr, &kDiskAPiece},
    {StepKind::kWriteJoined, nullptr, nullptr, nullptr},
    {StepKind::kEnd, nullptr, nullptr, nullptr},
};

const PlanStep kDiskBPlan[] = {
    {StepKind::kCutTable, kMa2Format, kMa2Table, nullptr},
    {StepKind::kCutTable, kMb2Format, kMb2Table, nullptr},
    {StepKind::kEnd, nullptr, nullptr, nullptr},
};

const PlanStep kDiskCPlan[] = {
    {StepKind::kCutTable, kMa3Format, kMa3Table, nullptr},
    {StepKind::kCapture, nullptr, nullptr, &kDiskCPiece},
    {StepKind::kWriteJoined, nullptr, nullptr, nullptr},
    {StepKind::kCutTable, kMb3Format, kMb3Table, nullptr},
    {StepKind::kEnd, nullptr, nullptr, nullptr},
};

const PlanStep kDiskDPlan[] = {
    {StepKind::kCutTable, kMa4Format, kMa4Table, nullptr},
    {StepKind::kCutTable, kMb4Format, kMb4Table, nullptr},
    {StepKind::kEnd, nullptr, nullptr, nullptr},
};

std::string fileName(const char* format, int index) {
    char name[32];
    const int length = std::snprintf(name, sizeof name, format, index);
    // A negative result means formatting failed and gives an empty name; a name over 31 characters
    // is cut to fit the buffer.
    return length > 0 ? std::string(name) : std::string();
}

int rowCount(const CutEntry* table) {
    int rows = 0;
    while (table[rows].track != 0) {
        ++rows;
    }
    return rows;
}

std::vector<PlannedFile> filesOf(const PlanStep& step) {
    std::vector<PlannedFile> files;
    // This step's row stands alone with no end row after it, so it is read once and must not go
    // through the loop below.
    if (step.kind == StepKind::kCutFile) {
        files.push_back({step.name, *step.rows});
    } else if (step.kind == StepKind::kCutTable) {
        for (int i = 0; step.rows[i].track != 0; ++i) {
            files.push_back({fileName(step.name, i), step.rows[i]});
        }
    }
    return files;
}

std::vector<std::string> planFileNames(const PlanStep* plan) {
    std::vector<std::string> names;
    for (const PlanStep* step = plan; step->kind != StepKind::kEnd; ++step) {
        for (const PlannedFile& f : filesOf(*step)) {
            names.push_back(f.name);
        }
    }
    return names;
}

// With the present tables this is 18 + 2 + 5 + 6 from the disks, plus 1, which is 32.
std::size_t setFileCount() {
    std::size_t count = 1;  // the joined file
    for (const KnownDisk& disk : kKnownDisks) {
        count += planFileNames(disk.steps).size();
    }
    return count;
}

const KnownDisk& pieceDisk(JoinPart part) {
    for (const KnownDisk& disk : kKnownDisks) {
        for (const PlanStep* s = disk.steps; s->kind != StepKind::kEnd; ++s) {
            // The kind is tested first because the piece is null in the other steps.
            if (s->kind == StepKind::kCapture && s->piece->part == part) {
                return disk;
            }
        }
    }
    return kKnownDisks[0];  // every part has its disk: never reached
}

const char* pieceDiskLabel(JoinPart part) {
    return pieceDisk(part).label;
}

// The order must match kPlans in the driver, which picks a plan by a disk's position here; the
// assertion there compares only the sizes.
const KnownDisk kKnownDisks[4] = {
    {0x88, "Disk A", "Disk A " D88CUT_SJIS_RECOGNISED "\n", kDiskAPlan, "disk-a"},
    {0x02, "Disk B", "Disk B " D88CUT_SJIS_RECOGNISED "\n", kDiskBPlan, "disk-b"},
    {0x03, "Disk C", "Disk C " D88CUT_SJIS_RECOGNISED "\n", kDiskCPlan, "disk-c"},
    {0x9E, "Disk D", "Disk D " D88CUT_SJIS_RECOGNISED "\n", kDiskDPlan, "disk-d"},
};

const KnownDisk* knownDiskFor(std::uint8_t idByte) {
    for (const KnownDisk& disk : kKnownDisks) {
        if (disk.idByte == idByte) {
            return &disk;
        }
    }
    return nullptr;
}

}  // namespace cutter
