// Whether a disk's header is like any D88 disk's: what tells a D88 image
// from a text file, a picture or a disk image of another format, and the
// damage a real dump's header may show.
#pragma once

#include <cstdint>

#include "d88/d88_image.h"

namespace d88 {

// Some converters write a table of 160 tracks and start the first track
// right after it; an offset below this points into the header itself.
constexpr int kShortestHeader = 0x2A0;

struct HeaderCheck {
    std::int64_t sizeField = 0;  // the disk's size field
    std::int64_t bytesLeft = 0;  // in the file from the disk's start
    int trackEntries = 0;        // entries that are not 0
    int entriesOutside = 0;      // negative, or at or past the file's end
    int entriesPastSize = 0;     // negative, or at or past the disk's size field
    std::int64_t firstTrack = 0;  // the smallest entry past the header's start, if any
    int entriesInHeader = 0;     // below kShortestHeader
    int media = 0;
    int writeProtect = 0;

    // No disk can have these.
    bool sizeBelowHeader() const { return sizeField < static_cast<std::int64_t>(kDiskHeaderSize); }
    // A dump cut short, at any length: the file ends before the size field
    // says, and the header is a disk's by that size, its first track where
    // the header ends.
    bool cutShortShape() const {
        return !sizeBelowHeader() && sizeField > bytesLeft && firstTrack >= kShortestHeader &&
               firstTrack <= static_cast<std::int64_t>(kDiskHeaderSize) &&
               2 * (entriesPastSize + entriesInHeader) <= trackEntries;
    }
    bool sizeFarPastFile() const {
        return !sizeBelowHeader() && sizeField > 2 * bytesLeft && !cutShortShape();
    }
    // More than half the track entries point where no track can be: past
    // the file's end, or, in a dump cut short, past the disk's.
    bool offsetsImpossible() const {
        const int outside = cutShortShape() ? entriesPastSize : entriesOutside;
        return 2 * (outside + entriesInHeader) > trackEntries;
    }
    // How far the disk ran on before the file was cut.
    std::int64_t cutShortBy() const {
        return !sizeBelowHeader() && !sizeFarPastFile() && sizeField > bytesLeft
                   ? sizeField - bytesLeft
                   : 0;
    }
    bool unknownMedia() const {
        return media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40;
    }
    bool oddWriteProtect() const { return writeProtect != 0x00 && writeProtect != 0x10; }

    // The header can be a D88 disk's.
    bool likeADisk() const {
        return !sizeBelowHeader() && !sizeFarPastFile() && !offsetsImpossible();
    }
};

// The name D88 gives a media byte ("2D", "2DD", "2HD"), or nullptr for one
// it gives no name.
const char* mediaName(int media);

// The check of the selected disk's header, from what selecting it loaded.
HeaderCheck checkHeader(const D88Image& image);

}  // namespace d88
