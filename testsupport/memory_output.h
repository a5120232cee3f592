// d88cut's files kept in memory, for checks that only need the bytes.
#pragma once

#include <cstdint>
#include <map>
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

}  // namespace testsupport
