#include <string>
#include <vector>

#include "cutter/closing_word.h"
#include "cutter/console_texts.h"
#include "cutter/driver.h"
#include "platform/console.h"
#include "platform/folder_access.h"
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
    // A person at a console is told what came of the run; a script reads
    // the exit status and the lines above, which stay as they are.
    // Japanese needs a terminal that shows UTF-8: a Windows console always
    // does.
    const platform::Language language = platform::languageShownOn(err);
    if (err.isTerminal()) {
        run.end.folder = platform::currentFolder();
        // Asked only when it may explain why nothing could be written.
        if (run.tally.written.empty() && !run.tally.writeErrors.empty()) {
            run.end.folderWritable = platform::mayCreateIn(".");
        }
        run.end.ownWindow = platform::ownConsoleWindow();
        for (const std::string& line : cutter::closingWord(run.tally, run.end, language)) {
            err << line;
        }
    }
    // A run whose messages were lost is not a full run.
    const int exitStatus = platform::finishConsole("d88cut", out, err, status);
    platform::holdOwnConsoleWindow(err, language);
    return exitStatus;
}
