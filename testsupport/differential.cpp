#include "testsupport/differential.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "cutter/cut_table.h"
#include "cutter/driver.h"
#include "d88/d88_image.h"
#include "testsupport/image_builder.h"
#include "testsupport/memory_output.h"
#include "testsupport/reference_cut.h"
#include "testsupport/reference_reader.h"

namespace differential {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kListBytes = 256;
constexpr int kShallowListBytes = 32;
// Only this many disks are probed sector by sector; an image of 64 copies
// of one header would otherwise repeat the same work 64 times.
constexpr int kProbedDisks = 2;
constexpr std::size_t kIdsProbedPerTrack = 2;
// Reads are probed on this many tracks of a disk besides the probe's own;
// the cutter check reads every track the plans name.
constexpr int kTracksReadPerDisk = 12;

// Two buffers for the two readers to fill, alike in every byte: the fill
// byte wherever the reference has not written since they were readied.
// Only what the reference wrote is filled again, since filling all of both
// for every read cost more than the reads.
class ReadRoom {
  public:
    explicit ReadRoom(std::uint8_t fill) : fill_(fill) {}

    // Ready for a read of at most `room` bytes.
    void ready(std::size_t room) {
        std::fill_n(x_.begin(), dirty_, fill_);
        std::fill_n(y_.begin(), dirty_, fill_);
        dirty_ = 0;
        if (x_.size() < room + kPast) {
            x_.resize(room + kPast, fill_);
            y_.resize(room + kPast, fill_);
        }
        room_ = room;
    }
    std::uint8_t* real() { return x_.data(); }
    std::uint8_t* reference() { return y_.data(); }
    // The reference wrote no byte past `bound`.
    void wrote(std::size_t bound) { dirty_ = std::min(bound, room_); }
    // What the two readers left is alike, a little past the room too. When
    // it is not, all of both is filled again before the next read.
    bool alike() {
        if (std::equal(x_.begin(), x_.begin() + static_cast<std::ptrdiff_t>(room_ + kPast),
                       y_.begin())) {
            return true;
        }
        dirty_ = x_.size();
        return false;
    }

  private:
    // Bytes past the room that a reader must leave as they are.
    static constexpr std::size_t kPast = 64;
    std::uint8_t fill_;
    Bytes x_, y_;
    std::size_t room_ = 0, dirty_ = 0;
};

std::string describe(const char* what, int disk, int track, int got, int want) {
    std::ostringstream os;
    os << what << " differs on disk " << disk << ", track " << track << ": reader " << got
       << ", reference " << want;
    return os.str();
}

}  // namespace

Probe probeFrom(const std::uint8_t* data, std::size_t size) {
    Probe p;
    if (size < 8) {
        return p;
    }
    const std::uint8_t* t = data + size - 8;
    p.firstSector = static_cast<std::int8_t>(t[0]);
    p.lastSector = static_cast<std::int8_t>(t[1]);
    p.maxBytes = static_cast<std::int16_t>(t[2] | (t[3] << 8));
    p.totalBytes = (t[4] | (t[5] << 8)) % 12000 - 512;
    p.track = static_cast<std::int8_t>(t[6]) + 82;
    p.c = p.track >> 1;
    p.h = p.track & 1;
    p.r = t[7] & 0x1F;
    p.n = (t[7] >> 5) - 1;
    return p;
}

std::string compareReaders(const std::uint8_t* data, std::size_t size, const Probe& probe) {
    // Kept from one call to the next: a fuzzer calls this thousands of times
    // a second, and fresh buffers would cost more than the reads.
    static struct {
        ReadRoom list{0xA5}, read{0x3C};
        std::vector<int> offsetsRead;  // in order
        std::vector<std::array<int, 5>> queries;
        d88::D88Image real;  // and the memory of its cache
    } scratch;
    d88::D88Image& real = scratch.real;
    reference::Reader ref(data, size);
    real.open(d88::memorySource(data, size, true));
    // Closed on every way out: nothing made of this input outlives it.
    struct Close {
        d88::D88Image& image;
        ~Close() { image.open(nullptr); }
    } close{real};
    if (real.diskCount() != ref.diskCount()) {
        return describe("disk count", -1, -1, real.diskCount(), ref.diskCount());
    }
    const int count = real.diskCount();
    for (int disk = -1; disk <= count; ++disk) {
        const bool probed = disk >= 0 && (disk < kProbedDisks || disk == count - 1);
        if (disk >= 0 && disk < count && !probed) {
            continue;
        }
        const bool selected = real.selectDisk(disk);
        if (selected != ref.selectDisk(disk)) {
            return describe("selectDisk", disk, -1, selected, !selected);
        }
        if (real.diskName() != ref.diskName() || real.mediaType() != ref.mediaType()) {
            return describe("disk name or media", disk, -1, real.mediaType(), ref.mediaType());
        }
        real.setSectorRange(probe.firstSector, probe.lastSector);
        ref.setSectorRange(probe.firstSector, probe.lastSector);

        // Sector lists of every track, then reads of the sectors they name;
        // tracks that share an offset with an earlier one are listed only.
        std::vector<int>& offsetsRead = scratch.offsetsRead;
        offsetsRead.clear();
        int tracksRead = 0;
        for (int track = -1; track <= 164; ++track) {
            ReadRoom& list = scratch.list;
            list.ready(kListBytes);
            // Long listings in full only where reads are probed too: a
            // hostile image has thousands of headers on every track.
            const int offset = real.trackOffset(track);
            const auto at = std::lower_bound(offsetsRead.begin(), offsetsRead.end(), offset);
            const bool alias = at != offsetsRead.end() && *at == offset;
            if (!alias) {
                offsetsRead.insert(at, offset);
            }
            const bool deep = (!alias && tracksRead < kTracksReadPerDisk) || track == probe.track;
            const int listBytes = deep ? kListBytes : kShallowListBytes;
            const int listed = real.listSectorIds(track, list.real(), listBytes);
            const int want = ref.listSectorIds(track, list.reference(), listBytes);
            list.wrote(static_cast<std::size_t>(want));
            if (listed != want || !list.alike()) {
                return describe("listSectorIds", disk, track, listed, want);
            }
            if (real.headerSteps() != ref.steps()) {
                return describe("steps after a listing", disk, track, real.headerSteps(),
                                ref.steps());
            }
            const std::uint8_t* a = list.real();
            if ((listed == 0 || alias || tracksRead >= kTracksReadPerDisk) &&
                track != probe.track) {
                continue;
            }
            ++tracksRead;
            const std::size_t ids =
                std::min<std::size_t>(static_cast<std::size_t>(listed) / 4, kIdsProbedPerTrack);
            std::vector<std::array<int, 5>>& queries = scratch.queries;
            queries.clear();
            for (std::size_t i = 0; i < ids; ++i) {
                queries.push_back({track, a[4 * i], a[4 * i + 1], a[4 * i + 2], a[4 * i + 3]});
            }
            if (track == probe.track) {
                queries.push_back({probe.track, probe.c, probe.h, probe.r, probe.n});
            }
            for (const auto& q : queries) {
                ReadRoom& read = scratch.read;
                for (int maxBytes : {probe.maxBytes, 2048}) {
                    read.ready(static_cast<std::size_t>(maxBytes > 0 ? maxBytes : 1));
                    const int got =
                        real.readSector(q[0], q[1], q[2], q[3], q[4], read.real(), maxBytes);
                    const int want =
                        ref.readSector(q[0], q[1], q[2], q[3], q[4], read.reference(), maxBytes);
                    read.wrote(static_cast<std::size_t>(want));
                    if (got != want || !read.alike()) {
                        return describe("readSector", disk, q[0], got, want);
                    }
                    if (real.headerSteps() != ref.steps()) {
                        return describe("steps after readSector", disk, q[0], real.headerSteps(),
                                        ref.steps());
                    }
                }
                read.ready(static_cast<std::size_t>(probe.totalBytes > 0 ? probe.totalBytes : 1));
                const int got =
                    real.readSectors(q[0], q[1], q[2], q[3], q[4], read.real(), probe.totalBytes);
                const int want = ref.readSectors(q[0], q[1], q[2], q[3], q[4], read.reference(),
                                                 probe.totalBytes);
                // A sector that came short was written as far as it came.
                const std::size_t sector = q[4] >= 0 && q[4] <= 23 ? std::size_t{128} << q[4] : 0;
                read.wrote(static_cast<std::size_t>(want) + sector);
                if (got != want || !read.alike()) {
                    return describe("readSectors", disk, q[0], got, want);
                }
                if (real.headerSteps() != ref.steps()) {
                    return describe("steps after readSectors", disk, q[0], real.headerSteps(),
                                    ref.steps());
                }
            }
        }
    }
    return "";
}

struct CutterCheck::Runs {
    testsupport::MemoryRun real;
};

CutterCheck::CutterCheck() : runs_(new Runs) {}
CutterCheck::~CutterCheck() = default;

std::string CutterCheck::compare(const std::uint8_t* data, std::size_t size) {
    testsupport::MemoryRun& real = runs_->real;
    real.reset();
    real.run->image.open(d88::memorySource(data, size));
    cutter::cutImage(*real.run);
    reference::Reader reader(data, size);
    const reference::Cut ref = reference::Cutter(reader).run();

    if (real.out.str() != ref.out) {
        return "standard output differs:\n" + real.out.str() + "--- reference:\n" + ref.out;
    }
    if (real.err.str() != ref.err) {
        return "standard error differs:\n" + real.err.str() + "--- reference:\n" + ref.err;
    }
    if (real.files->order != ref.order) {
        return "the files are written in another order";
    }
    for (const auto& [name, bytes] : ref.files) {
        if (real.files->files.at(name) != bytes) {
            return "wrong bytes in " + name;
        }
    }
    return "";
}

}  // namespace differential
