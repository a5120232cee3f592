#include <string>
#include <vector>

#include "cutter/console_texts.h"
#include "cutter/driver.h"
#include "platform/console.h"
#include "platform/utf8_path.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& a : args) {
        pointers.push_back(a.c_str());
    }
    pointers.push_back(nullptr);
    platform::ConsoleStream out(platform::Stream::kOut, cutter::kConsoleTexts);
    platform::ConsoleStream err(platform::Stream::kErr, cutter::kConsoleTexts);
    // Progress written before a warning comes out before it, as with
    // std::cout and std::cerr.
    err.tie(&out);
    cutter::CutRun run(out, err);
    run.escapeNames = err.isTerminal();
    const int status = cutter::runCutter(run, static_cast<int>(args.size()), pointers.data());
    // A run whose messages were lost is not a full run.
    return platform::finishConsole("d88cut", out, err, status);
}
