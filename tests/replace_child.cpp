// A process that replaces one file in its current directory and is ended
// part-way, the way a user or the system ends d88cut: the output file tests
// run it and look at what it leaves.
//
//   d88cut_replace_child NAME SIZE STEP HOW [named]
//
// STEP is "write" (just after the first bytes are written) or "rename"
// (just before the file takes NAME). HOW is a signal name on POSIX (SIGINT,
// SIGTERM, SIGHUP, SIGKILL); on Windows "terminate" (TerminateProcess) or
// "exit" (another thread ends the process, as the console's Ctrl-C, Ctrl-Break
// and close handling does). "named" makes the system seem to have no unnamed
// files. A run that is not ended exits with 0 when the file was replaced,
// else 1; a malformed command line exits with 2.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>

#include <cerrno>
#endif

#include "platform/output_file.h"

namespace {

struct Ending {
    std::string step;
    std::string how;
    bool named = false;
};

#ifdef _WIN32

// What the tests look for in a process that ended this way.
constexpr int kExitCode = 77;

DWORD WINAPI endProcess(void*) {
    platform::holdReplacementsForExit();
    ExitProcess(kExitCode);
    return 0;
}

void end(const Ending& e) {
    if (e.how == "terminate") {
        TerminateProcess(GetCurrentProcess(), kExitCode);
    } else {
        CreateThread(nullptr, 0, endProcess, nullptr, 0, nullptr);
        // Long enough for the other thread to end the process, unless it is
        // made to wait for this one.
        Sleep(500);
    }
}

#else

int signalNamed(const std::string& name) {
    if (name == "SIGINT") {
        return SIGINT;
    }
    if (name == "SIGTERM") {
        return SIGTERM;
    }
    if (name == "SIGHUP") {
        return SIGHUP;
    }
    if (name == "SIGKILL") {
        return SIGKILL;
    }
    return 0;
}

void end(const Ending& e) {
    raise(signalNamed(e.how));
}

#endif

class EndingOps : public platform::FileOps {
  public:
    explicit EndingOps(const Ending& ending) : ending_(ending) {}

    int write(platform::FileHandle handle, const std::uint8_t* data, std::size_t size,
              std::size_t& written) override {
        const int error = FileOps::write(handle, data, size, written);
        if (ending_.step == "write" && !ended_) {
            ended_ = true;
            end(ending_);
        }
        return error;
    }

    int rename(platform::FileHandle handle, const char* from, const char* to) override {
        if (ending_.step == "rename") {
            end(ending_);
        }
        return FileOps::rename(handle, from, to);
    }

#ifndef _WIN32
    int createUnnamed(platform::FileHandle& handle) override {
        if (ending_.named) {
            handle = platform::kNoFile;
            return EOPNOTSUPP;
        }
        return FileOps::createUnnamed(handle);
    }
#endif

  private:
    Ending ending_;
    bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return 2;
    }
    Ending ending;
    ending.step = argv[3];
    ending.how = argv[4];
    ending.named = argc > 5 && std::strcmp(argv[5], "named") == 0;
#ifndef _WIN32
    const int signal = signalNamed(ending.how);
    if (signal == 0) {
        return 2;
    }
    // As d88cut is usually started: a signal ignored by whoever started the
    // tests would make the test say nothing.
    ::signal(signal, SIG_DFL);
#endif
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)));
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    EndingOps ops(ending);
    const platform::WriteOutcome outcome =
        platform::replaceFile(argv[1], data.data(), data.size(), ops);
#ifdef _WIN32
    if (ending.how == "exit") {
        // The other thread ends the process once the replacement is done.
        Sleep(10000);
    }
#endif
    return outcome.ok ? 0 : 1;
}
