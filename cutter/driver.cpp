#include "cutter/driver.h"

namespace cutter {

// "を認識しました." and "ファイルをオープンできません." in code page 932.
#define D88CUT_RECOGNISED "\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x2E\n"
#define D88CUT_CANNOT_OPEN                                                                     \
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB" \
    "\x82\xDC\x82\xB9\x82\xF1\x2E\n"

const KnownDisk kKnownDisks[4] = {
    {0x88, "Disk A", "Disk A " D88CUT_RECOGNISED, cutDiskA, kDiskAPlan},
    {0x02, "Disk B", "Disk B " D88CUT_RECOGNISED, cutDiskB, kDiskBPlan},
    {0x03, "Disk C", "Disk C " D88CUT_RECOGNISED, cutDiskC, kDiskCPlan},
    {0x9E, "Disk D", "Disk D " D88CUT_RECOGNISED, cutDiskD, kDiskDPlan},
};

const KnownDisk* recogniseDisk(std::uint8_t idByte) {
    for (const KnownDisk& disk : kKnownDisks) {
        if (disk.idByte == idByte) {
            return &disk;
        }
    }
    return nullptr;
}

int runCutter(CutRun& run, int argc, const char* const* argv) {
    if (argc != 2) {
        const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "d88cut";
        run.err << "Usage: " << self << " [d88file]\n";
        return 1;
    }
    if (!run.image.open(argv[1])) {
        run.err << D88CUT_CANNOT_OPEN;
        return 1;
    }
    const int count = run.image.diskCount();
    for (int index = 0; index < count; ++index) {
        run.image.selectDisk(index);
        run.image.setSectorRange(kFirstSector, kLastSector);
        const int got = run.image.readSector(kIdTrack, kIdC, kIdH, kIdR, kIdN,
                                             run.readBuffer.data(), kIdReadBytes);
        if (got <= kIdByteOffset) {
            continue;
        }
        const KnownDisk* disk = recogniseDisk(run.readBuffer[kIdByteOffset]);
        if (disk != nullptr) {
            run.out << disk->message;
            disk->plan(run);
        }
    }
    run.image.open(nullptr);
    // Losing a file is not a full run, even though every disk was walked.
    return run.outputFailed ? 1 : 0;
}

}  // namespace cutter
