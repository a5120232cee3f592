#include "testsupport/differential.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "cutter/driver.h"
#include "d88/d88_image.h"
#include "testsupport/reference_reader.h"
#include "testsupport/image_builder.h"

namespace differential {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kListBytes = 256;
// Only this many disks are probed sector by sector; an image of 64 copies
// of one header would otherwise repeat the same work 64 times.
constexpr int kProbedDisks = 4;
constexpr std::size_t kIdsProbedPerTrack = 6;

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

std::string compareReaders(const std::uint8_t* data, std::size_t size, const std::string& path,
                           const Probe& probe) {
    d88::D88Image real;
    reference::Reader ref(data, size);
    if (!real.open(path.c_str())) {
        return "the image cannot be opened";
    }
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
        std::set<int> offsetsRead;
        for (int track = -1; track <= 164; ++track) {
            Bytes a(kListBytes, 0xA5), b(kListBytes, 0xA5);
            const int listed = real.listSectorIds(track, a.data(), kListBytes);
            if (listed != ref.listSectorIds(track, b.data(), kListBytes) || a != b) {
                return describe("listSectorIds", disk, track, listed,
                                ref.listSectorIds(track, b.data(), kListBytes));
            }
            const bool alias = !offsetsRead.insert(real.trackOffset(track)).second;
            if ((listed == 0 || alias) && track != probe.track) {
                continue;
            }
            const std::size_t ids =
                std::min<std::size_t>(static_cast<std::size_t>(listed) / 4, kIdsProbedPerTrack);
            std::vector<std::array<int, 5>> queries;
            for (std::size_t i = 0; i < ids; ++i) {
                queries.push_back({track, a[4 * i], a[4 * i + 1], a[4 * i + 2], a[4 * i + 3]});
            }
            if (track == probe.track) {
                queries.push_back({probe.track, probe.c, probe.h, probe.r, probe.n});
            }
            for (const auto& q : queries) {
                for (int maxBytes : {probe.maxBytes, 2048}) {
                    const std::size_t room = static_cast<std::size_t>(maxBytes > 0 ? maxBytes : 1);
                    Bytes x(room, 0x3C), y(room, 0x3C);
                    const int got =
                        real.readSector(q[0], q[1], q[2], q[3], q[4], x.data(), maxBytes);
                    const int want =
                        ref.readSector(q[0], q[1], q[2], q[3], q[4], y.data(), maxBytes);
                    if (got != want || x != y) {
                        return describe("readSector", disk, q[0], got, want);
                    }
                }
                const std::size_t room =
                    static_cast<std::size_t>(probe.totalBytes > 0 ? probe.totalBytes : 1);
                Bytes x(room, 0x5C), y(room, 0x5C);
                const int got =
                    real.readSectors(q[0], q[1], q[2], q[3], q[4], x.data(), probe.totalBytes);
                const int want =
                    ref.readSectors(q[0], q[1], q[2], q[3], q[4], y.data(), probe.totalBytes);
                if (got != want || x != y) {
                    return describe("readSectors", disk, q[0], got, want);
                }
            }
        }
    }
    return "";
}

std::string compareCutterRun(const std::uint8_t* data, std::size_t size, const std::string& path) {
    // What the plans must yield, read through the reference.
    reference::Reader ref(data, size);
    std::map<std::string, Bytes> expected;
    bool haveA = false, haveC = false;
    Bytes join(cutter::kJoinBufferSize, 0);
    Bytes buffer(cutter::kReadBufferSize);
    for (int disk = 0; disk < ref.diskCount(); ++disk) {
        ref.selectDisk(disk);
        ref.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
        if (ref.readSector(cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN,
                           buffer.data(), cutter::kIdReadBytes) <= cutter::kIdByteOffset) {
            continue;
        }
        const cutter::KnownDisk* known = cutter::recogniseDisk(buffer[cutter::kIdByteOffset]);
        if (known == nullptr) {
            continue;
        }
        auto cut = [&](const std::string& name, const cutter::CutEntry& row) {
            const int got =
                ref.readSectors(row.track, row.track >> 1, row.track & 1, row.sector,
                                cutter::kCutSizeCode, buffer.data(), row.skip + row.length);
            if (got > row.skip) {
                expected[name] = Bytes(buffer.begin() + row.skip, buffer.begin() + got);
            }
        };
        for (const cutter::PlanStep* s = known->steps; s->kind != cutter::StepKind::kEnd; ++s) {
            switch (s->kind) {
                case cutter::StepKind::kCutFile:
                case cutter::StepKind::kCutTable:
                    for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
                        cut(f.name, f.row);
                    }
                    break;
                case cutter::StepKind::kCapture: {
                    const cutter::JoinPiece& p = *s->piece;
                    bool& have = p.part == cutter::JoinPart::kDiskA ? haveA : haveC;
                    if (!have && ref.readSectors(p.track, p.c, p.h, p.r, p.n, buffer.data(),
                                                 p.runBytes) >= p.runBytes) {
                        std::copy(buffer.begin() + p.takeFrom,
                                  buffer.begin() + p.takeFrom + p.takeBytes,
                                  join.begin() + p.joinOffset);
                        have = true;
                    }
                    break;
                }
                case cutter::StepKind::kWriteJoined:
                    if (haveA && haveC) {
                        expected[cutter::joinedFileName()] =
                            Bytes(join.begin(), join.begin() + cutter::kJoinedSize);
                    }
                    break;
                case cutter::StepKind::kEnd:
                    break;
            }
        }
    }

    std::ostringstream out, err;
    cutter::CutRun run(out, err);
    const char* argv[] = {"d88cut", path.c_str()};
    const int status = cutter::runCutter(run, 2, argv);

    std::string problem;
    if (status != 0) {
        problem = "exit status " + std::to_string(status) + ": " + err.str();
    }
    const fs::path image = fs::u8path(path).filename();
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        const fs::path name = entry.path().filename();
        if (name == image) {
            continue;
        }
        ++seen;
        const auto want = expected.find(name.string());
        if (problem.empty()) {
            if (want == expected.end()) {
                problem = "unexpected file " + name.string();
            } else if (d88build::readFile(entry.path().string()) != want->second) {
                problem = "wrong bytes in " + name.string();
            }
        }
        std::error_code ec;
        fs::remove(entry.path(), ec);
    }
    if (problem.empty() && seen != expected.size()) {
        problem =
            "expected " + std::to_string(expected.size()) + " files, found " + std::to_string(seen);
    }
    return problem;
}

}  // namespace differential
