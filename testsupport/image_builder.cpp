/*
 * Turns descriptions of D88 disks into image bytes by two routes. Disk records, filled by hand or
 * by makeSetDisk and runOnDisk, go through serialize, which lays out header, tracks and sectors
 * and then writes the track offsets and disk size into the header. Long chains of sector headers
 * skip those records: chainImage computes positions arithmetically and returns sparse pieces,
 * which assemble can lay into one buffer. The remaining helpers compute the bytes a cut should
 * yield, move images to and from files, and find or damage a sector in finished bytes.
 */
#include "testsupport/image_builder.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "d88/d88_format.h"
#include "platform/utf8_path.h"

namespace d88build {

namespace {

// Overwrites bytes that already exist and never grows the buffer, so at + 1 must lie inside it.
void putLe16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Identification sector: track 48, C 24, H 0, R 1; its byte 2 names the disk.
constexpr int kIdTrack = 48;
// 48 × 5120 + 2 = 245762 in the disk's logical order.
constexpr std::size_t kIdOffset = static_cast<std::size_t>(kIdTrack) * kSetTrackSize + 2;

// makeSetDisk and setDiskSlice both take their bytes from here, so an expected slice agrees with
// the disk even where it covers the identification byte. At that position `fill` is not called.
std::uint8_t setDiskByte(const std::function<std::uint8_t(std::size_t)>& fill, std::uint8_t idByte,
                         std::size_t position) {
    return position == kIdOffset ? idByte : fill(position);
}

}  // namespace

Bytes serialize(const Disk& disk) {
    using namespace d88;
    Bytes out(kDiskHeaderSize, 0);
    for (std::size_t i = 0; i < disk.name.size() && i < kDiskNameLength; ++i) {
        out[kDiskNameOffset + i] = static_cast<std::uint8_t>(disk.name[i]);
    }
    out[0x1A] = disk.writeProtect;
    out[kMediaTypeOffset] = disk.media;

    // Tracks named in layoutOrder come first, then the rest by index. A name without a track is
    // skipped, and a repeated one counts once, since `placed` accepts each index a single time.
    std::vector<int> order;
    std::set<int> placed;
    for (int t : disk.layoutOrder) {
        if (disk.tracks.count(t) != 0 && placed.insert(t).second) {
            order.push_back(t);
        }
    }
    for (const auto& [t, track] : disk.tracks) {
        if (placed.insert(t).second) {
            order.push_back(t);
        }
    }
    for (int t : order) {
        const Track& track = disk.tracks.at(t);
        // The offset is the buffer's length before the track's sectors are appended, so it counts
        // from the start of this disk. A track outside the table is still laid out but gets no
        // entry.
        if (t >= 0 && t < kTrackCount) {
            putLe32(out, kTrackTableOffset + kTrackEntrySize * static_cast<std::size_t>(t),
                    static_cast<std::uint32_t>(out.size()));
        }
        for (const Sector& s : track.sectors) {
            Bytes header(kSectorHeaderSize, 0);
            header[kSectorCOffset] = s.c;
            header[kSectorHOffset] = s.h;
            header[kSectorROffset] = s.r;
            header[kSectorNOffset] = s.n;
            putLe16(header, kSectorCountOffset,
                    s.sectorCount.value_or(static_cast<std::uint16_t>(track.sectors.size())));
            putLe16(header, kSectorDataSizeOffset,
                    s.dataSize.value_or(static_cast<std::uint16_t>(s.data.size())));
            out.insert(out.end(), header.begin(), header.end());
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    // Done after the layout so that these values replace the true offsets. They can also give an
    // entry to a track that has no sectors of its own.
    for (const auto& [t, offset] : disk.trackOffsets) {
        if (t >= 0 && t < kTrackCount) {
            putLe32(out, kTrackTableOffset + kTrackEntrySize * static_cast<std::size_t>(t),
                    static_cast<std::uint32_t>(offset));
        }
    }
    // Comes last because the true size is known only once every sector is in place.
    putLe32(
        out, kDiskSizeOffset,
        static_cast<std::uint32_t>(disk.sizeField.value_or(static_cast<std::int32_t>(out.size()))));
    return out;
}

Bytes serialize(const std::vector<Disk>& disks) {
    Bytes out;
    for (const Disk& disk : disks) {
        const Bytes one = serialize(disk);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// Replaces whatever sectors the track had, and creates the track if it is missing. With no data,
// each sector takes up just its header when serialized.
void makeTrackRunOn(Disk& disk, int track) {
    Sector runOn;
    runOn.c = 0xFF;  // a cylinder no read asks for
    runOn.sectorCount = 0xFFFF;
    disk.tracks[track].sectors.assign(65535, runOn);
}

Disk runOnDisk(std::uint8_t idByte) {
    Disk disk;
    auto& sectors = disk.tracks[0].sectors;
    for (int i = 0; i < 65534; ++i) {
        Sector s;
        s.c = 0xFF;  // a cylinder no read asks for
        s.sectorCount = 0xFFFF;
        sectors.push_back(s);
    }
    Sector id;
    id.c = 24;
    id.h = 0;
    id.r = 1;
    id.n = 3;
    id.data.assign(kSetSectorSize, 0);
    id.data[2] = idByte;
    id.sectorCount = 0xFFFF;
    sectors.push_back(id);
    // Track 0 is the only one laid out, so its first header directly follows the disk header at
    // 0x2B0. All the entries, track 0's own included, are set to that offset.
    for (int t = 0; t < 164; ++t) {
        disk.trackOffsets[t] = 0x2B0;
    }
    return disk;
}

Disk makeSetDisk(std::uint8_t idByte, const std::function<std::uint8_t(std::size_t)>& fill) {
    Disk disk;
    disk.media = 0x10;
    for (int t = 0; t < kSetTracks; ++t) {
        Track track;
        for (int r = 1; r <= kSetSectors; ++r) {
            Sector s;
            s.c = static_cast<std::uint8_t>(t >> 1);
            s.h = static_cast<std::uint8_t>(t & 1);
            s.r = static_cast<std::uint8_t>(r);
            s.n = 3;
            // For track 48, R 1 this is 48 × 5120 + 0 = 245760, so the sector's byte 2 falls on
            // the identification offset.
            const std::size_t base = static_cast<std::size_t>(t) * kSetTrackSize +
                                     static_cast<std::size_t>(r - 1) * kSetSectorSize;
            s.data.resize(kSetSectorSize);
            for (std::size_t i = 0; i < s.data.size(); ++i) {
                s.data[i] = setDiskByte(fill, idByte, base + i);
            }
            track.sectors.push_back(std::move(s));
        }
        disk.tracks[t] = std::move(track);
    }
    return disk;
}

// Positions run on through sector and track boundaries in logical order. Track 1, R 2, skip 10
// starts at 5120 + 1024 + 10 = 6154.
Bytes setDiskSlice(const std::function<std::uint8_t(std::size_t)>& fill, std::uint8_t idByte,
                   int track, int r, int skip, int length) {
    const std::size_t start = static_cast<std::size_t>(track) * kSetTrackSize +
                              static_cast<std::size_t>(r - 1) * kSetSectorSize +
                              static_cast<std::size_t>(skip);
    Bytes out(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = setDiskByte(fill, idByte, start + i);
    }
    return out;
}

// Compares R alone and takes the first match, whatever its C and H. The pointer refers into the
// disk's own vector, so adding or removing sectors on that track can invalidate it.
Sector* findSector(Disk& disk, int track, int r) {
    const auto it = disk.tracks.find(track);
    if (it == disk.tracks.end()) {
        return nullptr;
    }
    for (Sector& s : it->second.sectors) {
        if (s.r == r) {
            return &s;
        }
    }
    return nullptr;
}

namespace {

// Where the headers of a chain of `shape` lie, from its first at `first`.
struct ChainLayout {
    std::int64_t stride = 0;  // from one filler header to the next
    int fillers = 0;          // headers before the set's sectors
    std::int64_t bytes = 0;   // of the whole chain

    // Members are initialised in declaration order, and `bytes` needs `stride` and `fillers`
    // before it. By default the stride is 16 + 14 = 30, with 65534 fillers and one set sector,
    // 65535 × 30 = 1966050 bytes in all. With setDeep the last 400 headers are the set's, leaving
    // 65135 fillers.
    explicit ChainLayout(const ChainShape& shape)
        : stride(static_cast<std::int64_t>(d88::kSectorHeaderSize) + shape.dataSize),
          fillers(shape.setDeep ? shape.headers - kSetTracks * kSetSectors : shape.headers - 1),
          bytes(fillers * stride + (shape.headers - fillers) * setStride(shape)) {}

    static std::int64_t setStride(const ChainShape& shape) {
        return static_cast<std::int64_t>(d88::kSectorHeaderSize) +
               (shape.setDeep ? kSetSectorSize : shape.dataSize);
    }
    // Relative to the chain's first header. `k` equal to the number of headers is valid and gives
    // the chain's end, which chainHeader relies on to size the last sector.
    std::int64_t offsetOf(const ChainShape& shape, int k) const {
        return k <= fillers ? k * stride : fillers * stride + (k - fillers) * setStride(shape);
    }
};

// Header `k` of a chain, at `at`: a filler, or one of the set's sectors.
Piece chainHeader(const ChainShape& shape, const ChainLayout& layout, std::int64_t at, int k) {
    using namespace d88;
    Piece p{at, Bytes(kSectorHeaderSize, 0)};
    const bool set = k >= layout.fillers;
    // Index of the sector within the set, meaningful only when `set` is true; for a filler in a
    // deep chain it is negative and goes unused. Without setDeep it is 48 × 5 = 240, which gives
    // track 48, so C 24, H 0 and R 1.
    const int sector = shape.setDeep ? k - layout.fillers : kIdTrack * kSetSectors;
    const int track = sector / kSetSectors;
    p.bytes[kSectorCOffset] = static_cast<std::uint8_t>(set ? track >> 1 : 0xFF);
    p.bytes[kSectorHOffset] = static_cast<std::uint8_t>(set ? track & 1 : 0);
    p.bytes[kSectorROffset] =
        static_cast<std::uint8_t>(set ? 1 + sector % kSetSectors : 1 + k % 16);
    p.bytes[kSectorNOffset] = 3;
    putLe16(p.bytes, kSectorCountOffset, 0xFFFF);
    // Taken from the distance to the next header, so a walk by data size lands exactly on it: 1024
    // for the set's sectors in a deep chain, shape.dataSize otherwise.
    const std::int64_t dataSize = layout.offsetOf(shape, k + 1) - layout.offsetOf(shape, k) -
                                  static_cast<std::int64_t>(kSectorHeaderSize);
    putLe16(p.bytes, kSectorDataSizeOffset, static_cast<std::uint16_t>(dataSize));
    if (set && track == kIdTrack && sector % kSetSectors == 0) {
        // Disk A's identification byte, the third of the sector's data.
        p.bytes.resize(kSectorHeaderSize + 3, 0);
        p.bytes[kSectorHeaderSize + 2] = 0x88;
    }
    return p;
}

}  // namespace

std::vector<Piece> chainImage(const ChainShape& shape, std::int64_t* imageSize) {
    using namespace d88;
    const ChainLayout layout(shape);
    const std::int64_t diskHeader = static_cast<std::int64_t>(kDiskHeaderSize);
    const std::int64_t twin = shape.shared ? 0 : std::max<std::int64_t>(shape.twinApart, 0);
    const std::int64_t span = diskHeader + twin + layout.bytes;  // of a disk not shared
    // Shared: disk d starts where the data of chain header d × perDisk − 1
    // leaves just room for a disk header before the next header.
    const std::int64_t perDisk = (shape.headers + shape.disks - 1) / shape.disks;
    const std::int64_t end = shape.shared ? diskHeader + layout.bytes : shape.disks * span;
    std::vector<Piece> pieces;
    for (int d = 0; d < shape.disks; ++d) {
        const int first = shape.shared ? static_cast<int>(d * perDisk) : 0;  // its first header
        const std::int64_t base = shape.shared ? layout.offsetOf(shape, first) : d * span;
        // A shared disk's size reaches to the next disk's header, and the last one's to the end of
        // the image, since its share of the chain can be shorter.
        const std::int64_t size =
            shape.shared && d == shape.disks - 1 ? end - base
            : shape.shared ? layout.offsetOf(shape, first + static_cast<int>(perDisk)) - base
                           : span;
        Piece disk{base, Bytes(kDiskHeaderSize, 0)};
        putLe32(disk.bytes, kDiskSizeOffset, static_cast<std::uint32_t>(size));
        for (int t = 0; t < kTrackCount; ++t) {
            // The last track's k, first + 163 × trackStride, must stay below shape.headers for its
            // entry to point at a header of the chain.
            const int k = first + t * shape.trackStride;
            // `at` is a position in the whole image, while the table stores it relative to the
            // disk's own header. With a twin, odd tracks start in the second copy.
            const std::int64_t at = (shape.shared ? 0 : base) + diskHeader +
                                    (twin > 0 && t % 2 == 1 ? twin : 0) + layout.offsetOf(shape, k);
            putLe32(disk.bytes, kTrackTableOffset + kTrackEntrySize * static_cast<std::size_t>(t),
                    static_cast<std::uint32_t>(at - base));
        }
        pieces.push_back(std::move(disk));
        for (int k = 0; !shape.shared && k < shape.headers; ++k) {
            const std::int64_t at = base + diskHeader + layout.offsetOf(shape, k);
            pieces.push_back(chainHeader(shape, layout, at, k));
            if (twin > 0) {
                pieces.push_back(chainHeader(shape, layout, at + twin, k));
            }
        }
    }
    // The shared chain is emitted once, after all the disk headers that lie within it.
    for (int k = 0; shape.shared && k < shape.headers; ++k) {
        pieces.push_back(chainHeader(shape, layout, diskHeader + layout.offsetOf(shape, k), k));
    }
    *imageSize = end;
    return pieces;
}

// Each piece must fit within `size`, as chainImage's pieces do with the size it reports. Gaps stay
// zero, and where pieces overlap the later one wins.
Bytes assemble(const std::vector<Piece>& pieces, std::int64_t size) {
    Bytes out(static_cast<std::size_t>(size), 0);
    for (const Piece& p : pieces) {
        std::copy(p.bytes.begin(), p.bytes.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(p.offset));
    }
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = platform::openForWriting(path.c_str());
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail to reach the file only then.
    return std::fclose(f) == 0 && ok;
}

// `ok` tells whether the file could be opened, which separates a missing file from an empty one;
// both return no bytes.
Bytes readFile(const std::string& path, bool* ok) {
    Bytes out;
    std::FILE* f = platform::openForReading(path.c_str());
    if (ok != nullptr) {
        *ok = f != nullptr;
    }
    if (f == nullptr) {
        return out;
    }
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    std::fclose(f);
    return out;
}

namespace {

// Starts from the highest byte, so 0x34 0x12 gives 0x1234.
std::size_t little(const Bytes& b, std::size_t at, int bytes) {
    std::size_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

}  // namespace

// Returns a position in the whole image, not one relative to `base`. The walk steps over each
// header and its data and has no end test, so the track must hold a sector with that R.
std::size_t headerAt(const Bytes& image, std::size_t base, int track, int r) {
    std::size_t p = base + little(image, base + 0x20 + 4 * static_cast<std::size_t>(track), 4);
    while (image[p + 2] != r) {
        p += 16 + little(image, p + 14, 2);
    }
    return p;
}

void spoilSector(Bytes& image, int track, int r) {
    const std::size_t p = headerAt(image, 0, track, r);
    image[p + 8] = 0xB0;
    // Flipping every bit guarantees that the first data byte changes, whatever it was. The sector
    // must have data, and a second call on it would restore the byte while leaving the status set.
    image[p + 16] ^= 0xFF;
}

}  // namespace d88build
