#include "d88/d88_image.h"

#include <cstdint>
#include <limits>

namespace d88 {

namespace {

// Later headers of a sector's ID are counted up to this.
constexpr int kMostDuplicates = 255;

// Why a search that did not find its sector ended where it did.
ReadStatus statusOf(Step end) {
    switch (end) {
        case Step::kImageEnded:
            // A track that runs off the image may have held the sector further on.
            return ReadStatus::kImageEnded;
        case Step::kReadError:
            return ReadStatus::kReadError;
        case Step::kBudgetMet:
            return ReadStatus::kHeadersRunOn;
        case Step::kHeader:
            break;
    }
    return ReadStatus::kNotOnTrack;
}

}  // namespace

const char* describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::kComplete:
            return "complete";
        case ReadStatus::kTrackNotInImage:
            return "track not in the image";
        case ReadStatus::kNotOnTrack:
            return "sector not on the track";
        case ReadStatus::kSectorShort:
            return "sector shorter than asked";
        case ReadStatus::kImageEnded:
            return "image ends inside the sector";
        case ReadStatus::kReadError:
            return "error reading the image file";
        case ReadStatus::kHeadersRunOn:
            return "sector headers run on further than any real disk's";
    }
    return "unknown";
}

bool D88Image::open(const char* path) {
    if (path == nullptr) {
        closeFile();
        return true;
    }
    return static_cast<bool>(openFile(path));
}

OpenOutcome D88Image::openFile(const char* path) {
    closeFile();
    const OpenOutcome outcome = file_.open(path);
    if (outcome) {
        scan();
    }
    return outcome;
}

void D88Image::open(std::unique_ptr<ByteSource> source) {
    closeFile();
    file_.open(std::move(source));
    scan();
}

void D88Image::closeFile() {
    file_.close();
    steps_.forgetHeaders();
    steps_.startDisk();
    diskCount_ = 0;
    mediaType_ = -1;
    writeProtect_ = -1;
    scanEnd_ = ScanEnd::kNoHeader;
    scanEndOffset_ = 0;
    readFailed_ = false;
    readFailure_.clear();
}

ByteRead D88Image::readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) {
    const ByteRead read = file_.readAt(offset, out, length);
    if (read.failed) {
        noteFailure();
    }
    return read;
}

void D88Image::noteFailure() {
    if (!readFailed_) {
        readFailed_ = true;
        readFailure_ = file_.failure();
    }
}

void D88Image::scan() {
    std::int64_t running = 0;
    scanEnd_ = ScanEnd::kMaxDisks;
    while (diskCount_ < kMaxDisks) {
        diskOffsets_[static_cast<std::size_t>(diskCount_)] = static_cast<int>(running);
        std::uint8_t header[kDiskHeaderSize];
        const ByteRead read = readAt(running, header, sizeof header);
        if (read.bytes != sizeof header) {
            scanEnd_ = read.failed ? ScanEnd::kReadError : ScanEnd::kNoHeader;
            break;
        }
        const std::int32_t size = readLe32(header + kDiskSizeOffset);
        ++diskCount_;
        // A negative size would walk backwards through the file and one that
        // passes 2 GiB cannot be a disk offset; either way no further disk
        // can be found reliably.
        const std::int64_t next = running + size;
        if (size < 0 || next > std::numeric_limits<std::int32_t>::max()) {
            scanEnd_ = ScanEnd::kBadSize;
            break;
        }
        running = next;
    }
    scanEndOffset_ = running;
}

bool D88Image::selectDisk(int index) {
    // The headers kept stay: they are known by file offset, and tracks of
    // later disks may start in the same chains.
    steps_.startDisk();
    if (!file_.isOpen()) {
        return false;
    }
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
    if (readAt(base, header, sizeof header).bytes != sizeof header) {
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

Step D88Image::step(std::int64_t offset, SectorHeader& header) {
    const Step step = steps_.step(offset, header);
    if (step == Step::kReadError) {
        noteFailure();
    }
    return step;
}

SectorLookup D88Image::search(std::int64_t position, const SectorId& id) {
    SectorLookup lookup;
    std::int64_t at = position;
    for (int examined = 1;; ++examined) {
        SectorHeader header;
        const Step taken = step(at, header);
        if (taken != Step::kHeader) {
            // Past the sector found, the walk only counts the later headers
            // of its ID, which the format never reads: an end there, even a
            // read error or the budget met, fails no read of it.
            if (!lookup.found()) {
                lookup.status = statusOf(taken);
            }
            return lookup;
        }
        if (header.sectorCount == 0) {
            return lookup;
        }
        if (header.id == id && !lookup.found()) {
            lookup.status = ReadStatus::kComplete;
            lookup.sector.header = header;
            lookup.sector.dataOffset = at + static_cast<std::int64_t>(kSectorHeaderSize);
        } else if (header.id == id && lookup.sector.laterDuplicates < kMostDuplicates) {
            ++lookup.sector.laterDuplicates;
        }
        at += static_cast<std::int64_t>(kSectorHeaderSize) + header.dataSize;
        if (examined >= header.sectorCount) {
            return lookup;
        }
    }
}

SectorLookup D88Image::findSector(const SectorAddress& at) {
    SectorLookup lookup;
    if (steps_.budgetMet()) {
        lookup.status = ReadStatus::kHeadersRunOn;
        return lookup;
    }
    const std::int64_t position = trackPosition(at.track);
    if (position < 0) {
        lookup.status = ReadStatus::kTrackNotInImage;
        return lookup;
    }
    return search(position, at.id);
}

ReadResult D88Image::read(const SectorAddress& at, std::uint8_t* buffer, int maxBytes) {
    if (maxBytes <= 0) {
        return {0, ReadStatus::kComplete};
    }
    const SectorLookup lookup = findSector(at);
    return lookup.found() ? copyData(lookup.sector, buffer, maxBytes)
                          : ReadResult{0, lookup.status};
}

ReadResult D88Image::copyData(const FoundSector& sector, std::uint8_t* buffer, int maxBytes) {
    const int dataSize = sector.header.dataSize;
    const int length = dataSize < maxBytes ? dataSize : maxBytes;
    // The image may end inside the sector: only what the file delivered counts.
    const ByteRead got = readAt(sector.dataOffset, buffer, static_cast<std::size_t>(length));
    const int bytes = static_cast<int>(got.bytes);
    if (got.failed) {
        return {bytes, ReadStatus::kReadError};
    }
    if (bytes < length) {
        return {bytes, ReadStatus::kImageEnded};
    }
    return {bytes, dataSize < maxBytes ? ReadStatus::kSectorShort : ReadStatus::kComplete};
}

RunResult D88Image::readRun(const SectorAddress& start, std::uint8_t* buffer, int totalBytes) {
    RunResult result;
    result.stoppedAt = start;
    if (totalBytes <= 0) {
        return result;
    }
    if (start.id.n < 0 || start.id.n > kMaxSizeCode) {
        result.status = ReadStatus::kNotOnTrack;
        return result;
    }
    SectorAddress at = start;
    int step = 128 << at.id.n;
    while (result.bytes < totalBytes) {
        if (step > totalBytes - result.bytes) {
            step = totalBytes - result.bytes;
        }
        const SectorLookup lookup = findSector(at);
        const ReadResult got = lookup.found() ? copyData(lookup.sector, buffer + result.bytes, step)
                                              : ReadResult{0, lookup.status};
        // What the headers say of the bytes taken goes with them, so that a
        // caller does not have to find the sectors again.
        const FoundSector& taken = lookup.sector;
        if (got.bytes > 0 && isDoubtful(taken.header, taken.laterDuplicates)) {
            result.notes.push_back(SectorNote{at, taken.header, taken.laterDuplicates});
        }
        if (got.bytes < step) {
            result.status = got.status;
            result.stoppedAt = at;
            result.stepBytes = got.bytes;
            return result;
        }
        result.bytes += step;
        // A read succeeded, so track, c, h and r are all within their byte
        // range here and cannot overflow.
        at = nextInRun(at);
    }
    return result;
}

SectorAddress D88Image::nextInRun(const SectorAddress& at) const {
    SectorAddress next = at;
    if (next.id.r == lastSector_) {
        ++next.track;
        if (next.id.h == 0) {
            next.id.h = 1;
        } else {
            next.id.h = 0;
            ++next.id.c;
        }
        next.id.r = firstSector_;
    } else {
        ++next.id.r;
    }
    return next;
}

int D88Image::readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                         int maxBytes) {
    return read(SectorAddress{track, SectorId{c, h, r, n}}, buffer, maxBytes).bytes;
}

int D88Image::readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                          int totalBytes) {
    return readRun(SectorAddress{track, SectorId{c, h, r, n}}, buffer, totalBytes).bytes;
}

void D88Image::setSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

bool D88Image::listHeaders(int track, std::size_t maxHeaders, std::vector<PlacedHeader>& out) {
    const std::int64_t position = trackPosition(track);
    if (position < 0 || steps_.budgetMet()) {
        return false;
    }
    // Unlike a search, a listing goes on past a count of 0, and stops where
    // a count equals the headers listed.
    std::int64_t at = position;
    for (std::size_t listed = 1;; ++listed) {
        SectorHeader header;
        if (step(at, header) != Step::kHeader) {
            return false;
        }
        out.push_back(PlacedHeader{header, at + static_cast<std::int64_t>(kSectorHeaderSize)});
        if (listed >= maxHeaders) {
            return true;
        }
        if (listed == header.sectorCount) {
            return false;
        }
        at += static_cast<std::int64_t>(kSectorHeaderSize) + header.dataSize;
    }
}

void D88Image::listSectorHeaders(int track, std::size_t maxHeaders, TrackListing& into) {
    into.headers.clear();
    into.truncated =
        maxHeaders == 0 ? trackInImage(track) : listHeaders(track, maxHeaders, into.headers);
}

TrackListing D88Image::listSectorHeaders(int track, std::size_t maxHeaders) {
    // Listed into a buffer kept from one listing to the next, then copied
    // once: a listing's vector is not grown header by header.
    listSectorHeaders(track, maxHeaders, listed_);
    return listed_;
}

int D88Image::tracksInImage() const {
    int tracks = 0;
    for (int t = 0; t < kTrackCount; ++t) {
        tracks += trackInImage(t) ? 1 : 0;
    }
    return tracks;
}

int D88Image::listSectorIds(int track, std::uint8_t* buffer, int bufferBytes) {
    bool truncated = false;
    return listSectorIds(track, buffer, bufferBytes, truncated);
}

int D88Image::listSectorIds(int track, std::uint8_t* buffer, int bufferBytes, bool& truncated) {
    const int room = bufferBytes / 4;
    listSectorHeaders(track, room > 0 ? static_cast<std::size_t>(room) : 0, listed_);
    truncated = listed_.truncated;
    std::uint8_t* id = buffer;
    for (const PlacedHeader& placed : listed_.headers) {
        id[0] = static_cast<std::uint8_t>(placed.header.id.c);
        id[1] = static_cast<std::uint8_t>(placed.header.id.h);
        id[2] = static_cast<std::uint8_t>(placed.header.id.r);
        id[3] = static_cast<std::uint8_t>(placed.header.id.n);
        id += 4;
    }
    return static_cast<int>(4 * listed_.headers.size());
}

}  // namespace d88
