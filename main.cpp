#include <iostream>
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "platform/utf8_path.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& a : args) {
        pointers.push_back(a.c_str());
    }
    pointers.push_back(nullptr);
    cutter::CutRun run(std::cout, std::cerr);
    return cutter::runCutter(run, static_cast<int>(args.size()), pointers.data());
}
