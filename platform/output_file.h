// Writing output files so that a name only ever holds a complete file, and
// telling whether two names lead to the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// What makes a file itself rather than a name for it: device and inode on
// POSIX, volume serial number and file index on Windows. Hard links and
// symlinks to one file share it.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// An unknown identity (a name that leads nowhere, a handle the system cannot
// describe) is equal to nothing, not even another unknown one: knowing
// nothing about two files is no evidence that they are one.
bool operator==(const FileIdentity& a, const FileIdentity& b);
bool operator!=(const FileIdentity& a, const FileIdentity& b);

// The file `utf8Path` leads to, through any symlinks; unknown when there is
// none.
FileIdentity identityOf(const char* utf8Path);
// The file behind an open stream.
FileIdentity identityOf(std::FILE* file);

struct WriteOutcome {
    bool ok = false;
    // An errno code (EACCES, ENOSPC, EISDIR, ...) when !ok, else 0.
    int error = 0;
    // The code as text, as strerror gives it; empty when ok.
    std::string reason;

    explicit operator bool() const { return ok; }
};

// A handle of a file being written: a descriptor on POSIX, a HANDLE on
// Windows. Both fit, and -1 is neither's valid value.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// The system calls replaceFile makes. Each returns 0 or an errno code, so a
// test can subclass it and make any one of them fail; the base class calls
// the system.
class FileOps {
  public:
    virtual ~FileOps() = default;

    // Creates `name` for writing; fails with EEXIST if anything, even a
    // dangling symlink, has that name.
    virtual int createNew(const char* name, FileHandle& handle);
    // Writes up to `size` bytes and sets `written` to how many it took; a
    // short count is not an error.
    virtual int write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                      std::size_t& written);
    virtual int close(FileHandle handle);
    // Puts `from` in place of `to`, whatever `to` is: a file, a symlink
    // (which is replaced, not followed) or nothing.
    virtual int rename(const char* from, const char* to);
    virtual int remove(const char* name);
};

FileOps& systemFileOps();

// Temporaries in the current directory are named
// kTemporaryPrefix + "<process id>-<counter>.tmp".
constexpr const char* kTemporaryPrefix = ".d88cut-";

// Writes `size` bytes as the file `name` in the current directory, replacing
// whatever has that name there, atomically: the bytes go to a new temporary
// file beside it, which is renamed to `name` only once it is complete. On
// failure `name` keeps its old content and the temporary is gone, so the
// name holds either the old or the complete new file at every moment; only
// a killed process leaves its temporary behind. The new file has the
// permissions of any new file (0666 less the umask), not the old one's.
// Nothing is synced to the disk.
WriteOutcome replaceFile(const char* name, const std::uint8_t* data, std::size_t size,
                         FileOps& ops = systemFileOps());

}  // namespace platform
