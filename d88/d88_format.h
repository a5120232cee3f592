// Layout of a D88 image file: field offsets and little-endian decoders.
//
// Every field is decoded from unsigned bytes, one at a time, so the result
// does not depend on the host's byte order or on the alignment of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d88 {

// Disk header, at the start of every disk in the file.
constexpr std::size_t kDiskHeaderSize = 0x2B0;
constexpr std::size_t kDiskNameOffset = 0x00;
constexpr std::size_t kDiskNameLength = 16;
constexpr std::size_t kWriteProtectOffset = 0x1A;
constexpr std::size_t kMediaTypeOffset = 0x1B;
constexpr std::size_t kDiskSizeOffset = 0x1C;
constexpr std::size_t kTrackTableOffset = 0x20;
constexpr int kTrackCount = 164;
constexpr std::size_t kTrackEntrySize = 4;

// Sector header, in front of every sector's data within a track.
constexpr std::size_t kSectorHeaderSize = 16;
constexpr std::size_t kSectorCOffset = 0x00;
constexpr std::size_t kSectorHOffset = 0x01;
constexpr std::size_t kSectorROffset = 0x02;
constexpr std::size_t kSectorNOffset = 0x03;
constexpr std::size_t kSectorCountOffset = 0x04;
constexpr std::size_t kSectorDensityOffset = 0x06;
constexpr std::size_t kSectorDeletedOffset = 0x07;
constexpr std::size_t kSectorStatusOffset = 0x08;
constexpr std::size_t kSectorDataSizeOffset = 0x0E;

// The reader keeps the offsets of at most this many disks per file.
constexpr int kMaxDisks = 64;

// Size codes above this make 128 << n leave the positive 32-bit range.
constexpr int kMaxSizeCode = 23;

inline std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The format's 32-bit fields are signed; the two's-complement conversion is
// spelled out because a plain cast of a large unsigned value is
// implementation-defined before C++20.
inline std::int32_t readLe32(const std::uint8_t* p) {
    const std::uint32_t u =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    if (u <= 0x7FFFFFFFu) {
        return static_cast<std::int32_t>(u);
    }
    return -static_cast<std::int32_t>(~u) - 1;
}

}  // namespace d88
