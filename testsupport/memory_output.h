// d88cut's files kept in memory, for checks that only need the bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/cut_run.h"

namespace testsupport {

class MemoryOutput : public cutter::OutputTarget {
  public:
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override {
        files[name].assign(data, data + size);
        order.push_back(name);
        return platform::WriteOutcome{true, 0, ""};
    }
    void clear() {
        files.clear();
        order.clear();
    }

    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::string> order;  // every write, repeats included
};

// A cutting run whose files stay in memory and whose lines go to strings,
// to be run again and again.
struct MemoryRun {
    MemoryRun() { reset(); }
    // A run of its own from the start, its lines and files gone.
    void reset() {
        out.str("");
        err.str("");
        files = new MemoryOutput;
        run = std::make_unique<cutter::CutRun>(out, err, std::unique_ptr<cutter::OutputTarget>(files));
        run->imagePath = "image.d88";
    }

    std::ostringstream out, err;
    MemoryOutput* files = nullptr;  // owned by `run`
    std::unique_ptr<cutter::CutRun> run;
};

}  // namespace testsupport
