// Writes sample.d88: Disk A, B, C and D laid out like the real disks, with
// generated contents, so the cutter can be tried without owning the disks.
#include <cctype>
#include <cstdio>
#include <string>

#include "cutter/disk_plans.h"
#include "testsupport/image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT.d88\n", argc > 0 ? argv[0] : "make_sample");
        return 1;
    }
    std::vector<d88build::Disk> disks;
    int d = 0;
    for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
        // A different byte pattern on every disk and in every sector, so any
        // byte cut from the wrong place shows.
        disks.push_back(d88build::makeSetDisk(known.idByte, [d](std::size_t at) {
            return static_cast<std::uint8_t>(
                (at * 131 + (at >> 10) * 7 + static_cast<std::size_t>(d) * 61) & 0xFF);
        }));
        // "Disk A" … as "SAMPLE DISK A" …
        std::string name = std::string("SAMPLE ") + known.label;
        for (char& ch : name) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        disks.back().name = name;
        ++d;
    }
    if (!d88build::writeFile(argv[1], d88build::serialize(disks))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
