// Times d88cut against a floor and on a hostile image, side by side.
//
//   bench_d88cut PATH/TO/d88cut [REPEATS]
//
// 1. d88cut on a 64-disk image (Disk A, B, C, D repeated 16 times).
// 2. The floor: the same files, in the same order, each made with one read of
//    the image at an offset known in advance and one write.
// 3. d88cut on a hostile image: every track entry of every disk points at one
//    track of 65535 sector headers, so every sector that is not there costs a
//    walk of the whole track to a reader that does not index it.
// Each runs as a child process in a fresh directory; the median of REPEATS
// wall times is reported, with the child's peak resident memory.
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
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "testsupport/image_builder.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;

constexpr int kCopies = 16;  // of the four disks
const std::uint8_t kIds[] = {0x88, 0x02, 0x03, 0x9E};

std::uint8_t sampleByte(std::size_t at) {
    return static_cast<std::uint8_t>(at * 131 + (at >> 10) * 7);
}

Bytes normalImage(int copies) {
    std::vector<d88build::Disk> disks;
    for (int i = 0; i < copies; ++i) {
        for (std::uint8_t id : kIds) {
            disks.push_back(d88build::makeSetDisk(id, sampleByte));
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
    id.c = 24;
    id.r = 1;
    id.data.assign(1024, 0);
    id.data[2] = 0x88;
    id.sectorCount = 0xFFFF;
    sectors.push_back(id);
    for (int t = 0; t < 164; ++t) {
        disk.trackOffsets[t] = 0x2B0;
    }
    return d88build::serialize(std::vector<d88build::Disk>(4, disk));
}

// --- The floor -----------------------------------------------------------

// Where a set disk's byte lies in the image: disks of equal size, tracks in
// index order, five 1024-byte sectors each behind a 16-byte header.
constexpr std::size_t kSectorStride = 16 + 1024;
constexpr std::size_t kDiskBytes = 0x2B0 + d88build::kSetTracks * 5 * kSectorStride;

// Reads the run in one call and drops the sector headers inside it.
Bytes readRun(int fd, std::size_t disk, int track, int r, int skip, int length) {
    const std::size_t first = static_cast<std::size_t>(track * 5 + r - 1);
    const std::size_t sectors = static_cast<std::size_t>(skip + length + 1023) / 1024;
    const std::size_t start = disk * kDiskBytes + 0x2B0 + first * kSectorStride + 16;
    Bytes span(sectors * kSectorStride - 16);
    if (pread(fd, span.data(), span.size(), static_cast<off_t>(start)) !=
        static_cast<ssize_t>(span.size())) {
        std::exit(2);
    }
    Bytes out(static_cast<std::size_t>(length));
    std::size_t from = static_cast<std::size_t>(skip);
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t chunk = std::min(1024 - from % 1024, out.size() - done);
        std::memcpy(out.data() + done, span.data() + from / 1024 * kSectorStride + from % 1024,
                    chunk);
        done += chunk;
        from += chunk;
    }
    return out;
}

void writeOut(const std::string& name, const Bytes& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::exit(3);
    }
}

int runFloor(const char* image) {
    const int fd = open(image, O_RDONLY);
    if (fd < 0) {
        return 1;
    }
    bool haveA = false, haveC = false;
    Bytes join(cutter::kJoinedSize);
    for (std::size_t disk = 0; disk < static_cast<std::size_t>(kCopies) * 4; ++disk) {
        const cutter::KnownDisk& known = cutter::kKnownDisks[disk % 4];
        for (const cutter::PlanStep* s = known.steps; s->kind != cutter::StepKind::kEnd; ++s) {
            switch (s->kind) {
                case cutter::StepKind::kCutFile:
                case cutter::StepKind::kCutTable:
                    for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
                        writeOut(f.name, readRun(fd, disk, f.row.track, f.row.sector, f.row.skip,
                                                 f.row.length));
                    }
                    break;
                case cutter::StepKind::kCapture: {
                    const cutter::JoinPiece& p = *s->piece;
                    bool& have = p.part == cutter::JoinPart::kDiskA ? haveA : haveC;
                    if (!have) {
                        const Bytes piece =
                            readRun(fd, disk, p.track, p.r, p.takeFrom, p.takeBytes);
                        std::copy(piece.begin(), piece.end(), join.begin() + p.joinOffset);
                        have = true;
                    }
                    break;
                }
                case cutter::StepKind::kWriteJoined:
                    if (haveA && haveC) {
                        writeOut(cutter::joinedFileName(), join);
                    }
                    break;
                case cutter::StepKind::kEnd:
                    break;
            }
        }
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

// Runs every figure once per round, in turn, so that whatever the machine
// does meanwhile falls on all of them alike. Round 0 warms the caches and is
// not counted.
void measure(std::vector<Figure>& figures, const fs::path& base, int repeats) {
    for (int round = 0; round <= repeats; ++round) {
        for (Figure& f : figures) {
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

int makeImages(const fs::path& dir) {
    const bool ok = d88build::writeFile((dir / "normal.d88").string(), normalImage(kCopies)) &&
                    d88build::writeFile((dir / "small.d88").string(), normalImage(1)) &&
                    d88build::writeFile((dir / "hostile.d88").string(), hostileImage());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
        return runFloor(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-images") == 0) {
        return makeImages(argv[2]);
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: %s PATH/TO/d88cut [REPEATS]\n",
                     argc > 0 ? argv[0] : "bench_d88cut");
        return 1;
    }
    const std::string cutterExe = fs::absolute(argv[1]).string();
    const int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;

    const fs::path base = fs::temp_directory_path() / ("d88cut-bench-" + std::to_string(getpid()));
    fs::create_directories(base);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The images are made by a child: the children measured here would
    // otherwise be charged this process's peak memory, images included.
    runChild({self, "--make-images", base.string()}, base);
    const std::string normal = (base / "normal.d88").string();
    const std::string small = (base / "small.d88").string();
    const std::string hostile = (base / "hostile.d88").string();

    std::vector<Figure> figures = {
        {{cutterExe, normal}, "cut", {}},
        {{self, "--floor", normal}, "floor", {}},
        {{cutterExe, hostile}, "hostile", {}},
        {{cutterExe, small}, "small", {}},
    };
    measure(figures, base, repeats);
    const Sample cut = figures[0].median();
    const Sample floor = figures[1].median();
    const Sample hostileCut = figures[2].median();
    const Sample smallCut = figures[3].median();

    const double normalPerMb = cut.seconds / megabytes(normal);
    const double hostilePerMb = hostileCut.seconds / megabytes(hostile);
    std::printf(
        "run                          image    time (median of %d)  per MB     peak memory\n",
        repeats);
    auto row = [](const char* what, const std::string& image, const Sample& s) {
        std::printf("%-24s %7.1f MB  %9.2f ms        %7.3f ms  %6ld KB\n", what, megabytes(image),
                    s.seconds * 1e3, s.seconds / megabytes(image) * 1e3, s.peakKb);
    };
    row("d88cut, 64 disks", normal, cut);
    row("floor, same 64 disks", normal, floor);
    row("d88cut, hostile 4 disks", hostile, hostileCut);
    row("d88cut, 4 disks", small, smallCut);
    std::printf("\ncutter/floor:                     %.2f  (target at most 1.2)\n",
                cut.seconds / floor.seconds);
    std::printf("hostile per MB / normal per MB:   %.2f  (target at most 5)\n",
                hostilePerMb / normalPerMb);
    std::printf("peak memory, 64 disks / 4 disks:  %.2f  (%ld KB / %ld KB)\n",
                static_cast<double>(cut.peakKb) / static_cast<double>(smallCut.peakKb), cut.peakKb,
                smallCut.peakKb);
    if (std::getenv("D88CUT_BENCH_KEEP") == nullptr) {
        fs::remove_all(base);
    } else {
        std::printf("images kept in %s\n", base.c_str());
    }
    return 0;
}
