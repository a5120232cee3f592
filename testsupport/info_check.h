// Checks d88info on arbitrary image bytes: its verdict on every file of the
// set must be what d88cut leaves, its text printer must word any model in
// English and in Japanese, and its JSON printer as a document that parses. Shared by the test suite and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace d88info {
class ReportPrinter;
struct ImageReport;
}  // namespace d88info

namespace differential {

class InfoCheck {
  public:
    struct Options {
        bool listSectors = false;
        // Also report the image cut in two at `splitAt` and the two parts
        // joined, which are the image again.
        bool split = false;
        std::size_t splitAt = 0;
    };
    // Derives the options from the last byte of an input, so a fuzzer
    // steers them.
    static Options optionsFrom(const std::uint8_t* data, std::size_t size);

    // The first problem, or "".
    std::string compare(const std::uint8_t* data, std::size_t size, const Options& options);

  private:
    std::string splitAndJoin(const std::uint8_t* data, std::size_t size, const Options& options,
                             const d88info::ImageReport& whole, d88info::ReportPrinter& text,
                             d88info::ReportPrinter& json);
};

}  // namespace differential
