/*
 * Tallies a disk's track table into a HeaderCheck, whose own methods then judge the counts;
 * nothing is rejected here.
 */
#include "d88/disk_header_check.h"

namespace d88 {

const char* mediaName(int media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        // Also reached by 0x30 and 0x40, which unknownMedia() still accepts.
        default:
            return nullptr;
    }
}

HeaderCheck checkHeader(const D88Image& image) {
    HeaderCheck check;
    const std::int64_t base = image.diskBase();
    check.bytesLeft = image.imageSize() - base;
    check.sizeField = image.diskSize();
    for (int t = 0; t < kTrackCount; ++t) {
        const std::int64_t offset = image.trackOffset(t);
        if (offset == 0) {
            continue;
        }
        ++check.trackEntries;
        // Counted here alone, so that offsetsImpossible(), which adds this count to another, takes
        // no entry twice.
        if (offset >= 0 && offset < kShortestHeader) {
            ++check.entriesInHeader;
            continue;
        }
        // No continue here: a negative entry counts both as outside and as past the size.
        if (offset < 0 || base + offset >= image.imageSize()) {
            ++check.entriesOutside;
        }
        if (offset > 0 && (check.firstTrack == 0 || offset < check.firstTrack)) {
            check.firstTrack = offset;
        }
        if (offset < 0 || offset >= check.sizeField) {
            ++check.entriesPastSize;
        }
    }
    check.media = image.mediaType();
    check.writeProtect = image.writeProtect();
    return check;
}

}  // namespace d88
