// Checks the reader and the cutter against the naive reference reader on
// arbitrary image bytes. Shared by the test suite and the fuzzer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace differential {

// Parameters of the extra reads made on every disk.
struct Probe {
    int firstSector = 1;
    int lastSector = 5;
    int maxBytes = 1024;
    int totalBytes = 2048;
    int track = 48, c = 24, h = 0, r = 1, n = 3;
};

// Derives a probe from the last bytes of an input, so a fuzzer steers it.
Probe probeFrom(const std::uint8_t* data, std::size_t size);

// Opens `data` with the real reader, served through its window as a file
// would be, and compares every disk's fields, sector lists, sector reads and
// runs with the reference. Returns the first difference, or an empty string.
std::string compareReaders(const std::uint8_t* data, std::size_t size, const Probe& probe);

// Runs the whole cutter on an image twice, in memory: once over the real
// reader and once over the reference reader. Both runs must print the same
// lines and leave the same files. Keeps its buffers from one image to the
// next.
class CutterCheck {
  public:
    CutterCheck();
    ~CutterCheck();
    CutterCheck(const CutterCheck&) = delete;
    CutterCheck& operator=(const CutterCheck&) = delete;

    // The first difference, or "".
    std::string compare(const std::uint8_t* data, std::size_t size);

  private:
    struct Runs;
    std::unique_ptr<Runs> runs_;
};

}  // namespace differential
