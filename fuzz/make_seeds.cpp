// Writes the fuzzer's seed corpus: small images of every disk of the set,
// images cut short, dense and looping tracks, and bytes that are not D88.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "cutter/cut_table.h"
#include "cutter/disk_plans.h"
#include "cutter/driver.h"
#include "testsupport/image_builder.h"
#include "testsupport/memory_output.h"

namespace {

using d88build::Bytes;
using d88build::Disk;

std::uint8_t contents(std::size_t at) {
    return static_cast<std::uint8_t>(at * 167 + (at >> 10));
}

// What d88cut cuts from an image, and what it prints.
std::string cutOf(const Bytes& image) {
    std::ostringstream out, err;
    auto* files = new testsupport::MemoryOutput;
    cutter::CutRun run(out, err, std::unique_ptr<cutter::OutputTarget>(files));
    run.image.open(d88::memorySource(image.data(), image.size()));
    cutter::cutImage(run);
    std::string all = out.str() + err.str();
    for (const auto& [name, bytes] : files->files) {
        all += name + ':' + std::string(bytes.begin(), bytes.end());
    }
    return all;
}

// A set disk with only the tracks its plan reads, to keep seeds small: a
// track goes when the disk yields the same without it. Nothing here needs
// to know what the plan reads.
Disk compactDisk(const cutter::KnownDisk& known) {
    Disk disk = d88build::makeSetDisk(known.idByte, contents);
    const std::string whole = cutOf(d88build::serialize(disk));
    for (int t = 0; t < d88::kTrackCount; ++t) {
        const auto it = disk.tracks.find(t);
        if (it == disk.tracks.end()) {
            continue;
        }
        const d88build::Track kept = it->second;
        disk.tracks.erase(it);
        if (cutOf(d88build::serialize(disk)) != whole) {
            disk.tracks[t] = kept;
        }
    }
    return disk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s DIRECTORY\n", argc > 0 ? argv[0] : "make_seeds");
        return 1;
    }
    const std::string dir = argv[1];
    int written = 0;
    auto seed = [&](const std::string& name, const Bytes& bytes) {
        if (!d88build::writeFile(dir + "/" + name, bytes)) {
            std::perror(name.c_str());
            std::exit(1);
        }
        ++written;
    };

    std::vector<Disk> set;
    for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
        set.push_back(compactDisk(known));
        seed(std::string("disk-") + known.label[5], d88build::serialize(set.back()));
    }
    const Bytes ac = d88build::serialize(std::vector<Disk>{set[2], set[0]});
    seed("disks-c-a", ac);
    seed("disks-c-a-cut", Bytes(ac.begin(), ac.begin() + static_cast<long>(ac.size() * 2 / 3)));
    const Bytes a = d88build::serialize(set[0]);
    seed("disk-a-cut-in-header", Bytes(a.begin(), a.begin() + 700));

    Disk dense;  // size field 0: the same header 64 times
    dense.tracks[0].sectors.push_back(d88build::Sector{});
    dense.sizeField = 0;
    seed("dense-size-zero", d88build::serialize(dense));

    Disk looping = set[0];  // tracks that start inside other tracks
    for (int t = 0; t < d88::kTrackCount; t += 3) {
        looping.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize) + 16 * t;
    }
    seed("looping-tracks", d88build::serialize(looping));

    Disk many;  // one track of many headers, shared by every entry
    for (int i = 0; i < 2048; ++i) {
        d88build::Sector s;
        s.c = static_cast<std::uint8_t>(i);
        s.sectorCount = 0xFFFF;
        many.tracks[0].sectors.push_back(s);
    }
    for (int t = 0; t < d88::kTrackCount; ++t) {
        many.trackOffsets[t] = static_cast<std::int32_t>(d88::kDiskHeaderSize);
    }
    seed("many-headers", d88build::serialize(many));

    Bytes noise(3000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = contents(i * 7919);
    }
    seed("not-d88", noise);
    std::printf("%d seeds in %s\n", written, dir.c_str());
    return 0;
}
