#include "d88/d88_image.h"

#include <cstdint>
#include <limits>

namespace d88 {

namespace {

SectorKey packSectorId(int c, int h, int r, int n) {
    return (static_cast<SectorKey>(c) << 24) | (static_cast<SectorKey>(h) << 16) |
           (static_cast<SectorKey>(r) << 8) | static_cast<SectorKey>(n);
}

bool isByte(int value) {
    return value >= 0 && value <= 0xFF;
}

}  // namespace

bool D88Image::open(const char* path) {
    closeFile();
    if (path == nullptr) {
        return true;
    }
    if (!file_.open(path)) {
        return false;
    }
    scan();
    return true;
}

void D88Image::closeFile() {
    file_.close();
    trackIndexes_.clear();
    diskCount_ = 0;
    mediaType_ = -1;
    writeProtect_ = -1;
}

void D88Image::scan() {
    std::int64_t running = 0;
    while (diskCount_ < kMaxDisks) {
        diskOffsets_[static_cast<std::size_t>(diskCount_)] = static_cast<int>(running);
        std::uint8_t header[kDiskHeaderSize];
        if (file_.readAt(running, header, sizeof header) != sizeof header) {
            break;
        }
        const std::int32_t size = readLe32(header + kDiskSizeOffset);
        ++diskCount_;
        // A negative size would walk backwards through the file and one that
        // passes 2 GiB cannot be a disk offset; either way no further disk
        // can be found reliably.
        const std::int64_t next = running + size;
        if (size < 0 || next > std::numeric_limits<std::int32_t>::max()) {
            break;
        }
        running = next;
    }
}

bool D88Image::selectDisk(int index) {
    if (!file_.isOpen()) {
        return false;
    }
    // Track offsets are absolute, but the driver never comes back to a disk:
    // keeping one disk's tracks bounds the memory of the indexes.
    trackIndexes_.clear();
    diskBase_ = -1;
    mediaType_ = -1;
    writeProtect_ = -1;
    diskSize_ = 0;
    diskName_.fill('\0');
    if (index < 0 || index >= diskCount_) {
        return false;
    }
    const int base = diskOffsets_[static_cast<std::size_t>(index)];
    std::uint8_t header[kDiskHeaderSize];
    if (file_.readAt(base, header, sizeof header) != sizeof header) {
        return false;
    }
    diskBase_ = base;
    for (int i = 0; i < kTrackCount; ++i) {
        trackTable_[static_cast<std::size_t>(i)] =
            readLe32(header + kTrackTableOffset + kTrackEntrySize * static_cast<std::size_t>(i));
    }
    mediaType_ = header[kMediaTypeOffset];
    writeProtect_ = header[kWriteProtectOffset];
    diskSize_ = readLe32(header + kDiskSizeOffset);
    for (std::size_t i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i) {
        diskName_[i] = static_cast<char>(header[kDiskNameOffset + i]);
    }
    return true;
}

int D88Image::diskOffset(int index) const {
    return index >= 0 && index < diskCount_ ? diskOffsets_[static_cast<std::size_t>(index)] : -1;
}

int D88Image::trackOffset(int track) const {
    return track >= 0 && track < kTrackCount ? trackTable_[static_cast<std::size_t>(track)] : 0;
}

std::int64_t D88Image::trackPosition(int track) const {
    if (!file_.isOpen() || track < 0 || track >= kTrackCount) {
        return -1;
    }
    const int offset = trackTable_[static_cast<std::size_t>(track)];
    // Converters that leave garbage in unused entries are read as if the
    // entry were 0 when its top bit is set, rather than seeking before the disk.
    if (offset <= 0 || offset > diskSize_) {
        return -1;
    }
    return static_cast<std::int64_t>(diskBase_) + offset;
}

int D88Image::readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                         int maxBytes) {
    if (maxBytes <= 0) {
        return 0;
    }
    const std::int64_t position = trackPosition(track);
    if (position < 0) {
        return 0;
    }
    if (!isByte(c) || !isByte(h) || !isByte(r) || !isByte(n)) {
        return 0;
    }
    const SectorLocation* sector =
        trackIndexes_.get(file_, position).find(packSectorId(c, h, r, n));
    if (sector == nullptr) {
        return 0;
    }
    const std::size_t length =
        sector->dataSize < maxBytes ? sector->dataSize : static_cast<std::size_t>(maxBytes);
    // The image may end inside the sector: only what the file delivered counts.
    return static_cast<int>(file_.readAt(sector->dataOffset, buffer, length));
}

int D88Image::readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                          int totalBytes) {
    return readSectors(track, c, h, r, n, buffer, totalBytes, nullptr);
}

int D88Image::readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                          int totalBytes, RunStop* stop) {
    if (n < 0 || n > kMaxSizeCode || totalBytes <= 0) {
        return 0;
    }
    int step = 128 << n;
    int done = 0;
    while (done < totalBytes) {
        if (step > totalBytes - done) {
            step = totalBytes - done;
        }
        const int got = readSector(track, c, h, r, n, buffer + done, step);
        if (got < step) {
            if (stop != nullptr) {
                *stop = RunStop{track, c, h, r, n, got};
            }
            return done;
        }
        done += step;
        // A read succeeded, so track, c, h and r are all within their byte
        // range here and cannot overflow.
        if (r == lastSector_) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSector_;
        } else {
            ++r;
        }
    }
    return done;
}

void D88Image::setSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

int D88Image::listSectorIds(int track, std::uint8_t* buffer, int bufferBytes) {
    std::int64_t position = trackPosition(track);
    if (position < 0) {
        return 0;
    }
    int written = 0;
    for (int i = 0; static_cast<std::int64_t>(written) + 4 <= bufferBytes; ++i) {
        std::uint8_t header[kSectorHeaderSize];
        if (file_.readAt(position, header, sizeof header) != sizeof header) {
            break;
        }
        buffer[written + 0] = header[kSectorCOffset];
        buffer[written + 1] = header[kSectorHOffset];
        buffer[written + 2] = header[kSectorROffset];
        buffer[written + 3] = header[kSectorNOffset];
        written += 4;
        position +=
            static_cast<std::int64_t>(kSectorHeaderSize) + readLe16(header + kSectorDataSizeOffset);
        if (i + 1 == readLe16(header + kSectorCountOffset)) {
            break;
        }
    }
    return written;
}

}  // namespace d88
