// Writes sample.d88: Disk A, B, C and D laid out like the real disks, with
// generated contents, so the cutter can be tried without owning the disks.
#include <cstdio>

#include "testsupport/image_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT.d88\n", argc > 0 ? argv[0] : "make_sample");
        return 1;
    }
    const std::uint8_t ids[] = {0x88, 0x02, 0x03, 0x9E};
    const char* names[] = {"SAMPLE DISK A", "SAMPLE DISK B", "SAMPLE DISK C", "SAMPLE DISK D"};
    std::vector<d88build::Disk> disks;
    for (int d = 0; d < 4; ++d) {
        // A different byte pattern on every disk and in every sector, so any
        // byte cut from the wrong place shows.
        disks.push_back(d88build::makeSetDisk(ids[d], [d](std::size_t at) {
            return static_cast<std::uint8_t>(
                (at * 131 + (at >> 10) * 7 + static_cast<std::size_t>(d) * 61) & 0xFF);
        }));
        disks.back().name = names[d];
    }
    if (!d88build::writeFile(argv[1], d88build::serialize(disks))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
