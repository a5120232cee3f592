// The files each disk of the set yields, written out here for the tests
// apart from the program's own tables: a fault in those shows as a
// difference, not as the same mistake on both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The identification bytes of Disk A, B, C and D.
inline constexpr std::uint8_t kDiskAId = 0x88, kDiskBId = 0x02, kDiskCId = 0x03, kDiskDId = 0x9E;

// What d88cut prints after "Disk A " and the like, in Shift-JIS.
inline const std::string kRecognisedText =
    "\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// The 32 files of the set in the order a full-set image writes them.
inline const std::vector<std::string> kSetFileOrder = {
    "DRIVER", "MA100", "MA101", "MA102", "MA103", "MA104", "MA105", "MA106",
    "MA107",  "MB100", "MB101", "MB102", "MB103", "MB104", "MB105", "MB106",
    "MB107",  "MB108", "MA200", "MB200", "MA300", "MA301", "MA302", "MB300",
    "MB301",  "MB302", "MA400", "MA401", "MA402", "MB400", "MB401", "MB402"};

using Fill = std::function<std::uint8_t(std::size_t)>;

// A different pattern for every seed and every sector, so a byte cut from
// the wrong disk, track, sector or offset shows.
inline Fill fillFor(int seed) {
    return [seed](std::size_t at) {
        std::uint32_t x = static_cast<std::uint32_t>(at) * 2654435761u +
                          static_cast<std::uint32_t>(seed) * 40503u;
        x ^= x >> 15;
        return static_cast<std::uint8_t>(x ^ (x >> 7));
    };
}

// Name, track, start sector, bytes skipped, length.
struct SetFile {
    const char* name;
    int track, r, skip, length;
};

inline const std::vector<SetFile> kDiskAFiles = {
    {"DRIVER", 48, 1, 0, 5120},  {"MA100", 17, 4, 256, 1792}, {"MA101", 32, 2, 512, 512},
    {"MA102", 34, 3, 0, 3072},   {"MA103", 39, 5, 512, 768},  {"MA104", 59, 3, 768, 1536},
    {"MA105", 59, 5, 256, 1024}, {"MA106", 69, 2, 768, 3328}, {"MA107", 71, 4, 512, 1536},
    {"MB100", 15, 5, 256, 768},  {"MB101", 17, 3, 256, 1024}, {"MB102", 33, 5, 0, 3072},
    {"MB103", 39, 4, 512, 1024}, {"MB104", 71, 5, 768, 256},  {"MB105", 76, 1, 256, 2560},
    {"MB106", 76, 3, 768, 1280}, {"MB107", 76, 5, 0, 512},    {"MB108", 76, 5, 512, 512},
};
inline const std::vector<SetFile> kDiskBFiles = {{"MA200", 79, 5, 512, 512},
                                                 {"MB200", 75, 2, 512, 1024}};
// Disk C's files before the joined one, and after it.
inline const std::vector<SetFile> kDiskCFirstFiles = {{"MA300", 31, 4, 768, 1024},
                                                      {"MA301", 79, 5, 512, 512}};
inline const std::vector<SetFile> kDiskCLastFiles = {
    {"MB300", 25, 2, 512, 512}, {"MB301", 31, 3, 768, 2048}, {"MB302", 30, 5, 256, 3584}};
inline const std::vector<SetFile> kDiskDFiles = {
    {"MA400", 30, 3, 256, 2560}, {"MA401", 31, 2, 768, 1792}, {"MA402", 32, 3, 512, 4352},
    {"MB400", 30, 1, 0, 2304},   {"MB401", 30, 5, 768, 2048}, {"MB402", 31, 4, 512, 4096}};

}  // namespace testsupport
