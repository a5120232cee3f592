#include "cutter/plan_walk.h"

#include <cstring>

namespace cutter {

namespace {

d88::SectorAddress rowStart(const CutEntry& row) {
    return {row.track, {row.track >> 1, row.track & 1, row.sector, kCutSizeCode}};
}

void walkFiles(SectorReader& reader, WalkState& state, const PlanStep& step, PlanSink& sink) {
    for (const PlannedFile& f : filesOf(step)) {
        sink.file(readFile(reader, state, f.name, rowStart(f.row), f.row.skip, f.row.length));
    }
}

// A piece is taken only from a run that came in full: the joined file is
// written from two complete pieces or not at all, and a later copy of the
// disk may still supply it.
void capture(SectorReader& reader, WalkState& state, const JoinPiece& piece, PlanSink& sink) {
    PieceRead event{piece, false, false, {}};
    bool& have = state.join.have(piece.part);
    if (have) {
        event.alreadyHeld = true;
        sink.piece(event);
        return;
    }
    event.run = reader.readRun(piece.start, state.readInto(piece.runBytes), piece.runBytes);
    if (event.run.bytes >= piece.runBytes) {
        std::memcpy(state.join.joinBuffer.data() + piece.joinOffset,
                    state.readBuffer.data() + piece.takeFrom,
                    static_cast<std::size_t>(piece.takeBytes));
        have = true;
        event.captured = true;
    }
    sink.piece(event);
}

}  // namespace

FileRead readFile(SectorReader& reader, WalkState& state, const std::string& name,
                  const d88::SectorAddress& start, int skip, int length) {
    FileRead file{name, start, skip, length, nullptr, 0, {}};
    const long long want = static_cast<long long>(skip) + length;
    if (skip < 0 || length < 0 || want > static_cast<long long>(state.readBuffer.size())) {
        file.run.stoppedAt = start;
        return file;
    }
    file.run =
        reader.readRun(start, state.readInto(static_cast<int>(want)), static_cast<int>(want));
    // Only bytes this run read belong to the file: the rest of readBuffer
    // holds earlier reads and has nothing to do with it.
    file.usable = file.run.bytes > skip ? file.run.bytes - skip : 0;
    file.data = state.readBuffer.data() + skip;
    return file;
}

DiskVerdict recogniseDisk(SectorReader& reader, WalkState& state) {
    DiskVerdict verdict;
    const d88::SectorAddress id{kIdTrack, {kIdC, kIdH, kIdR, kIdN}};
    verdict.idRead = reader.read(id, state.readInto(kIdReadBytes), kIdReadBytes);
    if (verdict.idRead.bytes == 0) {
        verdict.why = DiskVerdict::Why::kNoIdSector;
        return verdict;
    }
    if (verdict.idRead.bytes <= kIdByteOffset) {
        verdict.why = DiskVerdict::Why::kIdSectorTooShort;
        return verdict;
    }
    verdict.idByte = state.readBuffer[kIdByteOffset];
    verdict.disk = knownDiskFor(verdict.idByte);
    verdict.why =
        verdict.disk != nullptr ? DiskVerdict::Why::kRecognised : DiskVerdict::Why::kUnknownIdByte;
    return verdict;
}

void walkPlan(SectorReader& reader, WalkState& state, const PlanStep* plan, PlanSink& sink) {
    for (const PlanStep* step = plan; step->kind != StepKind::kEnd; ++step) {
        switch (step->kind) {
            case StepKind::kCutFile:
            case StepKind::kCutTable:
                walkFiles(reader, state, *step, sink);
                break;
            case StepKind::kCapture:
                capture(reader, state, *step->piece, sink);
                break;
            case StepKind::kWriteJoined:
                if (state.join.complete()) {
                    sink.joined(
                        JoinedFile{joinedFileName(), state.join.joinBuffer.data(), kJoinedSize});
                }
                break;
            case StepKind::kEnd:
                break;
        }
    }
}

void walkTable(SectorReader& reader, WalkState& state, const CutEntry* table, const char* format,
               PlanSink& sink) {
    walkFiles(reader, state, PlanStep{StepKind::kCutTable, format, table, nullptr}, sink);
}

void walkImage(SectorReader& reader, WalkState& state, ImageSink& sink) {
    const int count = reader.diskCount();
    for (int index = 0; index < count; ++index) {
        sink.diskReached(index, reader.selectDisk(index));
        reader.setSectorRange(kFirstSector, kLastSector);
        const DiskVerdict verdict = recogniseDisk(reader, state);
        sink.recognised(index, verdict);
        if (verdict.disk != nullptr) {
            walkPlan(reader, state, verdict.disk->steps, sink);
        }
    }
}

}  // namespace cutter
