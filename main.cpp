#include <iostream>

#include "cutter/driver.h"

int main(int argc, char** argv) {
    cutter::CutRun run(std::cout, std::cerr);
    return cutter::runCutter(run, argc, argv);
}
