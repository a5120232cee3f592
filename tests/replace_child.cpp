// A process that replaces one file in its current directory, for the output
// file tests, which fail or end it part-way and look at what it leaves: on
// Linux with strace from outside, on Windows through the steps of
// platform/replace_steps.h.
//
//   d88cut_replace_child NAME SIZE [OPTION...]
//
// It writes SIZE bytes (byte i is i * 7 + 1) as NAME and prints "replaced"
// or "failed ERRNO REASON" for each replacement ("failed ERRNO REASON in an
// append-only folder" where the outcome says so), then "descriptors left"
// if it ends with a file open that it did not have before. Options:
//
//   times=N       replaces the file N times
//   clean         removes stale temporaries before each replacement
//   ignore        (POSIX) ignores the signals that end a process and that
//                 a user, a shell or a limit sends (SIGHUP, SIGINT, SIGTERM,
//                 SIGQUIT, ...), as nohup does for one; else they have their
//                 default action, as they usually have
//   limit=BYTES   (POSIX) no file grows past BYTES (RLIMIT_FSIZE)
//   umask=OCTAL   (POSIX)
//   fail=STEP:ERRNO:FIRST[:LAST]
//                 (Windows) calls FIRST to LAST (from 1; LAST is FIRST if
//                 not given) of STEP fail with ERRNO; STEP is random,
//                 create, discard, write, keep, rename or remove
//   short=BYTES   (Windows) no write takes more than BYTES
//   taken=N       (Windows) the first N names tried for a temporary are
//                 found taken: another run's file is there
//   end=STEP:HOW  (Windows) ends the process at STEP, "write" (after the
//                 first bytes are written) or "rename" (just before it), by
//                 HOW: "terminate" (TerminateProcess) or "exit" (another
//                 thread ends the process, as the console's Ctrl-C,
//                 Ctrl-Break and close handling does)
//
// On Linux the replacements' system calls follow one to access() of the
// path "replacement begins", by which the tests tell them from the
// loader's. On Windows each step is printed as it is taken: "STEP NAME".
// The exit status is 0 when every replacement succeeded, 1 when one failed,
// 77 when ended on Windows, 2 for a malformed command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/replace_steps.h"
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/output_file.h"

namespace {

struct Options {
    int times = 1;
    bool clean = false;
    bool ignore = false;
    long long limit = -1;
    long umask = -1;
    struct Failure {
        std::string step;
        int error = 0;
        int first = 0;
        int last = 0;
    };
    std::vector<Failure> failures;
    std::size_t shortWrites = 0;
    int taken = 0;
    std::string endStep;
    std::string endHow;
};

bool startsWith(const char* arg, const char* prefix, const char** rest) {
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(arg, prefix, length) != 0) {
        return false;
    }
    *rest = arg + length;
    return true;
}

// STEP:ERRNO:FIRST[:LAST]
bool parseFail(const char* text, Options& options) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        return false;
    }
    Options::Failure f;
    f.step.assign(text, colon);
    char* end = nullptr;
    f.error = static_cast<int>(std::strtol(colon + 1, &end, 10));
    if (*end != ':') {
        return false;
    }
    f.first = static_cast<int>(std::strtol(end + 1, &end, 10));
    f.last = *end == ':' ? static_cast<int>(std::strtol(end + 1, &end, 10)) : f.first;
    options.failures.push_back(f);
    return *end == '\0' && f.error > 0 && f.first > 0;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 3; i < argc; ++i) {
        const char* rest = nullptr;
        if (std::strcmp(argv[i], "clean") == 0) {
            options.clean = true;
        } else if (std::strcmp(argv[i], "ignore") == 0) {
            options.ignore = true;
        } else if (startsWith(argv[i], "times=", &rest)) {
            options.times = std::atoi(rest);
        } else if (startsWith(argv[i], "limit=", &rest)) {
            options.limit = std::atoll(rest);
        } else if (startsWith(argv[i], "umask=", &rest)) {
            options.umask = std::strtol(rest, nullptr, 8);
        } else if (startsWith(argv[i], "fail=", &rest)) {
            if (!parseFail(rest, options)) {
                return false;
            }
        } else if (startsWith(argv[i], "short=", &rest)) {
            options.shortWrites = static_cast<std::size_t>(std::atoll(rest));
        } else if (startsWith(argv[i], "taken=", &rest)) {
            options.taken = std::atoi(rest);
        } else if (startsWith(argv[i], "end=", &rest)) {
            const char* colon = std::strchr(rest, ':');
            if (colon == nullptr) {
                return false;
            }
            options.endStep.assign(rest, colon);
            options.endHow = colon + 1;
        } else {
            return false;
        }
    }
    return options.times > 0;
}

Options options;

#ifdef _WIN32

// What the tests look for in a process that ended this way.
constexpr int kEndedStatus = 77;

DWORD WINAPI endProcess(void*) {
    platform::holdReplacementsForExit();
    ExitProcess(kEndedStatus);
    return 0;
}

void end() {
    std::fflush(stdout);
    if (options.endHow == "terminate") {
        TerminateProcess(GetCurrentProcess(), kEndedStatus);
    } else {
        CreateThread(nullptr, 0, endProcess, nullptr, 0, nullptr);
        // Long enough for the other thread to end the process, unless it is
        // made to wait for this one.
        Sleep(500);
    }
}

const char* stepName(platform::ReplaceStep step) {
    using platform::ReplaceStep;
    switch (step) {
        case ReplaceStep::kRandom:
            return "random";
        case ReplaceStep::kCreate:
            return "create";
        case ReplaceStep::kDiscard:
            return "discard";
        case ReplaceStep::kWrite:
            return "write";
        case ReplaceStep::kKeep:
            return "keep";
        case ReplaceStep::kRename:
            return "rename";
        case ReplaceStep::kRemove:
            return "remove";
    }
    return "?";
}

int stepFault(platform::ReplaceStep step, const char* name, std::size_t& size) {
    static int calls[8] = {};
    static int taken = 0;
    const std::string what = stepName(step);
    const int call = ++calls[static_cast<int>(step)];
    if (step == platform::ReplaceStep::kCreate && taken < options.taken) {
        ++taken;
        // Another run got there first.
        std::FILE* other = std::fopen(name, "wb");
        std::fputs("another run's file\n", other);
        std::fclose(other);
        std::printf("taken %s\n", name);
        return EEXIST;
    }
    if (what != "write" && what != "random") {
        std::printf("%s %s\n", what.c_str(), name);
    }
    if (what == options.endStep && (what == "rename" || call == 2)) {
        end();
    }
    if (step == platform::ReplaceStep::kWrite) {
        if (options.endStep == "write" && call == 1) {
            size /= 2;  // the first bytes; the end comes at the next write
        }
        if (options.shortWrites != 0 && size > options.shortWrites) {
            size = options.shortWrites;
        }
    }
    for (const Options::Failure& f : options.failures) {
        if (what == f.step && call >= f.first && call <= f.last) {
            return f.error;
        }
    }
    return 0;
}

bool prepare() {
    platform::setReplaceStepFault(stepFault);
    return true;
}

// Handles of every kind the process has open.
long openHandles() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<long>(count);
}

void beginReplacing() {}

#else

bool prepare() {
    // As d88cut is usually started: a signal ignored by whoever started the
    // tests would make a test of its handling say nothing.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGXCPU, SIGPROF}) {
        ::signal(signal, options.ignore ? SIG_IGN : SIG_DFL);
    }
    // A signal that dumps core leaves no core file among the files a test
    // looks at.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options.limit >= 0) {
        const rlimit limit = {static_cast<rlim_t>(options.limit),
                              static_cast<rlim_t>(options.limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
    }
    if (options.umask >= 0) {
        ::umask(static_cast<mode_t>(options.umask));
    }
    return true;
}

// The lowest descriptor free: one more is taken while a file is left open.
long openHandles() {
    const int probe = dup(2);
    close(probe);
    return probe;
}

void beginReplacing() {
    access("replacement begins", F_OK);
}

#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !parse(argc, argv, options) || !prepare()) {
        return 2;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)));
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const long handles = openHandles();
    beginReplacing();
    bool allReplaced = true;
    for (int i = 0; i < options.times; ++i) {
        if (options.clean) {
            platform::removeStaleTemporaries();
        }
        const platform::WriteOutcome outcome =
            platform::replaceFile(argv[1], data.data(), data.size());
        if (outcome.ok) {
            std::printf("replaced\n");
        } else {
            std::printf("failed %d %s%s\n", outcome.error, outcome.reason.c_str(),
                        outcome.appendOnlyFolder ? " in an append-only folder" : "");
            allReplaced = false;
        }
    }
#ifdef _WIN32
    if (options.endHow == "exit") {
        // The other thread ends the process once the replacement is done.
        std::fflush(stdout);
        Sleep(10000);
    }
#endif
    if (openHandles() != handles) {
        std::printf("descriptors left\n");
    }
    return allReplaced ? 0 : 1;
}
