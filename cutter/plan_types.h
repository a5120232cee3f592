// The shapes of what the set's disks yield: cut table rows, the pieces of the
// joined file, plan steps and the disks themselves, with the constants of the
// set's layout. Data only; the tables are in plan_tables.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "d88/sector.h"

namespace cutter {

// Every run the cutter reads is made of 1024-byte sectors.
constexpr int kCutSizeCode = 3;

// One file of a cut table: `length` bytes that lie `skip` bytes after the
// start of sector `sector` on track index `track` (C = track >> 1,
// H = track & 1). A row whose track is 0 ends its table.
struct CutEntry {
    std::int32_t track;
    std::int32_t sector;
    std::int32_t skip;
    std::int32_t length;
};

// Every sector read of a run lands in one buffer of this size; the joined
// file is assembled in one of the other.
constexpr std::size_t kReadBufferSize = 327680;
constexpr std::size_t kJoinBufferSize = 8192;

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

// One of the four disks of the set: how it is recognised and what it yields.
struct KnownDisk {
    std::uint8_t idByte;
    const char* label;    // "Disk A" …
    const char* message;  // printed when recognised, Shift-JIS
    const PlanStep* steps;
};

}  // namespace cutter
