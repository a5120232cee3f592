// Times d88cut and d88info against a floor and on hostile images, side by side.
//
//   bench_d88cut PATH/TO/d88cut [PATH/TO/d88info] [REPEATS]
//
// d88info and d88merge are taken from beside d88cut when d88info's path is
// not given; d88merge always from beside d88cut.
//
// 1. d88cut on a 64-disk image (Disk A, B, C, D repeated 16 times).
// 2. The floors, written apart from d88cut: each file of the set read with
//    one read at an offset known in advance and written with one write; the
//    plain floor writes each file in place, the atomic floor under a
//    temporary name that is then renamed, as d88cut does.
// 3. d88cut on a hostile image: every track entry of every disk points at one
//    track of 65535 sector headers, so every sector that is not there costs a
//    walk of the whole track to a reader that does not index it.
// 4. d88cut, d88info and d88info --sectors on three more: the sparse image,
//    64 disks whose tracks all start at different headers of one chain of
//    65535 headers 16400 bytes apart (1 GB, written with holes); the dense
//    image, 64 disks each holding one chain of 65535 headers 30 bytes apart
//    that all its 164 tracks start near the start of (120 MB); and the deep
//    image, 64 disks whose tracks start at different headers of one chain of
//    65535 headers 704 bytes apart that ends in the sectors of a whole Disk A
//    (46 MB), so that every read finds its sector deep in the chain; and the
//    colliding image, 64 disks each holding a chain of 512 headers 16400
//    bytes apart and a copy of it 5 × (2 MB - 16 bytes) after it, where
//    every other track starts, so that the two copies of a header take one
//    place of a cache placed by 16-byte units among 131071 places, and walks
//    of the two chains in turn take each other's headers out (1.2 GB). A
//    reader that walks every track anew pays tracks × the chain's headers
//    for them; each tool, d88info --json --sectors and --svg included, is
//    to take at most 10 times what d88cut takes on the 64-disk image, in
//    under 64 MB.
// 5. d88cut and the atomic floor again in a folder on tmpfs (/dev/shm), where
//    no discards nor any device add noise to what the writer costs.
// 6. d88merge on 64 per-disk dumps (Disk A, B, C, D sixteen times each,
//    every dump with CRC errors of its own), merging them into one image of
//    four disks, against d88info on the same 64 files: d88merge is to take
//    at most twice d88info's time, in at most twice the dumps' size plus
//    16 MB. These figures are reported, not held to.
// Each runs as a child process in a fresh directory; the median of REPEATS
// wall times is reported, with the child's peak resident memory. The exit
// status is 1 when a hostile image misses its target.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cutter/cut_table.h"
#include "cutter/driver.h"
#include "d88/d88_format.h"
#include "testsupport/image_builder.h"
#include "testsupport/set_files.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;

constexpr int kCopies = 16;  // of the four disks

constexpr std::size_t kSectorBytes = 128u << cutter::kCutSizeCode;
constexpr int kSectorsPerTrack = cutter::kLastSector - cutter::kFirstSector + 1;
constexpr std::size_t kSectorStride = d88::kSectorHeaderSize + kSectorBytes;
constexpr std::size_t kDiskBytes =
    d88::kDiskHeaderSize + d88build::kSetTracks * kSectorsPerTrack * kSectorStride;

std::uint8_t sampleByte(std::size_t at) {
    return static_cast<std::uint8_t>(at * 131 + (at >> 10) * 7);
}

Bytes normalImage(int copies) {
    std::vector<d88build::Disk> disks;
    for (int i = 0; i < copies; ++i) {
        for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
            disks.push_back(d88build::makeSetDisk(known.idByte, sampleByte));
        }
    }
    return d88build::serialize(disks);
}

Bytes hostileImage() {
    d88build::Disk disk;
    auto& sectors = disk.tracks[0].sectors;
    for (int i = 0; i < 65534; ++i) {
        d88build::Sector s;
        s.c = 0xFF;  // a cylinder no read asks for
        s.sectorCount = 0xFFFF;
        sectors.push_back(s);
    }
    d88build::Sector id;  // last: Disk A's identification sector
    id.c = cutter::kIdC;
    id.h = cutter::kIdH;
    id.r = cutter::kIdR;
    id.n = cutter::kIdN;
    id.data.assign(kSectorBytes, 0);
    id.data[cutter::kIdByteOffset] = cutter::kKnownDisks[0].idByte;
    id.sectorCount = 0xFFFF;
    sectors.push_back(id);
    for (int t = 0; t < d88::kTrackCount; ++t) {
        disk.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize);
    }
    return d88build::serialize(std::vector<d88build::Disk>(4, disk));
}

// One chain through all 64 disks, a header every 16400 bytes: each header
// read is a read of its own, far from the last.
d88build::ChainShape sparseShape() {
    d88build::ChainShape shape;
    shape.dataSize = 16384;
    shape.shared = true;
    shape.trackStride = 6;
    return shape;
}

// A chain of 65535 headers of 14 bytes of data on each of the 64 disks, its
// tracks starting at its first thousand headers.
d88build::ChainShape denseShape() {
    d88build::ChainShape shape;
    shape.trackStride = 6;
    return shape;
}

// One chain through the 64 disks, a header every 704 bytes, each disk's
// header in the data of one; the chain ends in the sectors of a whole Disk
// A, which every read of the set's plans walks to.
d88build::ChainShape deepShape() {
    d88build::ChainShape shape;
    shape.dataSize = d88::kDiskHeaderSize;
    shape.shared = true;
    shape.trackStride = 6;
    shape.setDeep = true;
    return shape;
}

// Two copies of a chain of 512 headers 16400 bytes apart on each of the 64
// disks, the second 5 × 131071 × 16 bytes after the first.
d88build::ChainShape collidingShape() {
    d88build::ChainShape shape;
    shape.headers = 512;
    shape.dataSize = 16384;
    shape.trackStride = 1;
    shape.twinApart = 5 * 131071 * 16;
    return shape;
}

// Writes only the pieces, seeking over the zeros between them.
bool writeWithHoles(const std::string& path, const d88build::ChainShape& shape) {
    std::int64_t size = 0;
    const std::vector<d88build::Piece> pieces = d88build::chainImage(shape, &size);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const d88build::Piece& p : pieces) {
        ok = ok && pwrite(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.offset)) ==
                       static_cast<ssize_t>(p.bytes.size());
    }
    return close(fd) == 0 && ok;
}

// --- The floors ----------------------------------------------------------

// What d88cut does at the least, written apart from it: a reader that knows
// in advance where every byte of the image lies (disks of equal size, tracks
// in index order, each sector behind its header) reads each file's span
// with one read and drops the headers inside it, and the file is written
// with one write. The plain floor writes each file in place; the atomic
// floor under a temporary name that is then renamed over its own.
class Floor {
  public:
    Floor(int image, bool atomic) : image_(image), atomic_(atomic) {}

    void disk(int index, std::uint8_t id) {
        base_ = static_cast<std::size_t>(index) * kDiskBytes;
        if (id == testsupport::kDiskAId) {
            files(testsupport::kDiskAFiles);
            joinedPiece(haveA_, 69, 5, 1024, 512, 2816, 512);
        } else if (id == testsupport::kDiskBId) {
            files(testsupport::kDiskBFiles);
        } else if (id == testsupport::kDiskCId) {
            files(testsupport::kDiskCFirstFiles);
            joinedPiece(haveC_, 79, 2, 3584, 768, 0, 2816);
            files(testsupport::kDiskCLastFiles);
        } else {
            files(testsupport::kDiskDFiles);
        }
    }

  private:
    void files(const std::vector<testsupport::SetFile>& list) {
        for (const testsupport::SetFile& f : list) {
            read(f.track, f.r, static_cast<std::size_t>(f.skip + f.length));
            write(f.name, buffer_.data() + f.skip, static_cast<std::size_t>(f.length));
        }
    }

    // MA302 is joined from a piece of Disk C and one of Disk A, and written
    // whenever a disk that holds one has both.
    void joinedPiece(bool& have, int track, int r, std::size_t bytes, std::size_t from,
                     std::size_t to, std::size_t take) {
        if (!have) {
            read(track, r, bytes);
            std::memcpy(joined_ + to, buffer_.data() + from, take);
            have = true;
        }
        if (haveA_ && haveC_) {
            write("MA302", joined_, sizeof joined_);
        }
    }

    // `length` bytes of the sectors from sector `r` of track `track` on.
    void read(int track, int r, std::size_t length) {
        const std::size_t sectors = (length + kSectorBytes - 1) / kSectorBytes;
        const std::size_t first = static_cast<std::size_t>(track * kSectorsPerTrack + r - 1);
        span_.resize(sectors * kSectorStride - d88::kSectorHeaderSize);
        const std::size_t start =
            base_ + d88::kDiskHeaderSize + first * kSectorStride + d88::kSectorHeaderSize;
        if (pread(image_, span_.data(), span_.size(), static_cast<off_t>(start)) !=
            static_cast<ssize_t>(span_.size())) {
            std::exit(2);
        }
        buffer_.resize(length);
        for (std::size_t done = 0; done < length; done += kSectorBytes) {
            std::memcpy(buffer_.data() + done, span_.data() + done / kSectorBytes * kSectorStride,
                        std::min(kSectorBytes, length - done));
        }
    }

    void write(const char* name, const std::uint8_t* data, std::size_t size) {
        const char* target = atomic_ ? ".floor.tmp" : name;
        const int flags = O_WRONLY | O_CREAT | (atomic_ ? O_EXCL : O_TRUNC);
        const int fd = open(target, flags | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0 ||
            (atomic_ && rename(target, name) != 0)) {
            std::exit(3);
        }
    }

    int image_;
    bool atomic_;
    std::size_t base_ = 0;
    Bytes span_;
    Bytes buffer_;
    std::uint8_t joined_[3328] = {};
    bool haveA_ = false;
    bool haveC_ = false;
};

int runFloor(const char* image, bool atomic) {
    const int fd = open(image, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    Floor floor(fd, atomic);
    const std::uint8_t order[] = {testsupport::kDiskAId, testsupport::kDiskBId,
                                  testsupport::kDiskCId, testsupport::kDiskDId};
    for (int i = 0; i < kCopies * 4; ++i) {
        floor.disk(i, order[i % 4]);
    }
    close(fd);
    return 0;
}

// --- Measuring ------------------------------------------------------------

struct Sample {
    double seconds;
    long peakKb;
};

Sample runChild(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    // posix_spawn, not fork: a forked child would count the benchmark's own
    // images in its peak memory until it execs.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return Sample{seconds, usage.ru_maxrss};
}

struct Figure {
    std::vector<std::string> args;
    std::string runDir;
    std::vector<Sample> samples;

    Sample median() const {
        std::vector<Sample> sorted = samples;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
        Sample m = sorted[sorted.size() / 2];
        for (const Sample& s : sorted) {
            m.peakKb = std::max(m.peakKb, s.peakKb);
        }
        return m;
    }
};

// Runs every figure once per round, so that whatever the machine does
// meanwhile falls on all of them alike. Round 0 warms the caches and is not
// counted.
void measure(std::vector<Figure>& figures, const fs::path& base, int repeats) {
    std::vector<Figure*> order;
    for (Figure& f : figures) {
        order.push_back(&f);
    }
    std::mt19937 random(2026);
    for (int round = 0; round <= repeats; ++round) {
        // In another order each round, so that no figure always comes after
        // the same one, whose writes the disk may still be busy with.
        std::shuffle(order.begin(), order.end(), random);
        for (Figure* figure : order) {
            Figure& f = *figure;
            const fs::path cwd = base / f.runDir;
            fs::remove_all(cwd);
            fs::create_directories(cwd);
            const Sample s = runChild(f.args, cwd);
            if (round > 0) {
                f.samples.push_back(s);
            }
        }
    }
}

double megabytes(const std::string& path) {
    return static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
}

// Dump `copy` of disk `known`: its own sectors read with a data CRC error,
// which another dump reads clean.
Bytes damagedDump(const cutter::KnownDisk& known, int copy) {
    // Each disk of its own bytes, as the sample's are.
    const std::size_t seed = known.idByte;
    d88build::Disk disk = d88build::makeSetDisk(known.idByte, [seed](std::size_t at) {
        return static_cast<std::uint8_t>(sampleByte(at) + seed * 61);
    });
    Bytes bytes = d88build::serialize(disk);
    for (int i = 0; i < 3; ++i) {
        const int track = (copy * 5 + i * 23) % d88build::kSetTracks;
        const int r = 1 + (copy + i) % kSectorsPerTrack;
        const std::size_t at =
            d88::kDiskHeaderSize +
            static_cast<std::size_t>(track * kSectorsPerTrack + r - 1) * kSectorStride;
        bytes[at + d88::kSectorStatusOffset] = 0xB0;
        bytes[at + d88::kSectorHeaderSize] ^= 0xFF;
    }
    return bytes;
}

std::vector<std::string> dumpPaths(const fs::path& dir) {
    std::vector<std::string> paths;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (int d = 0; d < 4; ++d) {
            paths.push_back(
                (dir / ("dump-" + std::to_string(copy) + "-" + std::to_string(d) + ".d88"))
                    .string());
        }
    }
    return paths;
}

int makeImages(const fs::path& dir) {
    const std::vector<std::string> dumps = dumpPaths(dir);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        if (!d88build::writeFile(
                dumps[i], damagedDump(cutter::kKnownDisks[i % 4], static_cast<int>(i / 4)))) {
            return 1;
        }
    }
    const bool ok = d88build::writeFile((dir / "normal.d88").string(), normalImage(kCopies)) &&
                    d88build::writeFile((dir / "small.d88").string(), normalImage(1)) &&
                    d88build::writeFile((dir / "hostile.d88").string(), hostileImage()) &&
                    writeWithHoles((dir / "sparse.d88").string(), sparseShape()) &&
                    writeWithHoles((dir / "dense.d88").string(), denseShape()) &&
                    writeWithHoles((dir / "deep.d88").string(), deepShape()) &&
                    writeWithHoles((dir / "colliding.d88").string(), collidingShape());
    return ok ? 0 : 1;
}

bool isCount(const char* text) {
    return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return runFloor(argv[2], false);
    }
    if (argc == 3 && std::strcmp(argv[1], "--atomic-floor") == 0) {
        return runFloor(argv[2], true);
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-images") == 0) {
        return makeImages(argv[2]);
    }
    const bool infoGiven = argc >= 3 && !isCount(argv[2]);
    const int repeatsAt = infoGiven ? 3 : 2;
    if (argc < 2 || argc > repeatsAt + 1 || (argc == repeatsAt + 1 && !isCount(argv[repeatsAt]))) {
        std::fprintf(stderr, "Usage: %s PATH/TO/d88cut [PATH/TO/d88info] [REPEATS]\n",
                     argc > 0 ? argv[0] : "bench_d88cut");
        return 1;
    }
    const std::string cutterExe = fs::absolute(argv[1]).string();
    const std::string infoExe = infoGiven
                                    ? fs::absolute(argv[2]).string()
                                    : (fs::absolute(argv[1]).parent_path() / "d88info").string();
    const int repeats = argc == repeatsAt + 1 ? std::max(1, std::atoi(argv[repeatsAt])) : 7;
    const std::string mergeExe = (fs::absolute(argv[1]).parent_path() / "d88merge").string();

    const fs::path base = fs::temp_directory_path() / ("d88cut-bench-" + std::to_string(getpid()));
    fs::create_directories(base);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The images are made by a child: the children measured here would
    // otherwise be charged this process's peak memory, images included.
    runChild({self, "--make-images", base.string()}, base);
    const std::string normal = (base / "normal.d88").string();
    const std::string small = (base / "small.d88").string();
    const std::string hostile = (base / "hostile.d88").string();
    const std::string sparse = (base / "sparse.d88").string();
    const std::string dense = (base / "dense.d88").string();
    const std::string deep = (base / "deep.d88").string();
    const std::string colliding = (base / "colliding.d88").string();
    const std::string svg = (base / "colliding.svg").string();

    // A folder given by an absolute path is taken as it is.
    const fs::path inMemory = fs::path("/dev/shm") / base.filename();
    fs::create_directories(inMemory);
    std::vector<Figure> figures = {
        {{cutterExe, normal}, "cut", {}},
        {{self, "--floor", normal}, "floor", {}},
        {{self, "--atomic-floor", normal}, "atomic-floor", {}},
        {{cutterExe, hostile}, "hostile", {}},
        {{cutterExe, small}, "small", {}},
        {{cutterExe, sparse}, "sparse-cut", {}},
        {{infoExe, sparse}, "sparse-info", {}},
        {{infoExe, "--sectors", sparse}, "sparse-sectors", {}},
        {{cutterExe, dense}, "dense-cut", {}},
        {{infoExe, dense}, "dense-info", {}},
        {{infoExe, "--sectors", dense}, "dense-sectors", {}},
        {{cutterExe, deep}, "deep-cut", {}},
        {{infoExe, deep}, "deep-info", {}},
        {{infoExe, "--sectors", deep}, "deep-sectors", {}},
        {{cutterExe, colliding}, "colliding-cut", {}},
        {{infoExe, colliding}, "colliding-info", {}},
        {{infoExe, "--sectors", colliding}, "colliding-sectors", {}},
        {{infoExe, "--json", "--sectors", colliding}, "colliding-json", {}},
        {{infoExe, "--svg", svg, colliding}, "colliding-svg", {}},
        {{cutterExe, normal}, (inMemory / "cut").string(), {}},
        {{self, "--atomic-floor", normal}, (inMemory / "atomic-floor").string(), {}},
    };
    const std::vector<std::string> dumps = dumpPaths(base);
    std::vector<std::string> infoDumps = {infoExe};
    std::vector<std::string> mergeDumps = {mergeExe, "merged.d88"};
    double dumpsMb = 0;
    for (const std::string& dump : dumps) {
        infoDumps.push_back(dump);
        mergeDumps.push_back(dump);
        dumpsMb += megabytes(dump);
    }
    const std::size_t dumpFigures = figures.size();
    figures.push_back({infoDumps, "dumps-info", {}});
    figures.push_back({mergeDumps, "dumps-merge", {}});
    measure(figures, base, repeats);
    const Sample cut = figures[0].median();
    const Sample floor = figures[1].median();
    const Sample atomicFloor = figures[2].median();
    const Sample hostileCut = figures[3].median();
    const Sample smallCut = figures[4].median();
    const Sample memoryCut = figures[19].median();
    const Sample memoryAtomicFloor = figures[20].median();

    const double normalPerMb = cut.seconds / megabytes(normal);
    const double hostilePerMb = hostileCut.seconds / megabytes(hostile);
    std::printf(
        "run                                      image    time (median of %d)  per MB     peak memory\n",
        repeats);
    auto row = [](const char* what, const std::string& image, const Sample& s) {
        std::printf("%-36s %7.1f MB  %9.2f ms        %7.3f ms  %6ld KB\n", what, megabytes(image),
                    s.seconds * 1e3, s.seconds / megabytes(image) * 1e3, s.peakKb);
    };
    row("d88cut, 64 disks", normal, cut);
    row("floor, same 64 disks", normal, floor);
    row("atomic floor, same", normal, atomicFloor);
    row("d88cut, hostile 4 disks", hostile, hostileCut);
    row("d88cut, 4 disks", small, smallCut);
    row("d88cut, 64 disks, tmpfs", normal, memoryCut);
    row("atomic floor, tmpfs", normal, memoryAtomicFloor);
    struct Shape {
        const char* name;
        const std::string& image;
        std::size_t first;  // of its figures
        std::size_t count;
    };
    const Shape shapes[] = {{"sparse", sparse, 5, 3},
                            {"dense", dense, 8, 3},
                            {"deep", deep, 11, 3},
                            {"colliding", colliding, 14, 5}};
    const char* tools[] = {"d88cut", "d88info", "d88info --sectors", "d88info --json --sectors", "d88info --svg MAP.svg"};
    for (const Shape& shape : shapes) {
        for (std::size_t i = 0; i < shape.count; ++i) {
            const std::string what = std::string(tools[i]) + ", " + shape.name;
            row(what.c_str(), shape.image, figures[shape.first + i].median());
        }
    }
    // d88cut replaces each file through a temporary, as the atomic floor
    // does: that is the floor its target is set against.
    std::printf("\ncutter/floor:                     %.2f\n", cut.seconds / floor.seconds);
    std::printf("cutter/atomic floor:              %.2f  (target at most 1.1)\n",
                cut.seconds / atomicFloor.seconds);
    std::printf("cutter/atomic floor on tmpfs:     %.2f  (no discards: the writer's own cost)\n",
                memoryCut.seconds / memoryAtomicFloor.seconds);
    std::printf("atomic floor/floor:               %.2f\n", atomicFloor.seconds / floor.seconds);
    bool met = cut.seconds / atomicFloor.seconds <= 1.1 && hostilePerMb / normalPerMb <= 5;
    std::printf("hostile per MB / normal per MB:   %.2f  (target at most 5)\n",
                hostilePerMb / normalPerMb);
    std::printf("peak memory, 64 disks / 4 disks:  %.2f  (%ld KB / %ld KB)\n",
                static_cast<double>(cut.peakKb) / static_cast<double>(smallCut.peakKb), cut.peakKb,
                smallCut.peakKb);
    // Whatever an image's shape, each tool takes at most 10 times what
    // d88cut takes on the 64-disk image, in under 64 MB.
    constexpr double kMostTimes = 10;
    constexpr long kMemoryTargetKb = 64 * 1024;
    for (const Shape& shape : shapes) {
        std::string times;
        long peakKb = 0;
        for (std::size_t i = 0; i < shape.count; ++i) {
            const Sample s = figures[shape.first + i].median();
            const double ratio = s.seconds / cut.seconds;
            char text[64];
            std::snprintf(text, sizeof text, "%s%s %.2fx", i > 0 ? ", " : "", tools[i], ratio);
            times += text;
            peakKb = std::max(peakKb, s.peakKb);
            met = met && ratio <= kMostTimes;
        }
        met = met && peakKb < kMemoryTargetKb;
        std::printf("%-9s / d88cut on 64 disks: %s  (target at most %.0f)\n", shape.name,
                    times.c_str(), kMostTimes);
        std::printf("%-9s peak memory:          %ld KB  (target under %ld KB)\n", shape.name,
                    peakKb, kMemoryTargetKb);
    }
    std::printf("%s\n", met ? "every target met" : "TARGET MISSED");
    // The merge's figures, reported beside the others and held to nothing.
    const Sample infoDumpsRun = figures[dumpFigures].median();
    const Sample mergeDumpsRun = figures[dumpFigures + 1].median();
    std::printf("\nd88info, 64 dumps                   %7.1f MB  %9.2f ms                   %6ld KB\n",
                dumpsMb, infoDumpsRun.seconds * 1e3, infoDumpsRun.peakKb);
    std::printf("d88merge, 64 dumps                  %7.1f MB  %9.2f ms                   %6ld KB\n", dumpsMb,
                mergeDumpsRun.seconds * 1e3, mergeDumpsRun.peakKb);
    const long mostMergeKb = static_cast<long>(2 * dumpsMb * 1024) + 16 * 1024;
    std::printf("d88merge / d88info, 64 dumps:     %.2f  (target at most 2)\n",
                mergeDumpsRun.seconds / infoDumpsRun.seconds);
    std::printf("d88merge peak memory:             %ld KB  (target at most %ld KB)\n",
                mergeDumpsRun.peakKb, mostMergeKb);
    fs::remove_all(inMemory);
    if (std::getenv("D88CUT_BENCH_KEEP") == nullptr) {
        fs::remove_all(base);
    } else {
        std::printf("images kept in %s\n", base.c_str());
    }
    return met ? 0 : 1;
}
