// Builds D88 images in memory, for tests, seeds, benchmarks and the sample.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace d88build {

using Bytes = std::vector<std::uint8_t>;

struct Sector {
    std::uint8_t c = 0, h = 0, r = 1, n = 3;
    Bytes data;
    // Header fields as written; by default the track's sector count and the
    // length of `data`.
    std::optional<std::uint16_t> sectorCount;
    std::optional<std::uint16_t> dataSize;
};

struct Track {
    std::vector<Sector> sectors;  // in the order they are laid out
};

struct Disk {
    std::string name;  // at most 16 bytes are written
    std::uint8_t writeProtect = 0;
    std::uint8_t media = 0x00;
    std::map<int, Track> tracks;  // by track index 0–163
    // The order in which the tracks are laid out; tracks not named follow in
    // index order.
    std::vector<int> layoutOrder;
    // Header fields as written; by default the true size and offsets.
    std::optional<std::int32_t> sizeField;
    std::map<int, std::int32_t> trackOffsets;
};

// The bytes of one disk, header first.
Bytes serialize(const Disk& disk);
// Several disks laid end to end.
Bytes serialize(const std::vector<Disk>& disks);

// The disks of the set have 40 cylinders, 2 heads and sectors 1–5 of 1024
// bytes on every track (track index = 2 × C + H).
constexpr int kSetTracks = 80;
constexpr int kSetSectors = 5;
constexpr int kSetSectorSize = 1024;
constexpr int kSetTrackSize = kSetSectors * kSetSectorSize;

// A disk of the set whose sector contents come from `fill`, which is given
// the byte's position in the disk's logical order (track × 5120 +
// (R − 1) × 1024 + offset). The identification sector's byte 2 is `idByte`.
Disk makeSetDisk(std::uint8_t idByte, const std::function<std::uint8_t(std::size_t)>& fill);

// A disk whose 164 track entries all point at one track of 65535 sector
// headers of no data, each announcing 65535 sectors, the last of them the
// identification sector of `idByte` (1024 bytes): a search for a sector not
// on it walks all of it, so that two such searches spend a disk's budget.
Disk runOnDisk(std::uint8_t idByte);

// Makes `track` of `disk` 65535 sector headers of no data, each announcing
// 65535 sectors, none of an ID a read asks for: two searches of it spend a
// disk's budget.
void makeTrackRunOn(Disk& disk, int track);

// The bytes `fill` gives a set disk from track `track`, sector `r` and `skip`
// bytes on, for `length` bytes: what a cut of that range must yield.
Bytes setDiskSlice(const std::function<std::uint8_t(std::size_t)>& fill, std::uint8_t idByte,
                   int track, int r, int skip, int length);

// Sector `r` of track `track` of a disk, or nullptr.
Sector* findSector(Disk& disk, int track, int r);

// Disks whose track entries point at different headers of long chains of
// sector headers, each announcing 65535 sectors, the last of each chain
// Disk A's identification sector; every other header has C 0xFF, which no
// read asks for. With `shared`, one chain runs through all the disks and each
// disk's header sits in the data of a sector of it; otherwise every disk
// holds a chain of its own behind its header. With `setDeep`, each chain ends
// in the sectors of a whole Disk A (R 1-5 of its 80 tracks, 1024 bytes each,
// the identification sector among them) in place of that sector alone, so
// that every read the set's plans make finds its sector deep in the chain;
// when shared, every disk must start before them.
struct ChainShape {
    int disks = 64;
    int headers = 65535;  // in each chain
    std::uint16_t dataSize = 14;
    bool shared = false;
    int trackStride = 6;  // headers from one track's first header to the next's
    bool setDeep = false;
    // Not shared: a second copy of each disk's chain this many bytes after
    // the first (at least the chain's length), in which every other track
    // starts; 0 for none.
    std::int64_t twinApart = 0;
};

// The bytes of such an image that are not zero, as pieces at their offsets,
// so that a large one can be written with holes.
struct Piece {
    std::int64_t offset = 0;
    Bytes bytes;
};
std::vector<Piece> chainImage(const ChainShape& shape, std::int64_t* imageSize);
// The pieces laid into one image of `size` bytes.
Bytes assemble(const std::vector<Piece>& pieces, std::int64_t size);

bool writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path, bool* ok = nullptr);

// Where sector `r` of `track` of the disk at `base` of a whole image has
// its header: the first on the track with that R.
std::size_t headerAt(const Bytes& image, std::size_t base, int track, int r);
// Gives sector `r` of `track` of the first disk a CRC error, and spoils a
// byte of it as such a read does.
void spoilSector(Bytes& image, int track, int r);

}  // namespace d88build
