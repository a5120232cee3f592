// Helpers shared by the tests: scratch directories, running the executables,
// and byte comparisons that show both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/image_builder.h"

namespace testsupport {

using d88build::Bytes;

// Whether the programs are built with AddressSanitizer, which cannot start
// in a bounded address space and keeps operator new to itself.
#if defined(__SANITIZE_ADDRESS__)
#define D88CUT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define D88CUT_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef D88CUT_ADDRESS_SANITIZER
#define D88CUT_ADDRESS_SANITIZER 0
#endif
constexpr bool kAddressSanitizer = D88CUT_ADDRESS_SANITIZER != 0;

// A fresh directory that is removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The UTF-8 path of `name` inside the directory.
    std::string file(const std::string& name) const;
    // Writes `bytes` to `name` and returns its path.
    std::string write(const std::string& name, const Bytes& bytes) const;
    // The names of the regular files in the directory, sorted.
    std::vector<std::string> fileNames() const;

  private:
    std::filesystem::path path_;
};

std::string utf8(const std::filesystem::path& path);

// The path of an executable built beside the running test binary.
std::string toolPath(const std::string& fileName);

struct ProcessResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs `exe` with `args` in `cwd`, standard input empty or the file
// `input`, and collects its exit status and both output streams byte for
// byte.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const std::string& input = "");

// Runs d88info in `dir` on `args`, where the images are named as a user in
// that directory would name them; a Windows build's line ends made LF.
ProcessResult infoIn(const TempDir& dir, const std::vector<std::string>& args);

// Keeps a JSON document a test made in the build tree's folder of them,
// where a test that runs after all others checks each against the schema.
void keepJson(const std::string& text);

// A stand-in for a run that is still going: it holds the temporary `name`
// (an existing file) as a run holds its own, until it is destroyed.
// PATH for the programs started while it lives; the old one after it.
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& path);
    ~ScopedPath();
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

  private:
    std::string old_;
};

class LiveTemporary {
  public:
    explicit LiveTemporary(const std::filesystem::path& name);
    ~LiveTemporary();
    LiveTemporary(const LiveTemporary&) = delete;
    LiveTemporary& operator=(const LiveTemporary&) = delete;

  private:
    std::intptr_t handle_;
};

// Runs in `dir` for as long as it lives, so that the names a program is
// given are those of a user there.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

#ifndef _WIN32
// Where `tool` is found on PATH, as the shell would run it; "" when nowhere.
std::string findOnPath(const std::string& tool);

// Sets the process's umask until the end of the scope, however the test
// ends, so that no later test runs under it.
class ScopedUmask {
  public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    unsigned previous_;
};

// A user with no privileges, for what a system refuses to ordinary users
// only: nobody when the tests run as root, else the user running them.
struct PlainUser {
    bool available = false;
    std::string why;  // when not available
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
};
PlainUser plainUser();

// Makes `dir` the plain user's, so that they may create files in it.
void giveTo(const PlainUser& user, const std::filesystem::path& dir);

// Runs `body` in a child process as the plain user and returns what it
// returns: by the convention of the callers, "" when all went well and a
// description of each fault otherwise.
std::string asPlainUser(const PlainUser& user, const std::function<std::string()>& body);

// runProcess, with a copy of the program run as the plain user.
ProcessResult runProcessAs(const PlainUser& user, const std::string& exe,
                           const std::vector<std::string>& args, const std::filesystem::path& cwd);

// Where a child's standard output or standard error goes.
enum class Sink { kFile, kTerminal, kFull, kClosed };

struct ChildRun {
    int status = -1;
    std::string terminal;  // what arrived on the pseudo-terminal
    std::string out, err;  // what went to the files
};

// Runs `exe args...` in `cwd` with its two streams sent where `out` and
// `err` say, as a person at a terminal sees them (a pseudo-terminal's lines
// as written, without its "\r\n"), LC_ALL and LANG set to `locale`
// (nullptr: LC_ALL, LC_CTYPE and LANG unset); `args[0]` is the program's
// name as it sees it.
ChildRun runWith(const std::string& exe, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, Sink out, Sink err, const char* locale);
#endif

// Console lines as the program wrote them; on Windows the C runtime's text
// mode turns each "\n" into "\r\n", which is undone here.
std::string normalizeNewlines(const std::string& text);

// Equal bytes, or a failure that names the first difference and shows a
// hexdump of both sides around it.
::testing::AssertionResult bytesEqual(const Bytes& expected, const Bytes& actual);
::testing::AssertionResult bytesEqual(const std::string& expected, const std::string& actual);

Bytes toBytes(const std::string& text);

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// Sets byte `field` of the header of sector `r` on track `track` of the
// one-disk image `image`, for the header bytes the image builder writes as 0
// (density, deleted mark, status).
void patchHeader(Bytes& image, int track, int r, std::size_t field, std::uint8_t value);

}  // namespace testsupport
