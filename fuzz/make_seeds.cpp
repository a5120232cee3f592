// Writes the fuzzer's seed corpus: small images of every disk of the set,
// images cut short, dense and looping tracks, and bytes that are not D88.
#include <cstdio>
#include <set>
#include <string>

#include "cutter/driver.h"
#include "testsupport/image_builder.h"

namespace {

using d88build::Bytes;
using d88build::Disk;

std::uint8_t contents(std::size_t at) {
    return static_cast<std::uint8_t>(at * 167 + (at >> 10));
}

// A set disk with only the tracks its plan reads, to keep seeds small.
Disk compactDisk(const cutter::KnownDisk& known) {
    std::set<int> wanted = {cutter::kIdTrack};
    for (const cutter::PlanStep* s = known.steps; s->kind != cutter::StepKind::kEnd; ++s) {
        for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
            wanted.insert({f.row.track, f.row.track + 1});
        }
        if (s->kind == cutter::StepKind::kCapture) {
            wanted.insert(s->piece->start.track);
        }
    }
    Disk disk = d88build::makeSetDisk(known.idByte, contents);
    for (auto it = disk.tracks.begin(); it != disk.tracks.end();) {
        it = wanted.count(it->first) != 0 ? std::next(it) : disk.tracks.erase(it);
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
