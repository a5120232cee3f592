// Output files: a name holds its old or its complete new content, whatever
// fails, and the identity that keeps the image from being written over.
//
// Where a step is made to fail, a child process replaces the file
// (replace_child.cpp): on Linux strace fails its system calls from outside;
// on Windows, where no tool does that under wine, the child fails the steps
// of platform/replace_steps.h from inside.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "platform/access_list.h"
#include "platform/temporary_names.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using platform::FileIdentity;
using platform::identityOf;
using platform::replaceFile;
using platform::WriteOutcome;
using testsupport::bytesEqual;
using testsupport::TempDir;
using testsupport::utf8;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Starts with the bytes a text-mode write would change, so a file that went
// through one on Windows differs.
Bytes content(std::size_t size, unsigned seed) {
    static const std::uint8_t text[] = {0x0A, 0x0D, 0x1A, 0x0D, 0x0A, 0x00};
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = i < sizeof text ? text[i] : static_cast<std::uint8_t>(i * 131 + seed + (i >> 8));
    }
    return bytes;
}

// What the child writes: byte i is i * 7 + 1.
Bytes childContent(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// Every name in `dir`, of whatever kind, so a temporary left behind shows.
std::set<std::string> entries(const fs::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(utf8(entry.path().filename()));
    }
    return names;
}

// Files a test made read-only are made writable first: Windows removes no
// read-only file.
void clear(const fs::path& dir = ".") {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::error_code ignored;
        if (!fs::is_symlink(entry.symlink_status())) {
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
        fs::remove_all(entry.path());
    }
}

WriteOutcome replace(const char* name, const Bytes& bytes) {
    return replaceFile(name, bytes.data(), bytes.size());
}

// When the folder was last changed: a temporary created and removed again
// changes it as much as one left behind.
fs::file_time_type folderStamp() {
    return fs::last_write_time(".");
}

const std::regex kTemporaryName("\\.d88cut-[0-9a-v]{16}\\.tmp");

// The cutter writes into the current directory; so do these tests.
class OutputFileTest : public ::testing::Test {
  protected:
    OutputFileTest() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~OutputFileTest() override { fs::current_path(previous_); }

    TempDir dir_;
    TempDir elsewhere_;
    fs::path previous_;
};

// ---------------------------------------------------------------------------
// The child, and its steps made to fail.

// One system call strace fails or interrupts: the run's own calls from
// `first` (from 1) to `last` (0: `first` alone; -1: every one from `first`
// on). `action` is strace's: "error=EIO", "retval=0", "signal=SIGINT".
struct Injection {
    std::string call;
    std::string action;
    int first = 1;
    int last = 0;
};

struct ChildRun {
    int status = -1;
    std::string err;
    std::vector<std::string> outcomes;  // "replaced", or "failed ERRNO REASON"
    bool descriptorsLeft = false;
    std::vector<std::string> tried;  // every name tried for a temporary, in order
    std::vector<std::string> taken;  // of them, those another run had (Windows)
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> removed;
    std::vector<std::string> creationModes;  // of each temporary, as strace shows it (Linux)
};

std::string outcomeLine(int error) {
    return error == 0 ? "replaced" : "failed " + std::to_string(error) + " " + std::strerror(error);
}

std::vector<std::string> lines(const std::string& text) {
    return testsupport::linesOf(testsupport::normalizeNewlines(text));
}

#ifndef _WIN32

using testsupport::findOnPath;

const std::string& strace() {
    static const std::string path = findOnPath("strace");
    return path;
}

// Leaks are not looked for under a tracer, which LeakSanitizer cannot run
// beside.
void quietSanitizer() {
    static const bool set = setenv("ASAN_OPTIONS", "detect_leaks=0:symbolize=0", 1) == 0;
    (void)set;
}

// How often the child makes each system call before its replacements
// begin: the loader's and the C library's own calls, the same every run.
const std::map<std::string, int>& callsBeforeReplacing() {
    static const std::map<std::string, int> counts = [] {
        std::map<std::string, int> calls;
        quietSanitizer();
        TempDir dir;
        const std::string log = dir.file("trace.log");
        testsupport::runProcess(
            strace(),
            {"-qq", "-o", log, testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME), "MA100", "0"},
            dir.path());
        const Bytes bytes = readBytes(log);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        const std::regex call("^([a-z0-9_]+)\\(.*");
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"replacement begins\"") != std::string::npos) {
                break;
            }
            std::smatch m;
            if (std::regex_match(line, m, call)) {
                ++calls[m[1].str()];
            }
        }
        return calls;
    }();
    return counts;
}

std::string whenOf(const Injection& injection) {
    const auto before = callsBeforeReplacing().find(injection.call);
    const int skipped = before == callsBeforeReplacing().end() ? 0 : before->second;
    std::string when = std::to_string(skipped + injection.first);
    if (injection.last < 0) {
        when += "+";
    } else if (injection.last > injection.first) {
        when += ".." + std::to_string(skipped + injection.last);
    }
    return when;
}

// The first string in `args`, as strace shows it, and the second.
std::vector<std::string> pathsIn(const std::string& args) {
    std::vector<std::string> paths;
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        paths.push_back((*it)[1].str());
    }
    return paths;
}

void readTrace(const std::string& log, ChildRun& run) {
    const Bytes bytes = readBytes(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    const std::regex call("^([a-z0-9_]+)\\((.*)\\) += (.*)$");
    bool replacing = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call)) {
            continue;
        }
        const std::string name = m[1].str();
        const std::vector<std::string> paths = pathsIn(m[2].str());
        if (paths.size() == 1 && paths[0] == "replacement begins") {
            replacing = true;
        } else if (!replacing || paths.empty()) {
            continue;
        } else if (name == "openat" && m[2].str().find("O_EXCL") != std::string::npos) {
            run.tried.push_back(paths[0]);
            const std::string args = m[2].str();
            run.creationModes.push_back(args.substr(args.rfind(' ') + 1));
        } else if ((name == "rename" || name == "renameat" || name == "renameat2") &&
                   paths.size() == 2) {
            run.renames.emplace_back(paths[0], paths[1]);
        } else if (name == "unlink" || name == "unlinkat") {
            run.removed.push_back(paths[0]);
        }
    }
}

// As `user`, when given, from a copy of the child anyone may run.
ChildRun runChild(const fs::path& dir, const std::vector<std::string>& childArgs,
                  const std::vector<Injection>& injections,
                  const testsupport::PlainUser* user = nullptr) {
    quietSanitizer();
    TempDir logs;
    const std::string log = logs.file("trace.log");
    std::string child = testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME);
    if (user != nullptr) {
        testsupport::giveTo(*user, logs.path());
        const fs::path copy = logs.path() / fs::u8path(child).filename();
        fs::copy_file(fs::u8path(child), copy);
        child = utf8(copy);
    }
    std::string traced = "openat,rename,renameat,renameat2,unlink,unlinkat,access";
    std::vector<std::string> args = {"-qq", "-o", log};
    for (const Injection& i : injections) {
        traced += "," + i.call;
        args.push_back("-e");
        args.push_back("inject=" + i.call + ":" + i.action + ":when=" + whenOf(i));
    }
    args.insert(args.begin() + 3, {"-e", "trace=" + traced});
    args.push_back(child);
    args.insert(args.end(), childArgs.begin(), childArgs.end());
    const testsupport::ProcessResult r = user != nullptr
                                             ? testsupport::runProcessAs(*user, strace(), args, dir)
                                             : testsupport::runProcess(strace(), args, dir);
    ChildRun run;
    run.status = r.exitStatus;
    run.err = r.err;
    for (const std::string& line : lines(r.out)) {
        if (line == "descriptors left") {
            run.descriptorsLeft = true;
        } else {
            run.outcomes.push_back(line);
        }
    }
    readTrace(log, run);
    return run;
}

#else

ChildRun runChild(const fs::path& dir, const std::vector<std::string>& childArgs,
                  const std::vector<Injection>&) {
    const testsupport::ProcessResult r =
        testsupport::runProcess(testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME), childArgs, dir);
    ChildRun run;
    run.status = r.exitStatus;
    run.err = r.err;
    for (const std::string& line : lines(r.out)) {
        const std::size_t space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string name = space == std::string::npos ? "" : line.substr(space + 1);
        if (line == "descriptors left") {
            run.descriptorsLeft = true;
        } else if (step == "create" || step == "taken") {
            run.tried.push_back(name);
            if (step == "taken") {
                run.taken.push_back(name);
            }
        } else if (step == "rename") {
            run.renames.emplace_back(run.tried.empty() ? "" : run.tried.back(), name);
        } else if (step == "remove") {
            run.removed.push_back(name);
        } else if (step == "replaced" || step == "failed") {
            run.outcomes.push_back(line);
        }
    }
    return run;
}

#endif

// Whether this system has a way to fail the step; a test skips it if not.
bool canFailFromOutside() {
#ifdef _WIN32
    return true;
#else
    return !strace().empty();
#endif
}

// How one case makes its step fail on each system: on Linux by strace's
// injections, on Windows by the child's options. A case that has neither
// for this system is not run on it.
struct Fault {
    std::vector<Injection> injections;
    std::vector<std::string> linuxOptions;
    std::vector<std::string> windowsOptions;
    bool onLinux = false;
    bool onWindows = false;

    bool here() const {
#ifdef _WIN32
        return onWindows;
#else
        return onLinux;
#endif
    }
    std::vector<std::string> options() const {
#ifdef _WIN32
        return windowsOptions;
#else
        return linuxOptions;
#endif
    }
};

Fault noFault() {
    Fault f;
    f.onLinux = f.onWindows = true;
    return f;
}

Fault linuxFault(std::vector<Injection> injections, std::vector<std::string> options = {}) {
    Fault f;
    f.injections = std::move(injections);
    f.linuxOptions = std::move(options);
    f.onLinux = true;
    return f;
}

Fault windowsFault(std::vector<std::string> options) {
    Fault f;
    f.windowsOptions = std::move(options);
    f.onWindows = true;
    return f;
}

Fault both(Fault linux, const Fault& windows) {
    linux.windowsOptions = windows.windowsOptions;
    linux.onWindows = true;
    return linux;
}

// What the old file is before a run.
struct OldFile {
    bool present = true;
    unsigned mode = 0;        // 0: as created
    bool otherOwner = false;  // another user's and group's (root gives it)
};

// Sets up the old file; false when this user cannot.
bool putOldFile(const OldFile& old, const Bytes& bytes) {
    if (!old.present) {
        return true;
    }
    writeBytes("MA100", bytes);
#ifndef _WIN32
    if (old.otherOwner && chown("MA100", 12345, 23456) != 0) {
        return false;
    }
    if (old.mode != 0) {
        chmod("MA100", static_cast<mode_t>(old.mode));
    }
#else
    if (old.otherOwner) {
        return false;
    }
    if (old.mode != 0 && (old.mode & 0200) == 0) {
        fs::permissions("MA100", fs::perms::owner_write, fs::perm_options::remove);
    }
#endif
    return true;
}

struct FailureCase {
    const char* what;
    Fault fault;
    int error;
    OldFile old;
    bool needsOldFile = false;  // the step is only taken over an old file
    // strace's failed close does not close: its descriptor is left open.
    bool descriptorKept = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceFailureTest : public OutputFileTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplaceFailureTest, LeavesTheOldFileAndNoTemporary) {
    const FailureCase& c = GetParam();
    if (!c.fault.here()) {
        GTEST_SKIP() << "this step is failed on the other system";
    }
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes old = content(3000, 1);
    for (const bool oldPresent : {true, false}) {
        if (!oldPresent && c.needsOldFile) {
            continue;
        }
        SCOPED_TRACE(oldPresent ? "over an old file" : "with no old file");
        clear();
        OldFile setup = c.old;
        setup.present = oldPresent;
        if (!putOldFile(setup, old)) {
            GTEST_SKIP() << "giving a file to another user takes root";
        }
        std::vector<std::string> args = {"MA100", "5120"};
        const std::vector<std::string> options = c.fault.options();
        args.insert(args.end(), options.begin(), options.end());
        const ChildRun run = runChild(dir_.path(), args, c.fault.injections);

        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.outcomes, std::vector<std::string>{outcomeLine(c.error)});
        EXPECT_TRUE(c.descriptorKept || !run.descriptorsLeft);

        std::set<std::string> expected(run.taken.begin(), run.taken.end());
        if (oldPresent) {
            expected.insert("MA100");
            EXPECT_TRUE(bytesEqual(old, readBytes("MA100")));
        }
        EXPECT_EQ(entries(), expected);
        // Names that were taken are not this run's to remove.
        for (const std::string& name : run.removed) {
            EXPECT_EQ(std::count(run.tried.begin(), run.tried.end(), name), 1) << name;
            EXPECT_EQ(std::count(run.taken.begin(), run.taken.end(), name), 0) << name;
        }
        for (const std::string& name : run.taken) {
            EXPECT_TRUE(bytesEqual(testsupport::toBytes("another run's file\n"), readBytes(name)))
                << name;
        }
    }
}

Injection fails(const std::string& call, const std::string& error, int first = 1, int last = 0) {
    return Injection{call, "error=" + error, first, last};
}

std::vector<FailureCase> failureCases() {
    const OldFile asCreated;
    OldFile readOnly;
    readOnly.mode = 0444;
    OldFile othersFile;
    othersFile.otherOwner = true;
    // More than the umask lets a new file have: the mode must be set.
    OldFile widerThanTheUmask;
    widerThanTheUmask.mode = 0666;
    std::vector<FailureCase> cases = {
        {"random_source_fails",
         both(linuxFault({fails("getrandom", "EIO")}), windowsFault({"fail=random:5:1"})), EIO,
         asCreated},
        // Real on Windows: the read-only attribute. Root may write a file of
        // mode 0444, so the check is made to say what it says to others.
        {"read_only_file", both(linuxFault({fails("faccessat2", "EACCES")}), windowsFault({})),
         EACCES, readOnly, true},
        {"create_refused",
         both(linuxFault({fails("openat", "EACCES")}), windowsFault({"fail=create:13:1"})), EACCES,
         asCreated},
        {"every_temporary_name_taken",
         both(linuxFault({fails("openat", "EEXIST", 1, -1)}), windowsFault({"taken=1000"})), EEXIST,
         asCreated},
        {"first_write_disk_full",
         both(linuxFault({fails("write", "ENOSPC")}), windowsFault({"fail=write:28:1"})), ENOSPC,
         asCreated},
        // After a short write: on Linux the file size limit makes it.
        {"later_write_disk_full",
         both(linuxFault({fails("write", "ENOSPC", 2)}, {"limit=1000"}),
              windowsFault({"short=1000", "fail=write:28:4"})),
         ENOSPC, asCreated},
        {"write_io_error",
         both(linuxFault({fails("write", "EIO", 2)}, {"limit=512"}),
              windowsFault({"short=512", "fail=write:5:2"})),
         EIO, asCreated},
        // The file size limit (ulimit -f) fails a write that would pass it.
        {"file_size_limit_passed", linuxFault({}, {"limit=1000"}), EFBIG, asCreated},
        {"rename_refused",
         both(linuxFault({fails("rename", "EACCES")}), windowsFault({"fail=rename:13:1"})), EACCES,
         asCreated},
        {"cannot_be_kept_past_its_close", windowsFault({"fail=keep:5:1"}), EIO, asCreated},
        // A write that takes nothing would take nothing forever.
        {"write_takes_nothing", linuxFault({Injection{"write", "retval=0"}}), EIO, asCreated},
        {"name_cannot_be_looked_at", linuxFault({fails("newfstatat", "EIO")}), EIO, asCreated},
        {"owner_change_io_error", linuxFault({fails("fchown", "EIO")}), EIO, othersFile, true},
        {"mode_change_refused", linuxFault({fails("fchmod", "EPERM")}, {"umask=022"}), EPERM,
         widerThanTheUmask, true},
        // The lstat of the name, then the fstat of the new file.
        {"open_file_cannot_be_looked_at", linuxFault({fails("newfstatat", "EIO", 2)}), EIO,
         asCreated, true},
        {"no_descriptor_left", linuxFault({fails("fcntl", "EMFILE")}), EMFILE, asCreated},
        // Closing comes after the rename on Windows, where it reports
        // nothing a write did not.
        {"close_io_error", linuxFault({fails("close", "EIO")}), EIO, asCreated, false, true},
        {"close_disk_full", linuxFault({fails("close", "ENOSPC")}), ENOSPC, asCreated, false, true},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ReplaceFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.what);
                         });

struct SuccessCase {
    const char* what;
    std::size_t size;
    Fault fault;
    bool oldPresent;
    OldFile old = OldFile{};
    std::size_t tries = 1;    // names tried for the temporary
    std::size_t givenUp = 0;  // temporaries made, then removed for another
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceSuccessTest : public OutputFileTest,
                           public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ReplaceSuccessTest, WritesExactlyTheNewBytes) {
    const SuccessCase& c = GetParam();
    if (!c.fault.here()) {
        GTEST_SKIP() << "this step is failed on the other system";
    }
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    OldFile old = c.old;
    old.present = c.oldPresent;
    // Longer than any new content, so a file written in place would keep a
    // tail of it.
    if (!putOldFile(old, content(8000, 4))) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    std::vector<std::string> args = {"MA100", std::to_string(c.size)};
    const std::vector<std::string> options = c.fault.options();
    args.insert(args.end(), options.begin(), options.end());
    const ChildRun run = runChild(dir_.path(), args, c.fault.injections);

    ASSERT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(bytesEqual(childContent(c.size), readBytes("MA100")));
    EXPECT_FALSE(run.descriptorsLeft);
    // Nothing but temporaries of its own that it gave up.
    EXPECT_EQ(run.removed.size(), c.givenUp);
    for (const std::string& name : run.removed) {
        EXPECT_EQ(std::count(run.tried.begin(), run.tried.end() - 1, name), 1) << name;
    }

    std::set<std::string> expected(run.taken.begin(), run.taken.end());
    expected.insert("MA100");
    EXPECT_EQ(entries(), expected);

    // Each temporary is a fresh name of the tool's own, in this directory.
    const std::set<std::string> distinct(run.tried.begin(), run.tried.end());
    EXPECT_EQ(distinct.size(), run.tried.size());
    EXPECT_EQ(run.tried.size(), c.tries);
    for (const std::string& name : run.tried) {
        EXPECT_TRUE(std::regex_match(name, kTemporaryName)) << name;
    }
    ASSERT_EQ(run.renames.size(), 1u);
    ASSERT_FALSE(run.tried.empty());
    EXPECT_EQ(run.renames[0].first, run.tried.back());
    EXPECT_EQ(run.renames[0].second, "MA100");
}

std::vector<SuccessCase> successCases() {
    OldFile othersFile;
    othersFile.otherOwner = true;
    return {
        {"empty_over_old", 0, noFault(), true},
        {"one_byte_new", 1, noFault(), false},
        {"driver_size_over_longer_old", 5120, noFault(), true},
        // Linux writes to a file in whole unless a signal or a limit cuts
        // a write short, and the limit fails the next one: there a write is
        // interrupted.
        {"short_and_interrupted_writes", 5120,
         both(linuxFault({Injection{"write", "error=EINTR"}}), windowsFault({"short=7"})), true},
        {"one_megabyte", 1u << 20, noFault(), true},
        {"temporary_names_taken", 768,
         both(linuxFault({fails("openat", "EEXIST", 1, 2)}), windowsFault({"taken=2"})), true,
         OldFile{}, 3},
        // Then a killed run leaves its temporary to the next run's cleaner.
        {"no_delete_on_close", 768, windowsFault({"fail=discard:5:1"}), true},
        {"no_locks_here", 768, linuxFault({fails("flock", "ENOLCK")}), true},
        // Another run's cleaner locked it first: the run removes it and
        // takes another name.
        {"locked_by_a_cleaner_before_its_own_lock", 768,
         linuxFault({fails("flock", "EAGAIN", 1, 2)}), true, OldFile{}, 3, 2},
        {"owner_may_not_be_kept", 768, linuxFault({fails("fchown", "EPERM", 1, 2)}), true,
         othersFile},
        {"new_file", 768, noFault(), false},
    };
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaceSuccessTest, ::testing::ValuesIn(successCases()),
                         [](const ::testing::TestParamInfo<SuccessCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(OutputFileTest, FirstFailureIsReportedWhenTheTemporaryCannotBeRemoved) {
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    writeBytes("MA100", content(100, 5));
    // On Windows the temporary would go with its handle, and never be
    // removed by name, unless that fails too.
    const Fault fault =
        both(linuxFault({fails("rename", "EACCES"), fails("unlink", "EPERM")}),
             windowsFault({"fail=rename:13:1", "fail=discard:5:1:2", "fail=remove:1:1"}));
    std::vector<std::string> args = {"MA100", "200"};
    const std::vector<std::string> options = fault.options();
    args.insert(args.end(), options.begin(), options.end());
    const ChildRun run = runChild(dir_.path(), args, fault.injections);
    EXPECT_EQ(run.outcomes, std::vector<std::string>{outcomeLine(EACCES)});
    ASSERT_EQ(run.removed.size(), 1u);
    ASSERT_FALSE(run.tried.empty());
    EXPECT_EQ(run.removed[0], run.tried.back());
    EXPECT_TRUE(bytesEqual(content(100, 5), readBytes("MA100")));
}

// Names say nothing of the process or the time: another user cannot lay
// them out in advance, and a clash only costs another try.
TEST(TemporaryNames, ComeFromTheRandomBytesAlone) {
    const struct {
        std::uint8_t bytes[platform::kTemporaryRandomBytes];
        const char* name;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ".d88cut-0000000000000000.tmp"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         ".d88cut-vvvvvvvvvvvvvvvv.tmp"},
        {{0x00, 0x44, 0x32, 0x14, 0xC7, 0x42, 0x54, 0xB6, 0x35, 0xCF},
         ".d88cut-0123456789abcdef.tmp"},
        {{0x84, 0x65, 0x3A, 0x56, 0xD7, 0xC6, 0x75, 0xBE, 0x77, 0xDF},
         ".d88cut-ghijklmnopqrstuv.tmp"},
    };
    for (const auto& c : cases) {
        platform::TemporaryName name;
        platform::temporaryNameFrom(c.bytes, name);
        EXPECT_STREQ(name, c.name);
    }
}

#ifndef _WIN32
// A run that cannot lock the temporary it created, because another run's
// cleaner locked it first, removes it (the cleaner leaves an empty one
// younger than a minute alone) and takes another name: however often that
// happens, no temporary is left.
TEST_F(OutputFileTest, TemporaryLockedByAnotherRunsCleanerIsNotLeft) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    for (const int times : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(times) + " locked first");
        clear();
        const ChildRun run =
            runChild(dir_.path(), {"MA100", "768"}, {fails("flock", "EAGAIN", 1, times)});
        EXPECT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
        std::set<std::string> left = entries();
        left.erase("MA100");
        EXPECT_EQ(left.size(), 0u);
        EXPECT_EQ(run.tried.size(), static_cast<std::size_t>(times + 1));
        EXPECT_EQ(run.removed.size(), static_cast<std::size_t>(times));
    }
}
#endif

#ifndef _WIN32
// Runs that write and clean in one folder at once leave nothing but their
// file: no cleaner takes a live run's temporary, and no run leaves one.
TEST_F(OutputFileTest, ConcurrentRunsLeaveNoTemporary) {
    const std::string child = testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME);
    std::vector<pid_t> runs;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(child.c_str(), child.c_str(), "MA100", "3000", "times=150", "clean",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        runs.push_back(pid);
    }
    int failed = 0;
    for (const pid_t pid : runs) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    EXPECT_TRUE(bytesEqual(childContent(3000), readBytes("MA100")));
}
#endif

// An ACL as the system keeps it: version 2, then tag, rights and id of
// each entry, little-endian.
Bytes accessList(const std::vector<std::array<unsigned, 3>>& entries) {
    Bytes acl = {2, 0, 0, 0};
    for (const auto& [tag, rights, id] : entries) {
        for (const unsigned value :
             {tag, tag >> 8, rights, rights >> 8, id, id >> 8, id >> 16, id >> 24}) {
            acl.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return acl;
}

TEST(AccessLists, WithoutThemTheModeGivesNoOneMore) {
    constexpr unsigned kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08,
                       kMask = 0x10, kOther = 0x20, kAny = 0xFFFFFFFF;
    const struct {
        const char* what;
        Bytes acl;
        unsigned mode;
        bool read;
        unsigned narrowed;
    } cases[] = {
        {"no named entry",
         accessList({{kOwner, 6, kAny}, {kOwningGroup, 4, kAny}, {kOther, 4, kAny}}), 0644, true,
         0644},
        // setfacl -m u:nobody:rw- on 0640: the mode's group bits are the mask.
        {"a named user may write",
         accessList({{kOwner, 6, kAny},
                     {kUser, 6, 65534},
                     {kOwningGroup, 4, kAny},
                     {kMask, 6, kAny},
                     {kOther, 0, kAny}}),
         0660, true, 0640},
        {"a named user may not read what others may",
         accessList({{kOwner, 6, kAny},
                     {kUser, 0, 65534},
                     {kOwningGroup, 4, kAny},
                     {kMask, 4, kAny},
                     {kOther, 4, kAny}}),
         0644, true, 0600},
        // The mask cuts the owning group's rwx and the named group's.
        {"a named group under a mask",
         accessList({{kOwner, 7, kAny},
                     {kOwningGroup, 7, kAny},
                     {kGroup, 7, 100},
                     {kMask, 5, kAny},
                     {kOther, 5, kAny}}),
         04755, true, 04755},
        {"the owner's bits and the special bits stay",
         accessList({{kOwner, 5, kAny},
                     {kUser, 1, 12345},
                     {kOwningGroup, 7, kAny},
                     {kMask, 7, kAny},
                     {kOther, 7, kAny}}),
         01577, true, 01511},
        {"another version", Bytes{1, 0, 0, 0}, 0644, false, 0},
        {"a cut entry", Bytes{2, 0, 0, 0, 1, 0, 6, 0}, 0644, false, 0},
        {"an unknown tag", accessList({{0x40, 7, kAny}}), 0644, false, 0},
        {"too short", Bytes{2, 0}, 0644, false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t narrowed = 0;
        EXPECT_EQ(platform::modeWithoutAccessList(c.acl.data(), c.acl.size(), c.mode, narrowed),
                  c.read)
            << c.what;
        if (c.read) {
            EXPECT_EQ(narrowed, c.narrowed) << c.what;
        }
    }
}

TEST_F(OutputFileTest, TemporaryNamesFromTheSystemNeverRepeat) {
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const ChildRun run = runChild(dir_.path(), {"MA100", "20", "times=300"}, {});
    EXPECT_EQ(run.outcomes, std::vector<std::string>(300, "replaced"));
    const std::set<std::string> distinct(run.tried.begin(), run.tried.end());
    EXPECT_EQ(distinct.size(), 300u);
    for (const std::string& name : run.tried) {
        EXPECT_TRUE(std::regex_match(name, kTemporaryName)) << name;
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
}

TEST_F(OutputFileTest, DirectoryUnderTheNameIsLeftAlone) {
    fs::create_directory("MA100");
    writeBytes(fs::path("MA100") / "inside", content(10, 7));
    const WriteOutcome outcome = replace("MA100", content(1792, 8));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EISDIR);
    EXPECT_EQ(outcome.reason, "Is a directory");
    EXPECT_TRUE(fs::is_directory("MA100"));
    EXPECT_TRUE(bytesEqual(content(10, 7), readBytes(fs::path("MA100") / "inside")));
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
}

TEST_F(OutputFileTest, FilesInARowLeaveOnlyTheirNames) {
    const char* names[] = {"DRIVER", "MA100", "MA101", "MB100", "MA302"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ASSERT_TRUE(replace(names[i], content(512 * (i + 1), static_cast<unsigned>(i))).ok);
    }
    EXPECT_EQ(entries(), std::set<std::string>(std::begin(names), std::end(names)));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_TRUE(
            bytesEqual(content(512 * (i + 1), static_cast<unsigned>(i)), readBytes(names[i])));
    }
}

TEST_F(OutputFileTest, HardLinkedNameIsReplacedNotWrittenThrough) {
    const fs::path target = elsewhere_.path() / "disks.d88";
    writeBytes(target, content(4000, 9));
    fs::create_hard_link(target, "MA100");
    ASSERT_TRUE(replace("MA100", content(1792, 10)).ok);
    EXPECT_TRUE(bytesEqual(content(4000, 9), readBytes(target)));
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_TRUE(bytesEqual(content(1792, 10), readBytes("MA100")));
}

#ifdef _WIN32

// Windows will not replace a file that is open without delete sharing, as
// the image is: the attempt fails cleanly.
TEST_F(OutputFileTest, OpenFileIsNotReplacedOnWindows) {
    writeBytes("MA100", content(4000, 11));
    std::FILE* open = std::fopen("MA100", "rb");
    ASSERT_NE(open, nullptr);
    const WriteOutcome outcome = replace("MA100", content(1792, 12));
    std::fclose(open);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EACCES);
    EXPECT_TRUE(bytesEqual(content(4000, 11), readBytes("MA100")));
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
}

#else

struct stat statOf(const fs::path& path) {
    struct stat info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(lstat(testsupport::utf8(path).c_str(), &info), 0) << path;
    return info;
}

std::string octal(unsigned mode) {
    std::ostringstream out;
    out << '0' << std::oct << mode;
    return out.str();
}

// Replaced as `sed -i` replaces a file: what the user set stays.
TEST_F(OutputFileTest, ReplacedFileKeepsItsMode) {
    const testsupport::ScopedUmask mask(022);
    const bool root = geteuid() == 0;
    for (const unsigned mode : {0600u, 0640u, 0644u, 0755u, 0711u, 0660u, 01644u, 04755u, 02755u,
                                06750u, 0400u, 0444u, 0000u}) {
        if ((mode & 0200u) == 0 && !root) {
            continue;  // refused: see the plain user's test
        }
        SCOPED_TRACE("mode " + octal(mode));
        clear();
        writeBytes("MA100", content(10, 13));
        ASSERT_EQ(chmod("MA100", static_cast<mode_t>(mode)), 0);
        const struct stat before = statOf("MA100");
        const WriteOutcome outcome = replace("MA100", content(20, 14));
        ASSERT_TRUE(outcome.ok) << outcome.reason;
        const struct stat after = statOf("MA100");
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(octal(after.st_mode & 07777u), octal(mode));
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
        EXPECT_TRUE(bytesEqual(content(20, 14), readBytes("MA100")));
        EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    }
}

// Nothing to keep: neither nothing, nor a symlink, which is replaced and
// whose target is none of the new file's business. The new file is made
// with the mode it keeps: nothing changes it.
TEST_F(OutputFileTest, NewFileHasTheUsualModeLessTheUmask) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const fs::path target = elsewhere_.path() / "target";
    enum class Before { kNothing, kDanglingSymlink, kSymlinkToAFile };
    for (const mode_t mask : {022, 027, 077, 002, 0}) {
        for (const Before before :
             {Before::kNothing, Before::kDanglingSymlink, Before::kSymlinkToAFile}) {
            SCOPED_TRACE("umask " + octal(mask) + ", case " +
                         std::to_string(static_cast<int>(before)));
            clear();
            clear(elsewhere_.path());
            if (before == Before::kDanglingSymlink) {
                fs::create_symlink(elsewhere_.path() / "absent", "MA100");
            } else if (before == Before::kSymlinkToAFile) {
                writeBytes(target, content(30, 15));
                ASSERT_EQ(chmod(testsupport::utf8(target).c_str(), 04710), 0);
                fs::create_symlink(target, "MA100");
            }
            // A failed fchmod or fchown would show in the outcome.
            const ChildRun run =
                runChild(dir_.path(), {"MA100", "20", "umask=" + octal(mask)},
                         {fails("fchmod", "EIO", 1, -1), fails("fchown", "EIO", 1, -1)});
            ASSERT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
            const struct stat after = statOf("MA100");
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(octal(after.st_mode & 07777u), octal(0666u & ~unsigned{mask}));
            EXPECT_EQ(after.st_uid, geteuid());
            if (before == Before::kSymlinkToAFile) {
                EXPECT_EQ(octal(statOf(target).st_mode & 07777u), octal(04710));
                EXPECT_TRUE(bytesEqual(content(30, 15), readBytes(target)));
            }
        }
    }
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsOwnerAndGroupAsRoot) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    const struct {
        uid_t owner;
        gid_t group;
        unsigned mode;
    } cases[] = {{12345, 23456, 06750}, {0, 23456, 02775}, {12345, 0, 04700}, {23456, 23456, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group) + " " + octal(c.mode));
        clear();
        writeBytes("MA100", content(10, 17));
        ASSERT_EQ(chown("MA100", c.owner, c.group), 0);
        ASSERT_EQ(chmod("MA100", static_cast<mode_t>(c.mode)), 0);
        ASSERT_TRUE(replace("MA100", content(20, 18)).ok);
        const struct stat after = statOf("MA100");
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(octal(after.st_mode & 07777u), octal(c.mode));
        EXPECT_TRUE(bytesEqual(content(20, 18), readBytes("MA100")));
    }
}

// A user who may not write a file does not get it replaced either: a plain
// create-or-truncate would fail the same way and keep it.
TEST_F(OutputFileTest, ReadOnlyFileOfAPlainUserIsKept) {
    const testsupport::PlainUser user = testsupport::plainUser();
    if (!user.available) {
        GTEST_SKIP() << user.why;
    }
    testsupport::giveTo(user, dir_.path());
    const Bytes old = content(3000, 19);
    const std::string faults = testsupport::asPlainUser(user, [&] {
        std::ostringstream faults;
        for (const unsigned mode : {0444u, 0400u, 0555u, 0000u}) {
            for (const bool throughSymlink : {false, true}) {
                const std::string what =
                    "mode " + octal(mode) + (throughSymlink ? ", through a symlink" : "") + ": ";
                clear();
                const char* file = throughSymlink ? "kept" : "MA100";
                writeBytes(file, old);
                chmod(file, static_cast<mode_t>(mode));
                if (throughSymlink) {
                    fs::create_symlink("kept", "MA100");
                }
                const std::set<std::string> before = entries();
                const FileIdentity identity = identityOf(file);
                const fs::file_time_type stamp = folderStamp();
                const WriteOutcome outcome = replace("MA100", content(100, 20));
                if (outcome.ok || outcome.error != EACCES ||
                    outcome.reason != "Permission denied") {
                    faults << what << "the outcome is \"" << outcome.reason << "\"\n";
                }
                const struct stat after = statOf(file);
                if (identityOf(file) != identity || (after.st_mode & 07777u) != mode ||
                    after.st_size != static_cast<off_t>(old.size())) {
                    faults << what << "the file was changed\n";
                }
                if (throughSymlink && !fs::is_symlink(fs::symlink_status("MA100"))) {
                    faults << what << "the symlink was replaced\n";
                }
                if (entries() != before || folderStamp() != stamp) {
                    faults << what << "a temporary was made\n";
                }
            }
        }
        return faults.str();
    });
    EXPECT_EQ(faults, "");
}

// Another user's file, which the user may write, is replaced by the user's
// own; of the group only what the user may set stays.
TEST_F(OutputFileTest, PlainUserGetsTheFileWhereTheOwnerCannotBeKept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "files of another user are made by root";
    }
    const testsupport::PlainUser user = testsupport::plainUser();
    if (!user.available) {
        GTEST_SKIP() << user.why;
    }
    testsupport::giveTo(user, dir_.path());
    const uid_t other = 12345;
    const gid_t otherGroup = 23456;
    const struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        unsigned mode;
        gid_t groupAfter;
        unsigned modeAfter;
    } cases[] = {
        {"MA100", other, otherGroup, 0666, user.gid, 0666},
        {"MA101", other, otherGroup, 06666, user.gid, 0666},
        {"MA102", other, user.gid, 04664, user.gid, 0664},
        {"MA103", user.uid, user.gid, 06770, user.gid, 06770},
        {"MA104", other, user.gid, 01666, user.gid, 01666},
    };
    for (const Case& c : cases) {
        writeBytes(c.name, content(10, 21));
        ASSERT_EQ(chown(c.name, c.owner, c.group), 0);
        ASSERT_EQ(chmod(c.name, static_cast<mode_t>(c.mode)), 0);
    }
    const std::string faults = testsupport::asPlainUser(user, [&] {
        std::string faults;
        for (const Case& c : cases) {
            const WriteOutcome outcome = replace(c.name, content(20, 22));
            if (!outcome.ok) {
                faults += std::string(c.name) + ": " + outcome.reason + "\n";
            }
        }
        return faults;
    });
    EXPECT_EQ(faults, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const struct stat after = statOf(c.name);
        EXPECT_EQ(after.st_uid, user.uid);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_EQ(octal(after.st_mode & 07777u), octal(c.modeAfter));
        EXPECT_TRUE(bytesEqual(content(20, 22), readBytes(c.name)));
    }
}

TEST_F(OutputFileTest, SymlinkNameIsReplacedNotFollowed) {
    const fs::path target = elsewhere_.path() / "keep";
    writeBytes(target, content(6000, 15));
    fs::create_symlink(target, "DRIVER");
    ASSERT_TRUE(replace("DRIVER", content(5120, 16)).ok);
    EXPECT_TRUE(bytesEqual(content(6000, 15), readBytes(target)));
    EXPECT_EQ(entries(elsewhere_.path()), (std::set<std::string>{"keep"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("DRIVER")));
    EXPECT_TRUE(bytesEqual(content(5120, 16), readBytes("DRIVER")));
    EXPECT_EQ(entries(), (std::set<std::string>{"DRIVER"}));
}

TEST_F(OutputFileTest, DanglingSymlinkCreatesNothingElsewhere) {
    fs::create_symlink(elsewhere_.path() / "absent", "DRIVER");
    ASSERT_TRUE(replace("DRIVER", content(5120, 17)).ok);
    EXPECT_TRUE(entries(elsewhere_.path()).empty());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("DRIVER")));
    EXPECT_TRUE(bytesEqual(content(5120, 17), readBytes("DRIVER")));
}

// Even replaced, an open image keeps its bytes: the name now leads to a new
// file, which the identity tells apart.
TEST_F(OutputFileTest, OpenFileKeepsItsBytesWhenItsNameIsReplaced) {
    writeBytes("MA100", content(4000, 18));
    std::FILE* image = std::fopen("MA100", "rb");
    ASSERT_NE(image, nullptr);
    const FileIdentity before = identityOf(image);
    ASSERT_TRUE(replace("MA100", content(1792, 19)).ok);
    EXPECT_NE(identityOf("MA100"), before);
    EXPECT_EQ(identityOf(image), before);
    Bytes read(5000);
    read.resize(std::fread(read.data(), 1, read.size(), image));
    std::fclose(image);
    EXPECT_TRUE(bytesEqual(content(4000, 18), read));
}

// Each replacement asks the system for what its promises need and no more:
// a file that already has its owner, group and mode is not given them
// again, and the random source is asked once for many names.
TEST_F(OutputFileTest, ReplacementsMakeNoCallTheirPromisesDoNotNeed) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const testsupport::ScopedUmask mask(022);
    writeBytes("MA100", content(100, 31));
    ASSERT_EQ(chmod("MA100", 0640), 0);
    TempDir logs;
    const std::string log = logs.file("calls.log");
    quietSanitizer();
    const testsupport::ProcessResult r = testsupport::runProcess(
        strace(),
        {"-qq", "-c", "-U", "name,calls", "-o", log,
         testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME), "MA100", "100", "times=48"},
        dir_.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::map<std::string, int> calls;
    const Bytes bytes = readBytes(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    const std::regex row("^([a-z0-9_]+) +([0-9]+)$");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            calls[m[1].str()] = std::stoi(m[2].str());
        }
    }
    EXPECT_EQ(calls["rename"], 48);
    EXPECT_EQ(calls["fchown"], 0);
    EXPECT_EQ(calls["fchmod"], 0);
    EXPECT_EQ(calls["faccessat2"], 0);
    EXPECT_LE(calls["geteuid"], 1);
    EXPECT_EQ(calls["linkat"], 0);
    EXPECT_LE(calls["getrandom"], 3);
    EXPECT_EQ(octal(statOf("MA100").st_mode & 07777u), octal(0640));
}

#endif

// A path with a folder part is written as a name alone is, in that folder:
// the temporary is made beside the file and renamed over it there, and the
// cleaner given the path cleans that folder and no other.
TEST_F(OutputFileTest, PathIsWrittenThroughATemporaryInItsOwnFolder) {
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    fs::create_directory("maps");
    writeBytes("maps/MA100", content(3000, 42));
#ifndef _WIN32
    ASSERT_EQ(chmod("maps/MA100", 0640), 0);
#endif
    const ChildRun run = runChild(dir_.path(), {"maps/MA100", "700"}, {});
    EXPECT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
    ASSERT_EQ(run.tried.size(), 1u);
    EXPECT_TRUE(std::regex_match(run.tried[0], std::regex("maps/\\.d88cut-[0-9a-v]{16}\\.tmp")))
        << run.tried[0];
    ASSERT_EQ(run.renames.size(), 1u);
    EXPECT_EQ(run.renames[0].second, "maps/MA100");
    EXPECT_TRUE(bytesEqual(childContent(700), readBytes("maps/MA100")));
    EXPECT_EQ(entries("maps"), (std::set<std::string>{"MA100"}));
    EXPECT_EQ(entries(), (std::set<std::string>{"maps"}));
#ifndef _WIN32
    EXPECT_EQ(octal(statOf("maps/MA100").st_mode & 07777u), octal(0640));
    // Ended part-way, it removes the temporary from that folder.
    const ChildRun ended =
        runChild(dir_.path(), {"maps/MA100", "5120"}, {Injection{"write", "signal=SIGTERM"}});
    EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.err;
    EXPECT_EQ(entries("maps"), (std::set<std::string>{"MA100"}));
#endif
    const std::string stale = ".d88cut-0123456789abcdef.tmp";
    writeBytes(fs::path("maps") / stale, content(300, 43));
    writeBytes(stale, content(300, 43));
    platform::removeStaleTemporaries(FileIdentity{}, "maps/MA100");
    EXPECT_EQ(entries("maps"), (std::set<std::string>{"MA100"}));
    EXPECT_EQ(entries(), (std::set<std::string>{"maps", stale}));
}

TEST_F(OutputFileTest, IdentityFollowsLinksAndTellsFilesApart) {
    writeBytes("disks.d88", content(100, 20));
    writeBytes("copy.d88", content(100, 20));
    fs::create_hard_link("disks.d88", "MA100");

    const FileIdentity image = identityOf("disks.d88");
    ASSERT_TRUE(image.known);
    EXPECT_EQ(identityOf("MA100"), image);
    EXPECT_NE(identityOf("copy.d88"), image);
    EXPECT_TRUE(identityOf("copy.d88").known);
    EXPECT_TRUE(identityOf(".").known);
    EXPECT_NE(identityOf("."), image);

    std::FILE* open = std::fopen("disks.d88", "rb");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(identityOf(open), image);
    std::fclose(open);
#ifndef _WIN32
    fs::create_symlink("disks.d88", "DRIVER");
    fs::create_symlink(dir_.path() / "disks.d88", "MA101");
    EXPECT_EQ(identityOf("DRIVER"), image);
    EXPECT_EQ(identityOf("MA101"), image);
#endif
}

TEST_F(OutputFileTest, MissingFileHasNoIdentity) {
    const FileIdentity missing = identityOf("MA100");
    EXPECT_FALSE(missing.known);
    // Two names that lead nowhere are not one file.
    EXPECT_NE(missing, identityOf("MA101"));
    EXPECT_NE(missing, missing);
    EXPECT_FALSE(identityOf(static_cast<const char*>(nullptr)).known);
    EXPECT_FALSE(identityOf(static_cast<std::FILE*>(nullptr)).known);
#ifndef _WIN32
    fs::create_symlink(elsewhere_.path() / "absent", "DRIVER");
    EXPECT_FALSE(identityOf("DRIVER").known);
#endif
}

#ifndef _WIN32
// Runs `exe` with `args` in `cwd`, no file growing past `limit` bytes.
testsupport::ProcessResult runWithFileSizeLimit(const std::string& exe,
                                                const std::vector<std::string>& args,
                                                const fs::path& cwd, rlim_t limit) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    std::vector<std::string> strings = {exe};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    const std::string dir = utf8(cwd);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const rlimit fileSize = {limit, limit};
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0 ||
            setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            _exit(127);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    testsupport::ProcessResult result;
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes out = readBytes(outPath);
    const Bytes err = readBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// A file that would pass the file size limit (ulimit -f) is one that
// cannot be written, for its reason: the others are cut, over an old copy
// too, and no temporary is left.
TEST_F(OutputFileTest, FileSizeLimitFailsTheFilesPastItAndNoOther) {
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir full;
    const testsupport::ProcessResult reference =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, full.path());
    ASSERT_EQ(reference.exitStatus, 0) << reference.err;
    // DRIVER is 5120 bytes and MA402 4352: past 4096. MB402 is 4096.
    std::set<std::string> written = entries(full.path());
    ASSERT_EQ(written.size(), 32u);
    written.erase("DRIVER");
    written.erase("MA402");
    for (const bool oldDriver : {false, true}) {
        SCOPED_TRACE(oldDriver ? "over an old DRIVER" : "in an empty folder");
        clear();
        if (oldDriver) {
            writeBytes("DRIVER", content(300, 26));
        }
        const testsupport::ProcessResult r =
            runWithFileSizeLimit(exe, {D88CUT_SAMPLE_IMAGE}, dir_.path(), 4096);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_TRUE(bytesEqual(reference.out, r.out));
        EXPECT_TRUE(
            bytesEqual("DRIVER: cannot be written: File too large\n"
                       "MA402: cannot be written: File too large\n",
                       r.err));
        std::set<std::string> expected = written;
        if (oldDriver) {
            expected.insert("DRIVER");
            EXPECT_TRUE(bytesEqual(content(300, 26), readBytes("DRIVER")));
        }
        EXPECT_EQ(entries(), expected);
        for (const std::string& name : written) {
            EXPECT_TRUE(bytesEqual(readBytes(full.path() / name), readBytes(name))) << name;
        }
    }
}
#endif

// ---------------------------------------------------------------------------
// A run ended part-way, and what a later run's cleaner makes of it.

struct EndCase {
    const char* how;
    const char* step;
    Fault fault;
    int status;
    bool left;      // a temporary is left behind
    bool replaced;  // the file holds the new content
};

std::string describe(const EndCase& c) {
    return std::string(c.how) + " at the " + c.step;
}

constexpr std::size_t kEndedSize = 100000;

#ifndef _WIN32
const std::pair<const char*, int> kEndingSignals[] = {
    {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
    {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM},
    {"SIGXCPU", SIGXCPU}, {"SIGPROF", SIGPROF},     {"SIGKILL", SIGKILL}};
#endif

std::vector<EndCase> endings() {
    std::vector<EndCase> cases;
#ifdef _WIN32
    for (const bool killed : {true, false}) {
        const std::string how = killed ? "terminate" : "exit";
        const char* name = killed ? "terminate" : "exit";
        cases.push_back(
            EndCase{name, "write", windowsFault({"end=write:" + how}), 77, false, false});
        // Killed after the file was kept past its close: only a cleaner can
        // take it. Ended otherwise, the end waits for the rename.
        cases.push_back(
            EndCase{name, "rename", windowsFault({"end=rename:" + how}), 77, killed, !killed});
    }
#else
    // At the write: just after the first bytes are written, which the file
    // size limit cuts short. The call the signal comes at is not made: the
    // signal comes before it.
    const std::string half = "limit=" + std::to_string(kEndedSize / 2);
    // Every signal that ends a process by default and that a user, a shell
    // or a limit sends ends a run as SIGINT does.
    for (const auto& [how, signal] : kEndingSignals) {
        const std::string action = std::string("error=EINTR:signal=") + how;
        // Nothing can be done at a SIGKILL: the temporary stays for a cleaner.
        const bool left = signal == SIGKILL;
        cases.push_back(EndCase{how, "write", linuxFault({Injection{"write", action, 2}}, {half}),
                                128 + signal, left, false});
        cases.push_back(EndCase{how, "rename", linuxFault({Injection{"rename", action}}),
                                128 + signal, left, false});
    }
#endif
    return cases;
}

TEST_F(OutputFileTest, EndedRunLeavesOldOrNewAndATemporaryOnlyForTheCleaner) {
    if (!canFailFromOutside()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Bytes fresh = childContent(kEndedSize);
    const Bytes old = content(3000, 23);
    for (const EndCase& c : endings()) {
        SCOPED_TRACE(describe(c));
        clear();
        writeBytes("MA100", old);
        std::vector<std::string> args = {"MA100", std::to_string(kEndedSize)};
        const std::vector<std::string> options = c.fault.options();
        args.insert(args.end(), options.begin(), options.end());
        const ChildRun run = runChild(dir_.path(), args, c.fault.injections);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(bytesEqual(c.replaced ? fresh : old, readBytes("MA100")));
        std::set<std::string> left = entries();
        left.erase("MA100");
        EXPECT_EQ(left.size(), c.left ? 1u : 0u);
        for (const std::string& name : left) {
            EXPECT_TRUE(std::regex_match(name, kTemporaryName)) << name;
            if (std::string(c.step) == "rename") {
                EXPECT_TRUE(bytesEqual(fresh, readBytes(name))) << "complete before the rename";
            }
        }
        // The run that left it holds it no longer.
        platform::removeStaleTemporaries();
        EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    }
}

#ifndef _WIN32
// A signal the user has the process ignore stays ignored: the file is
// written as if it never came.
TEST_F(OutputFileTest, IgnoredSignalsStayIgnored) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    for (const auto& [how, signal] : kEndingSignals) {
        if (signal == SIGKILL) {
            continue;
        }
        SCOPED_TRACE(how);
        clear();
        writeBytes("MA100", content(3000, 24));
        const ChildRun run = runChild(dir_.path(), {"MA100", "5120", "ignore"},
                                      {Injection{"write", std::string("signal=") + how}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.outcomes, std::vector<std::string>{"replaced"});
        EXPECT_TRUE(bytesEqual(childContent(5120), readBytes("MA100")));
        EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    }
}

// A cleaner whose clock disagrees with the file system's may take a run's
// temporary, created a moment ago and not yet locked, for stale: the run
// finds it gone at the rename and writes it again.
TEST_F(OutputFileTest, TemporaryRemovedBeforeItsLockIsWrittenAgain) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    writeBytes("MA100", content(3000, 25));
    quietSanitizer();
    TempDir logs;
    const std::string log = logs.file("trace.log");
    const Injection held{"flock", "delay_enter=2s"};
    std::vector<std::string> args = {strace(),
                                     "-qq",
                                     "-o",
                                     log,
                                     "-e",
                                     "trace=openat,rename,flock",
                                     "-e",
                                     "inject=flock:delay_enter=2s:when=" + whenOf(held),
                                     testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME),
                                     "MA100",
                                     "5120"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The cleaner: whatever temporary appears goes, while its run waits
    // before its lock.
    bool removed = false;
    for (int waited = 0; waited < 1500 && !removed; ++waited) {
        for (const std::string& name : entries()) {
            if (std::regex_match(name, kTemporaryName)) {
                removed = fs::remove(name);
            }
        }
        usleep(1000);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(bytesEqual(childContent(5120), readBytes("MA100")));
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
}
#endif

#ifndef _WIN32
// Another process that holds an fcntl lock on `name` while it lives.
class ForeignFcntlLock {
  public:
    explicit ForeignFcntlLock(const char* name) {
        int locked[2];
        if (pipe(locked) != 0 || pipe(release_) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);
            const int fd = open(name, O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char held = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!write(locked[1], &held, 1);
            char ignored;
            (void)!read(release_[0], &ignored, 1);
            _exit(0);
        }
        char held = 'n';
        EXPECT_EQ(read(locked[0], &held, 1), 1);
        EXPECT_EQ(held, 'y') << name;
        close(locked[0]);
        close(locked[1]);
    }
    ~ForeignFcntlLock() {
        close(release_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(release_[0]);
    }
    ForeignFcntlLock(const ForeignFcntlLock&) = delete;
    ForeignFcntlLock& operator=(const ForeignFcntlLock&) = delete;

  private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};
#endif

// The cleaner removes only what a run left: the exact name a run gives its
// temporaries, a regular file with one link, not the image, held by no live
// run; an empty one younger than a minute may be a run's that has only just
// created it. It asks for nothing a run does after the creation, so a file
// named so is a run's, whoever made it. Each file below is a temporary as a
// run leaves it but for one thing, and stays.
TEST_F(OutputFileTest, CleanerRemovesOnlyWhatARunLeft) {
    const Bytes some = content(300, 25);
    const std::set<std::string> stale = {".d88cut-0123456789abcdef.tmp",
                                         ".d88cut-emptiedlongago00.tmp",
                                         ".d88cut-usersfile0000000.tmp"};
    // Named as earlier versions did, or not quite as runs do.
    const std::vector<std::string> otherNames = {".d88cut-4242-7.tmp",
                                                 ".d88cut-0123456789abcdew.tmp",
                                                 ".d88cut-0123456789ABCDEF.tmp",
                                                 ".d88cut-0123456789abcde.tmp",
                                                 ".d88cut-0123456789abcdef0.tmp",
                                                 "d88cut-0123456789abcdef.tmp",
                                                 ".d88cut-0123456789abcdef.tmp~",
                                                 ".d88cut-0123456789abcdef.TMP",
                                                 ".d88cut-",
                                                 "MA100"};
    std::vector<std::string> asARunLeaves(stale.begin(), stale.end());
    asARunLeaves.insert(asARunLeaves.end(), otherNames.begin(), otherNames.end());
    for (const char* name : {".d88cut-hardlinked000000.tmp", ".d88cut-live000000000000.tmp",
                             ".d88cut-image00000000000.tmp", ".d88cut-fcntl00000000000.tmp"}) {
        asARunLeaves.push_back(name);
    }
    for (const std::string& name : asARunLeaves) {
        writeBytes(name, some);
    }
    writeBytes(".d88cut-emptiedlongago00.tmp", {});
    fs::last_write_time(".d88cut-emptiedlongago00.tmp",
                        fs::file_time_type::clock::now() - std::chrono::minutes(2));
    // Another name for it.
    fs::create_hard_link(".d88cut-hardlinked000000.tmp", "hard link");
    auto live = std::make_unique<testsupport::LiveTemporary>(".d88cut-live000000000000.tmp");
    // The image of the run, whatever its name, is never removed.
    const FileIdentity image = identityOf(".d88cut-image00000000000.tmp");
    fs::create_directory(".d88cut-folder0000000000.tmp");
#ifndef _WIN32
    // Empty and new: a run may have created it a moment ago and not yet
    // locked it.
    writeBytes(".d88cut-justcreated00000.tmp", {});
    // A file of the user's own, with none of the attributes a run gives.
    writeBytes(".d88cut-usersfile0000000.tmp", some);
    // Locked by another program, as fcntl locks.
    const ForeignFcntlLock fcntlLock(".d88cut-fcntl00000000000.tmp");
    // Never followed, never opened.
    const fs::path target = elsewhere_.path() / "stale-looking";
    writeBytes(target, some);
    fs::create_symlink(target, ".d88cut-link000000000000.tmp");
    ASSERT_EQ(mkfifo(".d88cut-fifo000000000000.tmp", 0600), 0);
#else
    // No other program holds it: on Windows it is as a run leaves its
    // temporaries.
    fs::remove(".d88cut-fcntl00000000000.tmp");
    writeBytes(".d88cut-usersfile0000000.tmp", some);
#endif
    std::set<std::string> expected = entries();
    for (const std::string& name : stale) {
        expected.erase(name);
    }
    platform::removeStaleTemporaries(image);
    EXPECT_EQ(entries(), expected);
    // Held open to nobody else on Windows: read once the run lets go.
    live.reset();
    EXPECT_TRUE(bytesEqual(some, readBytes(".d88cut-live000000000000.tmp")));
    EXPECT_TRUE(bytesEqual(some, readBytes(".d88cut-hardlinked000000.tmp")));
#ifndef _WIN32
    EXPECT_TRUE(bytesEqual(some, readBytes(target)));
#endif
}

#ifndef _WIN32
// A user's image named as a temporary, piped to d88cut, is cut whole: the
// pipe is read before the cleaner, which takes the name for a run's, as it
// takes every file named so that no one holds.
TEST_F(OutputFileTest, PipedImageNamedAsATemporaryIsCutWhole) {
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir full;
    const testsupport::ProcessResult reference =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, full.path());
    ASSERT_EQ(reference.exitStatus, 0) << reference.err;
    const Bytes image = readBytes(D88CUT_SAMPLE_IMAGE);
    const std::string name = ".d88cut-0123456789abcdef.tmp";
    writeBytes(name, image);
    const testsupport::ProcessResult r = testsupport::runProcess(
        "/bin/sh", {"-c", "cat " + name + " | exec \"$0\" /dev/stdin", exe}, dir_.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(bytesEqual(reference.out, r.out));
    EXPECT_TRUE(bytesEqual("", r.err));
    EXPECT_EQ(entries(), entries(full.path()));
    for (const std::string& file : entries(full.path())) {
        EXPECT_TRUE(bytesEqual(readBytes(full.path() / file), readBytes(file))) << file;
    }
}
#endif

#ifndef _WIN32
// The file's access ACL in the system's binary form; empty when it has none.
Bytes accessListOf(const std::string& name) {
    Bytes acl(1024);
    const ssize_t size = getxattr(name.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    acl.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return acl;
}

class AccessListTest : public OutputFileTest {
  protected:
    void SetUp() override {
        setfacl_ = findOnPath("setfacl");
        if (setfacl_.empty()) {
            GTEST_SKIP() << "setfacl is not installed (Debian: acl)";
        }
        writeBytes("probe", content(10, 40));
        if (!setfacl({"-m", "u:12345:r--", "probe"})) {
            GTEST_SKIP() << "the file system here keeps no ACLs";
        }
        fs::remove("probe");
    }

    bool setfacl(const std::vector<std::string>& args) {
        return testsupport::runProcess(setfacl_, args, dir_.path()).exitStatus == 0;
    }

    // Makes MA101 as `mode`, with the ACL entries `entries` (setfacl -m).
    void makeOld(unsigned mode, const std::string& entries) {
        writeBytes("MA101", testsupport::toBytes("old\n"));
        ASSERT_EQ(chmod("MA101", static_cast<mode_t>(mode)), 0);
        ASSERT_TRUE(setfacl({"-m", entries, "MA101"})) << entries;
    }

    std::string setfacl_;
};

struct AccessListCase {
    const char* what;
    bool byRoot;          // a file of root's and of the group users
    unsigned mode;        // before the ACL is set
    const char* entries;  // setfacl -m
    unsigned fallback;    // the mode where the ACL cannot be kept
};

const AccessListCase kAccessListCases[] = {
    // The group's bits are the ACL's mask (rw-), not the group's rights (r--).
    {"users may read, nobody may write", true, 0640, "u:nobody:rw-", 0640},
    // Others may read, nobody may not.
    {"nobody denied what others have", false, 0644, "u:nobody:---", 0600},
    {"two named users", false, 0640, "u:12345:rw-,u:23456:---", 0600},
};

// Replaced as `sed -i` and `rsync -A` replace a file: its access ACL stays,
// for root and for a plain user alike.
TEST_F(AccessListTest, IsKept) {
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    const testsupport::PlainUser user = testsupport::plainUser();
    const bool root = geteuid() == 0;
    TempDir full;
    const testsupport::ProcessResult reference =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, full.path());
    ASSERT_EQ(reference.exitStatus, 0);
    writeBytes(elsewhere_.path() / "image.d88", readBytes(D88CUT_SAMPLE_IMAGE));
    fs::permissions(elsewhere_.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string image = utf8(elsewhere_.path() / "image.d88");
    for (const AccessListCase& c : kAccessListCases) {
        for (const bool asPlainUser : {false, true}) {
            if ((c.byRoot && !root) || (asPlainUser && (c.byRoot || !user.available))) {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (asPlainUser ? ", as a plain user" : ""));
            clear();
            makeOld(c.mode, c.entries);
            if (c.byRoot) {
                ASSERT_EQ(chown("MA101", 0, 100), 0);
            }
            if (asPlainUser) {
                testsupport::giveTo(user, dir_.path());
                ASSERT_EQ(chown("MA101", user.uid, user.gid), 0);
            }
            const Bytes acl = accessListOf("MA101");
            ASSERT_FALSE(acl.empty());
            const struct stat before = statOf("MA101");
            const testsupport::ProcessResult r =
                asPlainUser ? testsupport::runProcessAs(user, exe, {image}, dir_.path())
                            : testsupport::runProcess(exe, {image}, dir_.path());
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_TRUE(bytesEqual(readBytes(full.path() / "MA101"), readBytes("MA101")));
            EXPECT_TRUE(bytesEqual(acl, accessListOf("MA101")));
            const struct stat after = statOf("MA101");
            EXPECT_EQ(octal(after.st_mode & 07777u), octal(before.st_mode & 07777u));
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_NE(after.st_ino, before.st_ino);
        }
    }
}

// Where the ACL cannot be set on the new file, the new file's mode gives
// no one a right the ACL did not: the group gets what the ACL gave the
// owning group, and neither it nor others more than any named user or group
// had.
TEST_F(AccessListTest, ThatCannotBeKeptGivesNoMoreRights) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    for (const AccessListCase& c : kAccessListCases) {
        if (c.byRoot && geteuid() != 0) {
            continue;
        }
        SCOPED_TRACE(c.what);
        clear();
        makeOld(c.mode, c.entries);
        if (c.byRoot) {
            ASSERT_EQ(chown("MA101", 0, 100), 0);
        }
        const ChildRun run =
            runChild(dir_.path(), {"MA101", "100"}, {fails("fsetxattr", "EOPNOTSUPP")});
        EXPECT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
        EXPECT_TRUE(bytesEqual(childContent(100), readBytes("MA101")));
        EXPECT_TRUE(accessListOf("MA101").empty());
        EXPECT_EQ(octal(statOf("MA101").st_mode & 07777u), octal(c.fallback));
    }
}
#endif

#ifndef _WIN32
// Sets every temporary's times in `dir` two hours back, as a later run
// meets what an earlier one left; says how many there were.
std::size_t ageTemporaries(const fs::path& dir) {
    std::size_t aged = 0;
    for (const std::string& name : entries(dir)) {
        if (std::regex_match(name, kTemporaryName)) {
            fs::last_write_time(dir / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
            ++aged;
        }
    }
    return aged;
}

// Killed at any step from the temporary's creation to its rename, a run
// leaves at most its temporary, and the next run's cleaner takes it once a
// minute has passed (at once if it is not empty): it asks for nothing the
// killed run might not have done yet. Each step is made to be taken by
// what the old file and the folder are.
TEST_F(OutputFileTest, KilledAtAnyStepLeavesNothingALaterRunKeeps) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::string setfacl = findOnPath("setfacl");
    const bool root = geteuid() == 0;
    enum class Old { kPlain, kWiderThanTheUmask, kOthers, kWithAcl, kInDefaultAclFolder };
    const struct {
        const char* call;
        int first;
        Old old;
    } steps[] = {
        {"flock", 1, Old::kPlain},
        {"write", 1, Old::kPlain},
        // The lstat of the name, then the fstat of the new file.
        {"newfstatat", 2, Old::kPlain},
        {"fchown", 1, Old::kOthers},
        {"fchmod", 1, Old::kWiderThanTheUmask},
        {"fsetxattr", 1, Old::kWithAcl},
        {"fremovexattr", 1, Old::kInDefaultAclFolder},
        {"fcntl", 1, Old::kPlain},
        {"close", 1, Old::kPlain},
        {"rename", 1, Old::kPlain},
    };
    const Bytes old = content(3000, 41);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.call);
        // AddressSanitizer's start-up reads the process's maps, whose length
        // follows where the system put them, and closes a varying number of
        // files before the replacement begins: its first close cannot be
        // counted to from another run.
        if (testsupport::kAddressSanitizer && std::string(step.call) == "close") {
            continue;
        }
        if ((step.old == Old::kOthers && !root) ||
            ((step.old == Old::kWithAcl || step.old == Old::kInDefaultAclFolder) &&
             setfacl.empty())) {
            continue;
        }
        const fs::path folder = dir_.path() / step.call;
        fs::create_directory(folder);
        writeBytes(folder / "MA100", old);
        const std::string file = utf8(folder / "MA100");
        std::vector<std::string> args = {"MA100", "5120"};
        if (step.old == Old::kOthers) {
            ASSERT_EQ(chown(file.c_str(), 12345, 23456), 0);
        } else if (step.old == Old::kWiderThanTheUmask) {
            ASSERT_EQ(chmod(file.c_str(), 0666), 0);
            args.push_back("umask=022");
        } else if (step.old == Old::kWithAcl) {
            ASSERT_EQ(testsupport::runProcess(setfacl, {"-m", "u:12345:r--", file}, folder)
                          .exitStatus,
                      0);
        } else if (step.old == Old::kInDefaultAclFolder) {
            ASSERT_EQ(testsupport::runProcess(setfacl, {"-d", "-m", "u:12345:rw-", "."}, folder)
                          .exitStatus,
                      0);
        }
        const ChildRun run =
            runChild(folder, args, {Injection{step.call, "signal=SIGKILL", step.first}});
        EXPECT_EQ(run.status, 128 + SIGKILL) << run.err;
        EXPECT_EQ(run.tried.size(), 1u);
        EXPECT_TRUE(bytesEqual(old, readBytes(folder / "MA100")));
        EXPECT_LE(ageTemporaries(folder), 1u);
        const ChildRun next = runChild(folder, {"MA100", "100", "clean"}, {});
        EXPECT_EQ(next.outcomes, std::vector<std::string>{"replaced"}) << next.err;
        EXPECT_EQ(entries(folder), (std::set<std::string>{"MA100"}));
    }
}

// d88cut killed just before it locks its first temporary leaves that file,
// empty and held by no one: once it has aged, the next run removes it.
TEST_F(OutputFileTest, D88cutKilledBeforeItsFirstLockLeavesNothingALaterRunKeeps) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    quietSanitizer();
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir full;
    ASSERT_EQ(testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, full.path()).exitStatus, 0);
    const testsupport::ProcessResult killed = testsupport::runProcess(
        strace(),
        {"-qq", "-o", "/dev/null", "-e", "trace=flock", "-e", "inject=flock:signal=KILL:when=1",
         exe, D88CUT_SAMPLE_IMAGE},
        dir_.path());
    EXPECT_EQ(killed.exitStatus, 128 + SIGKILL) << killed.err;
    EXPECT_EQ(ageTemporaries("."), 1u);
    const testsupport::ProcessResult next =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, dir_.path());
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_EQ(entries(), entries(full.path()));
}

// d88cut killed at random moments, one run after another in one folder:
// once what they left has aged, one more run leaves nothing of theirs.
TEST_F(OutputFileTest, RandomKillsLeaveNothingOnceAged) {
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    // The sample's disks sixteen times over, so that a run is long and
    // writes each file many times.
    const Bytes sample = readBytes(D88CUT_SAMPLE_IMAGE);
    Bytes image;
    for (int copy = 0; copy < 16; ++copy) {
        image.insert(image.end(), sample.begin(), sample.end());
    }
    const std::string stored = utf8(elsewhere_.path() / "disks.d88");
    writeBytes(stored, image);
    TempDir full;
    const auto start = std::chrono::steady_clock::now();
    const testsupport::ProcessResult reference =
        testsupport::runProcess(exe, {stored}, full.path());
    const auto runTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(reference.exitStatus, 0) << reference.err;
    const long spanUs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
    std::vector<std::string> args = {exe, stored};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    std::srand(31);
    for (int kill = 0; kill < 100; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
        usleep(static_cast<useconds_t>(std::rand() % (spanUs + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    RecordProperty("temporaries left by the kills", static_cast<int>(ageTemporaries(".")));
    const testsupport::ProcessResult last = testsupport::runProcess(exe, {stored}, dir_.path());
    EXPECT_EQ(last.exitStatus, 0) << last.err;
    EXPECT_EQ(entries(), entries(full.path()));
}

// The old file's rights, whatever the folder would give a new file: a
// default ACL adds no entry and narrows none, and a set-group-ID folder's
// group gets nothing it did not have. While it is written, the temporary is
// open to its owner alone unless it has at once the old file's group and
// rights: strace shows the mode it is created with. As root over root's
// files, and as a plain user over theirs.
struct FolderRightsCase {
    const char* what;
    const char* folderAcl;  // setfacl -d -m on the folder, or nullptr
    bool setGroupFolder;    // the folder is set-group-ID, of group 23456
    const char* fileAcl;    // setfacl -m on the old file, or nullptr
    bool othersGroup;       // the old file's group is one its owner is not in
    unsigned mode;          // the old file's
    const char* created;    // the temporary's mode
    unsigned modeAfter;
};

const FolderRightsCase kFolderRightsCases[] = {
    {"a plain folder", nullptr, false, nullptr, false, 0640, "0640", 0640},
    {"a default ACL for another user", "u:12345:rw-", false, nullptr, false, 0660, "0600", 0660},
    {"a default ACL opening the file to all", "u:12345:rwx,g::rwx,o::rwx,m::rwx", false, nullptr,
     false, 0640, "0600", 0640},
    {"a set-group-ID folder", nullptr, true, nullptr, false, 0640, "0600", 0640},
    {"a set-group-ID folder under a default ACL", "g:23456:rw-", true, nullptr, false, 0664,
     "0600", 0664},
    {"an old file with an access ACL", nullptr, false, "u:12345:rw-", false, 0640, "0600", 0660},
    {"an old file with an access ACL under a default ACL", "u:23456:rw-", true, "u:12345:r--",
     false, 0600, "0600", 0640},
    // A plain user cannot give the file back a group they are not in: it
    // keeps the folder's, which may read it no more than others.
    {"a set-group-ID folder and a group the owner is not in", nullptr, true, nullptr, true, 0644,
     "0600", 0644},
    {"a set-group-ID folder and a group closed to others", nullptr, true, nullptr, true, 0640,
     "0600", 0640},
};

TEST_F(AccessListTest, FolderGivesTheReplacedFileNothingOfItsOwn) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "a folder of another group is made by root";
    }
    const testsupport::PlainUser user = testsupport::plainUser();
    for (const bool asPlainUser : {false, true}) {
        if (asPlainUser && !user.available) {
            continue;
        }
        for (const FolderRightsCase& c : kFolderRightsCases) {
            SCOPED_TRACE(std::string(c.what) + (asPlainUser ? ", as a plain user" : ", as root"));
            const fs::path folder =
                dir_.path() / (std::to_string(&c - kFolderRightsCases) + (asPlainUser ? "u" : "r"));
            fs::create_directory(folder);
            const uid_t owner = asPlainUser ? user.uid : 0;
            // Root may give the file back any group: for root the case is
            // its own group's.
            const bool othersGroup = c.othersGroup && asPlainUser;
            const gid_t group = othersGroup ? 0 : (asPlainUser ? user.gid : 0);
            ASSERT_EQ(chown(utf8(folder).c_str(), owner, c.setGroupFolder ? 23456 : group), 0);
            ASSERT_EQ(chmod(utf8(folder).c_str(), c.setGroupFolder ? 02775 : 0775), 0);
            const std::string file = utf8(folder / "DRIVER");
            writeBytes(file, testsupport::toBytes("old\n"));
            ASSERT_EQ(chown(file.c_str(), owner, group), 0);
            ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(c.mode)), 0);
            if (c.fileAcl != nullptr) {
                ASSERT_TRUE(setfacl({"-m", c.fileAcl, file}));
            }
            if (c.folderAcl != nullptr) {
                ASSERT_TRUE(setfacl({"-d", "-m", c.folderAcl, utf8(folder)}));
            }
            const Bytes acl = accessListOf(file);
            const unsigned modeBefore = statOf(file).st_mode & 07777u;
            const ChildRun run =
                runChild(folder, {"DRIVER", "100"}, {}, asPlainUser ? &user : nullptr);
            EXPECT_EQ(run.outcomes, std::vector<std::string>{"replaced"}) << run.err;
            EXPECT_EQ(run.creationModes, std::vector<std::string>{c.created});
            EXPECT_TRUE(bytesEqual(childContent(100), readBytes(file)));
            EXPECT_TRUE(bytesEqual(acl, accessListOf(file)));
            ASSERT_EQ(octal(modeBefore), octal(c.modeAfter)) << "as setfacl leaves it";
            // To a group the file could not be given back, it is as to others.
            const unsigned modeAfter =
                othersGroup ? (c.modeAfter & 0707u) | (c.modeAfter & 070u & ((c.modeAfter & 07u) << 3))
                            : c.modeAfter;
            const struct stat after = statOf(file);
            EXPECT_EQ(octal(after.st_mode & 07777u), octal(modeAfter));
            EXPECT_EQ(after.st_uid, owner);
            EXPECT_EQ(after.st_gid, othersGroup ? 23456u : group);
        }
    }
}
#endif

#ifndef _WIN32
// A folder that lets names be added but never renamed or removed
// (chattr +a). It is only ever a scratch folder made here, and its flag is
// taken off again whatever the test does.
class AppendOnlyFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chattr_ = findOnPath("chattr");
        if (chattr_.empty()) {
            GTEST_SKIP() << "chattr is not installed";
        }
        folder_ = scratch_.path() / "append-only";
        fs::create_directory(folder_);
        if (!chattr("+a")) {
            GTEST_SKIP() << "chattr +a does not work here: it takes root, and a file system "
                            "with the flag";
        }
        appendOnly_ = true;
    }
    void TearDown() override {
        if (appendOnly_) {
            EXPECT_TRUE(chattr("-a"));
        }
    }

    bool chattr(const char* flag) {
        return testsupport::runProcess(chattr_, {flag, utf8(folder_)}, scratch_.path())
                   .exitStatus == 0;
    }

    TempDir scratch_;
    fs::path folder_;
    std::string chattr_;
    bool appendOnly_ = false;
};

std::string inAnAppendOnlyFolder(int error) {
    return outcomeLine(error) + " in an append-only folder";
}

// Each file whose name is free is written, whole, under that name; one
// whose name is taken is not, for the folder's reason: nothing there can be
// replaced, and no temporary could be removed again.
TEST_F(AppendOnlyFolderTest, FreeNamesAreWrittenTakenOnesAreNot) {
    const std::string exe = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir full;
    const testsupport::ProcessResult reference =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, full.path());
    ASSERT_EQ(reference.exitStatus, 0);
    const std::set<std::string> written = entries(full.path());
    const testsupport::ProcessResult first =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, folder_);
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_TRUE(bytesEqual(reference.out, first.out));
    EXPECT_TRUE(bytesEqual("", first.err));
    EXPECT_EQ(entries(folder_), written);
    for (const std::string& name : written) {
        EXPECT_TRUE(bytesEqual(readBytes(full.path() / name), readBytes(folder_ / name))) << name;
    }
    std::string refused;
    for (const std::string& line : lines(reference.out)) {
        if (line.rfind("cutting ... ", 0) == 0) {
            refused += line.substr(12) + ": cannot be written: Operation not permitted\n";
        }
    }
    const testsupport::ProcessResult second =
        testsupport::runProcess(exe, {D88CUT_SAMPLE_IMAGE}, folder_);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_TRUE(bytesEqual(reference.out, second.out));
    EXPECT_TRUE(bytesEqual(refused, second.err));
    EXPECT_EQ(entries(folder_), written);
    for (const std::string& name : written) {
        EXPECT_TRUE(bytesEqual(readBytes(full.path() / name), readBytes(folder_ / name))) << name;
    }
}

// What the outcome says, and that nothing else is left, whatever fails or
// ends the run: the file has no name before it is complete.
TEST_F(AppendOnlyFolderTest, NothingIsLeftWhateverFails) {
    if (strace().empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const struct {
        const char* what;
        bool taken;
        std::vector<Injection> injections;
        std::string outcome;  // empty: ended by its signal
    } cases[] = {
        {"a free name", false, {}, "replaced"},
        {"a taken name", true, {}, inAnAppendOnlyFolder(EPERM)},
        {"a name taken meanwhile", false, {fails("linkat", "EEXIST")}, inAnAppendOnlyFolder(EPERM)},
        {"an unnamed file refused", false, {fails("openat", "EACCES")}, outcomeLine(EACCES)},
        {"the link failing", false, {fails("linkat", "EIO")}, outcomeLine(EIO)},
        {"the disk full at the link", false, {fails("linkat", "ENOSPC")}, outcomeLine(ENOSPC)},
        {"the write failing", false, {fails("write", "ENOSPC")}, outcomeLine(ENOSPC)},
        {"SIGINT at the write", false, {Injection{"write", "error=EINTR:signal=SIGINT"}}, ""},
        {"SIGKILL at the write", false, {Injection{"write", "error=EINTR:signal=SIGKILL"}}, ""},
        {"SIGKILL at the link", false, {Injection{"linkat", "error=EINTR:signal=SIGKILL"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing can be removed from the folder: each case has a name of
        // its own.
        const std::string name = "MA" + std::to_string(100 + (&c - cases));
        if (c.taken) {
            writeBytes(folder_ / name, content(300, 28));
        }
        std::set<std::string> before = entries(folder_);
        const ChildRun run = runChild(folder_, {name, "5120"}, c.injections);
        if (c.outcome.empty()) {
            EXPECT_GT(run.status, 128) << run.err;
        } else {
            EXPECT_EQ(run.outcomes, std::vector<std::string>{c.outcome}) << run.err;
        }
        if (c.outcome == "replaced") {
            before.insert(name);
            EXPECT_TRUE(bytesEqual(childContent(5120), readBytes(folder_ / name)));
        }
        EXPECT_EQ(entries(folder_), before);
        EXPECT_TRUE(run.tried.empty()) << "a named temporary";
        if (c.taken) {
            EXPECT_TRUE(bytesEqual(content(300, 28), readBytes(folder_ / name)));
        }
    }
}
#endif

#ifdef _WIN32
TEST_F(OutputFileTest, ReadOnlyFileIsKeptOnWindows) {
    writeBytes("MA100", content(3000, 26));
    ASSERT_TRUE(SetFileAttributesW(L"MA100", FILE_ATTRIBUTE_READONLY));
    const fs::file_time_type stamp = folderStamp();
    const WriteOutcome outcome = replace("MA100", content(100, 27));
    const fs::file_time_type after = folderStamp();
    const DWORD attributes = GetFileAttributesW(L"MA100");
    SetFileAttributesW(L"MA100", FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EACCES);
    EXPECT_EQ(outcome.reason, "Permission denied");
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(bytesEqual(content(3000, 26), readBytes("MA100")));
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    EXPECT_EQ(after, stamp) << "a temporary was made";
}
#endif

}  // namespace
