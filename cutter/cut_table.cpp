#include "cutter/cut_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/utf8_path.h"

namespace cutter {

namespace {

void printProgress(CutRun& run, const char* name) {
    run.out << "cutting ... " << name << '\n';
}

void reportWriteError(CutRun& run, const char* name, int error) {
    run.err << name
            << ": cannot be written: " << (error != 0 ? std::strerror(error) : "write failed")
            << '\n';
    run.outputFailed = true;
}

// Creates `name` and writes `length` bytes into it. A file that could not be
// written in full is removed: a truncated file would pass for a good one.
bool writeOutput(CutRun& run, const char* name, const std::uint8_t* data, std::size_t length) {
    errno = 0;
    std::FILE* file = platform::openForWriting(name);
    if (file == nullptr) {
        reportWriteError(run, name, errno);
        return false;
    }
    // Unbuffered: the one fwrite becomes one write to the file.
    std::setvbuf(file, nullptr, _IONBF, 0);
    errno = 0;
    const bool written = std::fwrite(data, 1, length, file) == length;
    int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
        return true;
    }
    if (error == 0) {
        error = errno;
    }
    std::remove(name);
    reportWriteError(run, name, error);
    return false;
}

}  // namespace

std::string fileName(const char* format, int index) {
    char name[32];
    const int length = std::snprintf(name, sizeof name, format, index);
    return length > 0 ? std::string(name) : std::string();
}

int rowCount(const CutEntry* table) {
    int rows = 0;
    while (table[rows].track != 0) {
        ++rows;
    }
    return rows;
}

bool cutFile(CutRun& run, const char* name, int track, int c, int h, int r, int n, int skip,
             int length) {
    const long long want = static_cast<long long>(skip) + length;
    if (skip < 0 || length < 0 || want > static_cast<long long>(run.readBuffer.size())) {
        return false;
    }
    const int got =
        run.image.readSectors(track, c, h, r, n, run.readBuffer.data(), static_cast<int>(want));
    if (got == 0) {
        return false;
    }
    // Only bytes this run read are written: the rest of readBuffer holds
    // earlier reads and has nothing to do with this file.
    const int usable = got > skip ? got - skip : 0;
    if (usable > 0) {
        printProgress(run, name);
        writeOutput(run, name, run.readBuffer.data() + skip, static_cast<std::size_t>(usable));
    }
    if (usable < length) {
        run.err << name << ": only " << usable << " of " << length << " bytes could be read\n";
    }
    return true;
}

void cutTable(CutRun& run, const CutEntry* table, const char* format) {
    for (int i = 0; table[i].track != 0; ++i) {
        const CutEntry& row = table[i];
        cutFile(run, fileName(format, i).c_str(), row.track, row.track >> 1, row.track & 1,
                row.sector, kCutSizeCode, row.skip, row.length);
    }
}

bool writeFile(CutRun& run, const char* name, const std::uint8_t* block, int length) {
    if (length < 0) {
        return false;
    }
    printProgress(run, name);
    return writeOutput(run, name, block, static_cast<std::size_t>(length));
}

}  // namespace cutter
