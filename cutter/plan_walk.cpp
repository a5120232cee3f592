/*
 * Carries out disk plans on a D88 image and reports each step to a sink. A disk has to be reached
 * first, which selects it, sets its sector range and recognises it by one byte; the plan then runs
 * on that selection. Reads all land at the front of one shared buffer, so the data in a file event
 * holds only until the next read and must be used within the sink's call. Pieces of the joined
 * file are copied to a second buffer that lasts from disk to disk.
 */
#include "cutter/plan_walk.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace cutter {

static_assert(kJoinedSize <= static_cast<int>(kJoinBufferSize), "the joined file fits");

namespace {

d88::SectorAddress rowStart(const CutEntry& row) {
    // For example, track 37 gives C 18 and H 1.
    return {row.track, {row.track >> 1, row.track & 1, row.sector, kCutSizeCode}};
}

// The system's words go with the event that met them, so that no sink has
// to ask the reader after the fact.
std::string failureOf(const d88::D88Image& image, d88::ReadStatus status) {
    return status == d88::ReadStatus::kReadError ? image.readFailure() : std::string();
}

// A piece is taken only from a run that came in full: the joined file is
// written from two complete pieces or not at all, and a later copy of the
// disk may still supply it.
void capture(d88::D88Image& image, WalkState& state, const JoinPiece& piece, PlanSink& sink) {
    PieceRead event{piece, false, false, {}, {}};
    // A reference into the state, so setting it below is what makes later copies of the disk skip
    // this piece.
    bool& have = state.have(piece.part);
    if (have) {
        event.alreadyHeld = true;
        sink.piece(event);
        return;
    }
    event.run = image.readRun(piece.start, state.readBuffer.data(), piece.runBytes);
    event.failure = failureOf(image, event.run.status);
    // Copied at once, because the next read overwrites readBuffer. A run that falls short copies
    // nothing and leaves the flag down.
    if (event.run.bytes >= piece.runBytes) {
        std::memcpy(state.joinBuffer.data() + piece.joinOffset,
                    state.readBuffer.data() + piece.takeFrom,
                    static_cast<std::size_t>(piece.takeBytes));
        have = true;
        event.captured = true;
    }
    sink.piece(event);
}

}  // namespace

void WalkState::reset() {
    // Filled in place, so the buffer keeps its size, which readFile uses as its limit.
    std::fill(readBuffer.begin(), readBuffer.end(), std::uint8_t{0});
    joinBuffer.fill(0);
    haveDiskAPart = haveDiskCPart = false;
}

FileRead readFile(d88::D88Image& image, WalkState& state, const std::string& name,
                  const d88::SectorAddress& start, int skip, int length) {
    FileRead file;
    file.name = name;
    file.start = start;
    file.skip = skip;
    file.length = length;
    // Runs are read from the start of a sector, so the skipped bytes count too: skip 512 and
    // length 1000 need 1512 bytes. The sum is made in long long so that it cannot overflow an int
    // before the check.
    const long long want = static_cast<long long>(skip) + length;
    if (skip < 0 || length < 0 || want > static_cast<long long>(state.readBuffer.size())) {
        // Refused without reading: data stays null and outcome stays kNotWritten.
        file.run.stoppedAt = start;
        return file;
    }
    file.run = image.readRun(start, state.readBuffer.data(), static_cast<int>(want));
    file.failure = failureOf(image, file.run.status);
    // Only bytes this run read belong to the file: the rest of readBuffer
    // holds earlier reads and has nothing to do with it.
    file.usable = std::min(file.run.bytes > skip ? file.run.bytes - skip : 0, length);
    file.data = state.readBuffer.data() + skip;
    // With skip 512 and length 1000, a run that stops after 1024 bytes leaves 512 usable and the
    // file is short; one that stops after 400 leaves none, and the file is not written.
    file.outcome = outcomeOf(file.usable, length, file.run.status);
    return file;
}

DiskVerdict reachDisk(d88::D88Image& image, WalkState& state, int index) {
    DiskVerdict verdict;
    verdict.index = index;
    verdict.selected = image.selectDisk(index);
    image.setSectorRange(kFirstSector, kLastSector);
    const d88::SectorAddress id{kIdTrack, {kIdC, kIdH, kIdR, kIdN}};
    verdict.idRead = image.read(id, state.readBuffer.data(), kIdReadBytes);
    // The scan read this header whole: failing now, the image failed.
    verdict.failure = !verdict.selected ? image.readFailure()
                                        : failureOf(image, verdict.idRead.status);
    if (verdict.idRead.bytes == 0) {
        verdict.why = DiskVerdict::Why::kNoIdSector;
        return verdict;
    }
    // Offset 2 needs at least 3 bytes. With fewer, readBuffer would still hold a byte of an
    // earlier read there, and the disk could be taken for another.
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

bool holdsDisk(const std::string& name, const std::string& label) {
    std::error_code error;
    // The error_code form makes a missing or unreadable path answer false instead of throwing.
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(name), error)) {
        return false;
    }
    d88::D88Image image;
    if (!image.open(name.c_str())) {
        return false;
    }
    // A state of its own, so the buffers and held pieces of a caller's walk are left alone.
    WalkState state;
    for (int index = 0; index < image.diskCount(); ++index) {
        const DiskVerdict verdict = reachDisk(image, state, index);
        if (verdict.disk != nullptr && label == verdict.disk->label) {
            return true;
        }
    }
    return false;
}

void walkPlan(d88::D88Image& image, WalkState& state, const PlanStep* plan, PlanSink& sink) {
    // Nothing but kEnd stops this loop, so every plan must finish with it.
    for (const PlanStep* step = plan; step->kind != StepKind::kEnd; ++step) {
        switch (step->kind) {
            case StepKind::kCutFile:
            case StepKind::kCutTable:
                for (const PlannedFile& f : filesOf(*step)) {
                    // Each file goes to the sink before the next is read, since both use the same
                    // buffer.
                    sink.file(readFile(image, state, f.name, rowStart(f.row), f.row.skip,
                                       f.row.length));
                }
                break;
            case StepKind::kCapture:
                capture(image, state, *step->piece, sink);
                break;
            case StepKind::kWriteJoined:
                // Stays true once both pieces are held, so a later disk whose plan has this step
                // reports the joined file again.
                if (state.joinComplete()) {
                    sink.joined(
                        JoinedFile{joinedFileName(), state.joinBuffer.data(), kJoinedSize});
                }
                break;
            case StepKind::kEnd:
                break;
        }
    }
}

}  // namespace cutter
