// Checks the reader and the cutter against the naive reference reader on
// arbitrary image bytes. Shared by the test suite and the fuzzer.
#pragma once

#include <cstdint>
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

// Opens the image at `path`, which holds exactly `data`, with the real reader
// and compares every disk's fields, sector lists, sector reads and runs with
// the reference. Returns the first difference, or an empty string.
std::string compareReaders(const std::uint8_t* data, std::size_t size, const std::string& path,
                           const Probe& probe);

// Runs the whole cutter on `path` in the current directory, which must hold
// nothing but that image, and checks that it wrote exactly the files, and the
// bytes, that the reference reader finds at the places the plans name.
// Removes the files it wrote. Returns the first difference, or "".
std::string compareCutterRun(const std::uint8_t* data, std::size_t size, const std::string& path);

}  // namespace differential
