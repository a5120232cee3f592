/*
 * Turns disks held as sectors back into image bytes, in two passes. The first adds up the exact
 * size in 64 bits and refuses a total above the int32 limit; the second appends disk after disk to
 * one buffer. That check is what lets the second pass narrow offsets and sizes to 32 bits.
 */
#include "d88/d88_writer.h"

#include <algorithm>
#include <limits>

namespace d88 {

namespace {

void putLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

std::uint64_t diskBytes(const DiskSectors& disk) {
    std::uint64_t size = kDiskHeaderSize;
    for (const std::vector<SectorRead>& track : disk.tracks) {
        for (const SectorRead& s : track) {
            size += kSectorHeaderSize + s.data.size();
        }
    }
    return size;
}

void appendDisk(const DiskSectors& disk, std::vector<std::uint8_t>& out) {
    const std::size_t base = out.size();
    out.resize(base + kDiskHeaderSize, 0);
    std::copy(disk.head.begin(), disk.head.end(), out.begin() + static_cast<std::ptrdiff_t>(base));
    for (int t = 0; t < kTrackCount; ++t) {
        const std::vector<SectorRead>& track = disk.tracks[static_cast<std::size_t>(t)];
        // The entry stays 0 from the zero fill above.
        if (track.empty()) {
            continue;
        }
        // Taken before the track's sectors are appended, while the buffer's end is still the
        // track's start. Offsets count from this disk's own header, not from the start of the
        // image.
        putLe32(
            out.data() + base + kTrackTableOffset + kTrackEntrySize * static_cast<std::size_t>(t),
            static_cast<std::uint32_t>(out.size() - base));
        for (const SectorRead& s : track) {
            const std::size_t at = out.size();
            out.insert(out.end(), s.raw.begin(), s.raw.end());
            // If 512 bytes were announced and 300 came, the field becomes 300 (bytes 2C 01), so
            // stepping by it still lands on the next header.
            if (!s.whole()) {
                putLe16(out.data() + at + kSectorDataSizeOffset,
                        static_cast<std::uint16_t>(s.data.size()));
            }
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    putLe32(out.data() + base + kDiskSizeOffset, static_cast<std::uint32_t>(out.size() - base));
}

}  // namespace

bool writeImage(const std::vector<const DiskSectors*>& disks, std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint64_t total = 0;
    for (const DiskSectors* disk : disks) {
        total += diskBytes(*disk);
    }
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    out.reserve(static_cast<std::size_t>(total));
    for (const DiskSectors* disk : disks) {
        appendDisk(*disk, out);
    }
    return true;
}

}  // namespace d88
