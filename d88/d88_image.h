// Reading disks and sectors out of a D88 image file.
#pragma once

#include <array>
#include <cstdint>

#include "d88/d88_format.h"
#include "d88/image_file.h"
#include "d88/track_index.h"

namespace d88 {

// Where a run of sectors stopped: the ID it was looking for on `track`, and
// how many bytes of it came (0 when the sector is missing).
struct RunStop {
    int track = 0, c = 0, h = 0, r = 0, n = 0;
    int got = 0;
};

static_assert(sizeof(int) == 4, "the image format's integers are 32-bit");

// One open image file holding up to 64 disks laid end to end, with one disk
// selected at a time. Failures come back as false or as a byte count of 0;
// nothing here throws or prints.
class D88Image {
  public:
    D88Image() = default;
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens `path` (UTF-8) and finds the disks in it; false only if the file
    // cannot be opened. A null path closes the image instead and returns true.
    bool open(const char* path);
    int diskCount() const { return diskCount_; }

    // Loads the header of disk `index` (0-based, in file order).
    bool selectDisk(int index);
    const char* diskName() const { return diskName_.data(); }
    int mediaType() const { return mediaType_; }
    int writeProtect() const { return writeProtect_; }

    // Copies at most `maxBytes` bytes of sector c/h/r/n on track index `track`
    // and returns how many the file delivered; 0 leaves `buffer` untouched.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int maxBytes);

    // Reads `totalBytes` bytes as a run of whole sectors from c/h/r/n on, through
    // the following sector numbers and tracks; returns the bytes of the steps
    // that came in full. `buffer` must hold `totalBytes` bytes.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes);
    // The same, also telling where a run that came up short stopped; `stop`
    // is left alone when the run is complete.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes,
                    RunStop* stop);

    // The sector numbers a track runs through, for readSectors.
    void setSectorRange(int first, int last);

    // Writes C, H, R, N of each sector of a track, four bytes a sector, and
    // returns the bytes written.
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes);

    // Where the disks and the selected disk's tracks are, for inspection.
    int diskOffset(int index) const;
    int diskBase() const { return diskBase_; }
    int diskSize() const { return diskSize_; }
    int trackOffset(int track) const;

  private:
    void closeFile();
    void scan();
    // The file offset of a track's first header, or -1 if the track cannot be
    // used.
    std::int64_t trackPosition(int track) const;

    ImageFile file_;
    TrackIndexCache trackIndexes_;
    int diskCount_ = 0;
    int firstSector_ = 1;
    int lastSector_ = 16;
    std::array<int, kMaxDisks> diskOffsets_{};
    int diskSize_ = 0;
    int diskBase_ = 0;
    std::array<int, kTrackCount> trackTable_{};
    int mediaType_ = -1;
    int writeProtect_ = -1;
    std::array<char, kDiskNameLength + 1> diskName_{};
};

}  // namespace d88
