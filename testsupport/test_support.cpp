/*
 * Gives tests temporary folders, child processes with captured output, unprivileged users and
 * readable byte comparisons. The process runners send a child's streams to files in a TempDir of
 * their own, wait for the child to end, then read the files back; runWith can use a
 * pseudo-terminal as well, which it drains while the child runs. Settings such as PATH and the
 * umask belong to the whole process and reach children by inheritance, so the scoped classes put
 * the old value back on destruction. Running as another user happens in a forked child, because
 * the change of ids cannot be undone. Many helpers report trouble with ADD_FAILURE and still
 * return, so the test goes on.
 */
#include "testsupport/test_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace testsupport {

namespace fs = std::filesystem;

// From C++20 on u8string() yields char8_t text, which does not convert to std::string, so its
// bytes are copied one by one; before that it is a std::string already.
std::string utf8(const fs::path& path) {
#if defined(__cpp_char8_t)
    const auto s = path.u8string();
    return std::string(s.begin(), s.end());
#else
    return path.u8string();
#endif
}

// create_directory gives false for a name that exists already, so the loop ends only with a folder
// this call made itself. The atomic counter keeps names apart when two objects see the same clock
// value.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        std::ostringstream name;
        name << "d88cut-test-" << stamp << '-' << counter++;
        path_ = fs::temp_directory_path() / name.str();
        std::error_code ec;
        if (fs::create_directory(path_, ec)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    // The error codes keep the filesystem calls from throwing out of a destructor; a folder that
    // cannot be removed stays behind silently.
    std::error_code ec;
    // Tests may leave the directory read-only; make it removable again.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return utf8(path_ / fs::u8path(name));
}

// Returns the path even when writing failed: the failure is recorded, but the calling test runs
// on.
std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
    const std::string p = file(name);
    if (!d88build::writeFile(p, bytes)) {
        ADD_FAILURE() << "cannot write " << p;
    }
    return p;
}

std::vector<std::string> TempDir::fileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        if (entry.is_regular_file()) {
            names.push_back(utf8(entry.path().filename()));
        }
    }
    // A directory iterator gives no fixed order, so the names are sorted to let tests compare them
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Holds an existing file the way a running program would, until the destructor closes the handle.
// On POSIX the flock goes with that descriptor, so closing it gives up the lock too; without
// LOCK_NB the constructor waits for any other holder.
LiveTemporary::LiveTemporary(const fs::path& name) {
#ifdef _WIN32
    // Open to nobody else, as a run's own temporary is.
    const HANDLE handle = CreateFileW(name.wstring().c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << name;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
#else
    // Locked, as a run locks its own temporary.
    const int fd = open(utf8(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    EXPECT_EQ(flock(fd, LOCK_EX), 0) << name;
    handle_ = fd;
#endif
}

LiveTemporary::~LiveTemporary() {
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
#else
    close(static_cast<int>(handle_));
#endif
}

namespace {

// Changes the environment of the whole process, so findOnPath and children started later see it.
void setPath(const std::string& path) {
#ifdef _WIN32
    _putenv_s("PATH", path.c_str());
#else
    setenv("PATH", path.c_str(), 1);
#endif
}

}  // namespace

ScopedPath::ScopedPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    // Copied before setPath runs, since the text getenv points to may not outlive a change of the
    // variable.
    old_ = old != nullptr ? old : "";
    setPath(path);
}

ScopedPath::~ScopedPath() {
    setPath(old_);
}

// Looks beside the running test program rather than in the current folder, so tests may be started
// from anywhere.
std::string toolPath(const std::string& fileName) {
#ifdef _WIN32
    std::wstring self(32768, L'\0');
    // The call returns the number of characters written, without the terminator, and the buffer is
    // cut to that.
    self.resize(GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size())));
    return utf8(fs::path(self).parent_path() / fs::u8path(fileName));
#else
    return utf8(fs::read_symlink("/proc/self/exe").parent_path() / fs::u8path(fileName));
#endif
}

namespace {

std::string slurp(const fs::path& p) {
    const Bytes b = d88build::readFile(utf8(p));
    return std::string(b.begin(), b.end());
}

}  // namespace

#ifdef _WIN32

namespace {

// The length -1 makes the count include the terminator: "abc" gives 4, and the last resize brings
// it back to 3. When the text cannot be converted, n is 0 and the one-character buffer shrinks to
// an empty string.
std::wstring widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// Quotes one argument the way the C runtime's command-line parser reads it.
std::wstring quoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There each is doubled and one more
        // escapes the quote itself, so one backslash and a quote become three backslashes and a
        // quote; before any other character they stay as they are.
        if (ch == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(ch);
    }
    // The closing quote follows these, so they are doubled as well: an argument ending in one
    // backslash ends in two, and the quote still closes it.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

HANDLE openCapture(const fs::path& p) {
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const fs::path& cwd, const std::string& input) {
    ProcessResult result;
    TempDir capture;
    const fs::path outPath = capture.path() / "stdout";
    const fs::path errPath = capture.path() / "stderr";
    std::wstring commandLine = quoteArgument(widen(exe));
    for (const std::string& a : args) {
        commandLine += L" " + quoteArgument(widen(a));
    }
    HANDLE out = openCapture(outPath);
    HANDLE err = openCapture(errPath);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const std::wstring inName = input.empty() ? L"NUL" : fs::u8path(input).wstring();
    HANDLE in = CreateFileW(inName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a buffer of its own that is not
    // const.
    std::wstring mutableLine = commandLine;
    const std::wstring exeWide = widen(exe);
    if (CreateProcessW(exeWide.c_str(), &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                       cwd.wstring().c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        result.exitStatus = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << exe << " (error " << GetLastError() << ")";
    }
    // The parent's handles are closed before the captures are read, as an open writing handle can
    // make another open of the same file fail.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

#else

namespace {

// Takes on the plain user's ids for good; false when the system refuses.
bool becomePlainUser(const PlainUser& user) {
    if (geteuid() != 0) {
        return true;  // already the plain user
    }
    // The order matters: groups and gid go first, because after setuid the process no longer has
    // the right to change them. Called by root, setuid replaces the real, effective and saved ids
    // together, which leaves no way back.
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(user.gid)) == 0 &&
           setuid(static_cast<uid_t>(user.uid)) == 0 && geteuid() == user.uid;
}

// Folds both ways of ending into one number, as shells do: an exit gives its own code, a signal
// gives 128 plus its number, so SIGKILL (9) reads as 137. A wait interrupted by a signal is taken
// up again.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs exe and collects its output; a null user keeps the current ids. The program's own name is
// put in front of args here, so callers pass only the real arguments.
ProcessResult runAs(const PlainUser* user, const std::string& exe,
                    const std::vector<std::string>& args, const fs::path& cwd,
                    const std::string& input) {
    ProcessResult result;
    TempDir capture;
    // Without an input file the child reads end of file at once instead of waiting on the test's
    // own input.
    const std::string inPath = input.empty() ? "/dev/null" : input;
    const std::string outPath = utf8(capture.path() / "stdout");
    const std::string errPath = utf8(capture.path() / "stderr");
    std::vector<std::string> argvStrings;
    argvStrings.push_back(exe);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // execv wants pointers that are not const and a null at the end. They point into argvStrings,
    // which must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : argvStrings) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    const std::string dir = utf8(cwd);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The ids change last: the capture files and the working folder are opened with the
        // parent's rights, so the plain user needs no access to the private capture folder.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.c_str()) != 0 ||
            (user != nullptr && !becomePlainUser(*user))) {
            // _exit skips exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or be written twice. A status of 127 thus means the setup or execv
            // failed, unless the program itself exits with it.
            _exit(127);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    result.exitStatus = waitFor(pid);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

}  // namespace

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const fs::path& cwd, const std::string& input) {
    return runAs(nullptr, exe, args, cwd, input);
}

ProcessResult runProcessAs(const PlainUser& user, const std::string& exe,
                           const std::vector<std::string>& args, const fs::path& cwd) {
    // The build tree may lie where that user cannot reach, as a private
    // clone does: the program runs from a copy in a folder anyone may search.
    const TempDir place;
    const fs::path copy = place.path() / fs::u8path(exe).filename();
    std::error_code error;
    fs::copy_file(fs::u8path(exe), copy, error);
    if (!error) {
        // Replaces the folder's mode with 0755, whatever the umask left. The folder lives until
        // runAs has waited for the child, so the copy is there for the whole run.
        fs::permissions(place.path(),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    }
    if (error) {
        ProcessResult failed;
        failed.err = "cannot copy " + exe + " for another user: " + error.message();
        return failed;
    }
    return runAs(&user, utf8(copy), args, cwd, "");
}

std::string findOnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
        // then /bin.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// umask can only be read by setting it, and the value it returns is what the destructor puts back.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() {
    umask(static_cast<mode_t>(previous_));
}

// Finds ids without root's rights: the process's own when it is not root, otherwise those of
// nobody, or 65534 where there is no such entry. When they cannot be used, `why` says so and the
// function returns before `available` is set.
PlainUser plainUser() {
    PlainUser user;
    if (geteuid() != 0) {
        user.uid = geteuid();
        user.gid = getegid();
    } else {
        const passwd* nobody = getpwnam("nobody");
        user.uid = nobody != nullptr ? nobody->pw_uid : 65534;
        user.gid = nobody != nullptr ? nobody->pw_gid : 65534;
        if (user.uid == 0) {
            user.why = "the user nobody is root here";
            return user;
        }
    }
    // Tried once in a child: a container may have no such id to take.
    const pid_t pid = fork();
    if (pid == 0) {
        // The trial needs a process of its own, since a successful change would take root's rights
        // from the test program for good.
        _exit(becomePlainUser(user) ? 0 : 1);
    }
    if (pid < 0 || waitFor(pid) != 0) {
        user.why = "this process cannot take the ids " + std::to_string(user.uid) + ":" +
                   std::to_string(user.gid) + " of an unprivileged user";
        return user;
    }
    user.available = true;
    return user;
}

// Changes the owner of the folder itself, not of what is in it.
void giveTo(const PlainUser& user, const fs::path& dir) {
    if (chown(utf8(dir).c_str(), static_cast<uid_t>(user.uid), static_cast<gid_t>(user.gid)) != 0) {
        ADD_FAILURE() << "cannot give " << dir << " to " << user.uid << ": "
                      << std::strerror(errno);
    }
}

// Runs body in a forked child with the plain user's ids and returns its text. Only that text comes
// back: variables the body changes and test failures it records stay in the child.
std::string asPlainUser(const PlainUser& user, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text =
            becomePlainUser(user) ? body() : std::string("cannot become the plain user");
        std::size_t done = 0;
        // write may take only part of the text, so the loop goes on from where the last call
        // stopped.
        while (done < text.size()) {
            const ssize_t w = write(fds[1], text.data() + done, text.size() - done);
            if (w <= 0) {
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        // Straight out: the parent's test framework and exit handlers are not
        // the child's to run.
        _exit(0);
    }
    // The parent must give up its writing end, or the read below would never meet end of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "fork failed";
    }
    std::string text;
    char buffer[4096];
    // The pipe is emptied before the wait: a child with more text than the pipe holds would block
    // in write and never end.
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    const int status = waitFor(pid);
    // Makes a child that died without writing differ from one that returned an empty text; a
    // segmentation fault (11) shows as status 139.
    if (status != 0) {
        text += "the child ended with status " + std::to_string(status);
    }
    return text;
}


ChildRun runWith(const std::string& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, Sink out, Sink err, const char* locale) {
    ChildRun run;
    TempDir capture;
    const std::string outPath = utf8(capture.path() / "out");
    const std::string errPath = utf8(capture.path() / "err");
    int master = -1;
    int slave = -1;
    // One pseudo-terminal serves both streams, so when both go to it their output is mixed in
    // run.terminal in the order written.
    if (out == Sink::kTerminal || err == Sink::kTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return run;
        }
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios mode{};
        // Lines arrive as written, without the terminal's "\r\n".
        if (slave < 0 || tcgetattr(slave, &mode) != 0) {
            ADD_FAILURE() << "cannot open the terminal side: " << std::strerror(errno);
            return run;
        }
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(slave, TCSANOW, &mode);
    }
    // Here args is the whole argument vector, its first element being the name the program sees as
    // its own, unlike in runProcess.
    std::vector<std::string> argvStrings = args;
    std::vector<char*> argv;
    for (std::string& a : argvStrings) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    const std::string dir = utf8(cwd);

    const pid_t pid = fork();
    if (pid == 0) {
        const auto place = [&](int fd, Sink sink, const std::string& file) {
            int opened = -1;
            switch (sink) {
                case Sink::kFile:
                    opened = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    break;
                case Sink::kFull:
                    // Every write to /dev/full fails with "no space left", which lets a test see
                    // how the program handles a full disk.
                    opened = open("/dev/full", O_WRONLY);
                    break;
                case Sink::kTerminal:
                    return dup2(slave, fd) == fd;
                case Sink::kClosed:
                    return true;  // closed last, so no open() below takes its number
            }
            if (opened < 0 || dup2(opened, fd) != fd) {
                return false;
            }
            // If the file was opened under the wanted number already, dup2 did nothing and closing
            // it would take the stream away.
            if (opened != fd) {
                close(opened);
            }
            return true;
        };
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) != 0 || !place(1, out, outPath) || !place(2, err, errPath) ||
            chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        // Numbers 0 to 2 are the child's standard streams by now, so only descriptors above them
        // are spare copies.
        if (master > 2) {
            close(master);
        }
        if (slave > 2) {
            close(slave);
        }
        if (out == Sink::kClosed) {
            close(1);
        }
        if (err == Sink::kClosed) {
            close(2);
        }
        // GNU gettext prefers LANGUAGE to the locale variables when it picks messages, so an
        // inherited value could override the locale asked for.
        unsetenv("LANGUAGE");
        if (locale == nullptr) {
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            unsetenv("LANG");
        } else {
            // LC_ALL outranks LC_CTYPE, so an inherited LC_CTYPE can stay; with a null locale
            // nothing outranks it and it is removed above.
            setenv("LC_ALL", locale, 1);
            setenv("LANG", locale, 1);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held this side open, the terminal would never report its end to the reading
    // loop.
    if (slave >= 0) {
        close(slave);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    // Read while the child runs; once it has ended and the terminal side is
    // closed, the read fails (EIO) after the last byte.
    while (master >= 0) {
        pollfd p{master, POLLIN, 0};
        // The 30 seconds count anew for each piece of output, so they limit silence and not the
        // whole run.
        if (poll(&p, 1, 30000) <= 0) {
            ADD_FAILURE() << "no end of output from the terminal";
            break;
        }
        char chunk[4096];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        run.terminal.append(chunk, static_cast<std::size_t>(n));
    }
    if (master >= 0) {
        close(master);
    }
    run.status = waitFor(pid);
    // Only streams sent to files are read back; for the other sinks these fields keep their
    // initial value.
    if (out == Sink::kFile) {
        run.out = slurp(outPath);
    }
    if (err == Sink::kFile) {
        run.err = slurp(errPath);
    }
    return run;
}

#endif

// Writes each text to a file of its own, named after the running test. The counter is shared by
// all tests of the process, so a second text from one test does not replace the first.
void keepJson(const std::string& text) {
    static int counter = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : "outside-a-test";
    for (char& ch : name) {
        // Parameterised tests have slashes in their names, which would name folders:
        // "All/Info.Json/0" becomes "All_Info.Json_0". The cast is needed because isalnum is
        // undefined for negative values.
        ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '.' ? ch : '_';
    }
    const fs::path dir = fs::u8path(D88INFO_JSON_OUTPUTS);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = utf8(dir / (name + "-" + std::to_string(++counter) + ".json"));
    if (!d88build::writeFile(path, toBytes(text))) {
        ADD_FAILURE() << "cannot keep the JSON in " << path;
    }
}

std::string normalizeNewlines(const std::string& text) {
#ifdef _WIN32
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a newline goes; a lone one stays, so a stray "\r"
        // in the output still shows.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
#else
    return text;
#endif
}

ProcessResult infoIn(const TempDir& dir, const std::vector<std::string>& args) {
    ProcessResult result = runProcess(toolPath(D88INFO_EXE_NAME), args, dir.path());
    result.out = normalizeNewlines(result.out);
    result.err = normalizeNewlines(result.err);
    return result;
}

namespace {

void dumpAround(std::ostream& os, const char* label, const Bytes& bytes, std::size_t from,
                std::size_t to) {
    os << label << " (" << bytes.size() << " bytes):\n";
    // Rows past the end of the data are left out, so the shorter of two inputs may show just its
    // label and size.
    for (std::size_t row = from; row < to && row < bytes.size(); row += 16) {
        os << "  " << std::hex << std::setw(8) << std::setfill('0') << row << ' ';
        for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i) {
            // The width lasts for one output only and is set for each byte, while the fill
            // character stays. Without the cast the byte would print as a character.
            os << ' ' << std::setw(2) << static_cast<int>(bytes[i]);
        }
        os << std::dec << '\n';
    }
}

}  // namespace

::testing::AssertionResult bytesEqual(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    // The comparison stops at the end of the shorter input, so when one is the beginning of the
    // other, the difference is reported at the shorter one's length.
    const auto mismatch =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const std::size_t at = static_cast<std::size_t>(mismatch.first - expected.begin());
    // Starts the dump about two rows early, on a multiple of 16: for a difference at 100, 68 is
    // rounded down to 64, and the 80 bytes shown run from 64 to 143. Below 32 it starts at 0,
    // which keeps the subtraction from wrapping.
    const std::size_t from = at >= 32 ? (at - 32) & ~std::size_t{15} : 0;
    std::ostringstream os;
    os << "first difference at byte " << at << " (0x" << std::hex << at << std::dec << ")\n";
    dumpAround(os, "expected", expected, from, from + 80);
    dumpAround(os, "actual", actual, from, from + 80);
    return ::testing::AssertionFailure() << os.str();
}

// A newline at the end adds no empty line, but empty lines between others are kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Bytes toBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

::testing::AssertionResult bytesEqual(const std::string& expected, const std::string& actual) {
    return bytesEqual(toBytes(expected), toBytes(actual));
}

namespace {

// Reads up to four bytes, lowest first, by starting at the highest: 0x10 0x02 gives 0x0210. The
// index is not checked, so the caller must keep at + bytes within b.
std::uint32_t le(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

}  // namespace

// Overwrites one header byte of the first sector numbered r on a track, to build damaged or
// unusual images. The track's offset is used from the start of the image, so this reaches the
// first disk only.
void patchHeader(Bytes& image, int track, int r, std::size_t field, std::uint8_t value) {
    std::size_t p = le(image, 0x20 + 4 * static_cast<std::size_t>(track), 4);
    const std::uint32_t count = le(image, p + 4, 2);
    // Each header takes 16 bytes and its data follows, so a sector of 1024 bytes moves p by 1040.
    // The count comes from the track's first header and is read before anything is patched.
    for (std::uint32_t i = 0; i < count; ++i, p += 16 + le(image, p + 14, 2)) {
        if (image[p + 2] == r) {
            image[p + field] = value;
            return;
        }
    }
    ADD_FAILURE() << "no sector " << r << " on track " << track;
}

}  // namespace testsupport
