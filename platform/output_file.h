// Writing output files so that a name only ever holds a complete file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_identity.h"

namespace platform {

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

#ifndef _WIN32
// What a name, or an open file, is.
struct FileStatus {
    bool regular = false;  // a regular file: not a symlink, directory, device or FIFO
    bool directory = false;
    std::uint32_t mode = 0;  // the permission, set-user-ID, set-group-ID and sticky bits
    std::int64_t owner = 0;
    std::int64_t group = 0;
    std::int64_t size = 0;
    FileIdentity identity;
};
#endif

// The system calls replaceFile makes. Each returns 0 or an errno code, so a
// test can subclass it and make any one of them fail; the base class calls
// the system.
class FileOps {
  public:
    virtual ~FileOps() = default;

    // Fills `size` bytes from the system's unpredictable source.
    virtual int random(std::uint8_t* out, std::size_t size);
    // 0 unless opening `name` for writing would be refused for want of
    // permission (EACCES): a read-only file of a user who is not root on
    // POSIX, which is looked at through a symlink as open(2) does; the
    // read-only attribute on Windows. Any other outcome, a missing file
    // included, is 0: the steps that follow report it.
    virtual int checkWritable(const char* name);
    // Creates `name` for writing, with `mode` less the umask on POSIX, open
    // to nothing else on Windows; fails with EEXIST if anything, even a
    // dangling symlink, has that name.
    virtual int createNew(const char* name, std::uint32_t mode, FileHandle& handle);
    // Writes up to `size` bytes and sets `written` to how many it took; a
    // short count is not an error.
    virtual int write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                      std::size_t& written);
    virtual int close(FileHandle handle);
    // Puts the temporary `from`, open as `handle`, in place of `to`,
    // whatever `to` is: a file, a symlink (which is replaced, not followed)
    // or nothing. POSIX renames by name, Windows through the handle.
    virtual int rename(FileHandle handle, const char* from, const char* to);
    virtual int remove(const char* name);

#ifdef _WIN32
    // Whether the file goes when its handle is closed, the process's end
    // included.
    virtual int deleteOnClose(FileHandle handle, bool remove);
#else
    // What `name` itself is, not following a symlink.
    virtual int stat(const char* name, FileStatus& status);
    virtual int fstat(FileHandle handle, FileStatus& status);
    // A file in the current directory that has no name yet, so that nothing
    // of it is left if the process dies; EOPNOTSUPP, EISDIR or EINVAL where
    // the system or the file system has no such files.
    virtual int createUnnamed(FileHandle& handle);
    // Gives the unnamed file `handle` the name `name`; EEXIST if the name is
    // taken.
    virtual int link(FileHandle handle, const char* name);
    // An exclusive lock that does not wait: EWOULDBLOCK if another holds one.
    virtual int lock(FileHandle handle);
    // -1 leaves the owner or the group as it is.
    virtual int fchown(FileHandle handle, std::int64_t owner, std::int64_t group);
    virtual int fchmod(FileHandle handle, std::uint32_t mode);
    // A second handle of the same open file, which shares its lock.
    virtual int duplicate(FileHandle handle, FileHandle& copy);
#endif
};

FileOps& systemFileOps();

// Temporaries in the current directory are named
// kTemporaryPrefix + 16 random characters of [0-9a-v] + kTemporarySuffix.
constexpr const char* kTemporaryPrefix = ".d88cut-";
constexpr const char* kTemporarySuffix = ".tmp";

// Writes `size` bytes as the file `name` (no directory part) in the current
// directory, replacing whatever has that name there, atomically: the bytes
// go to a new temporary file beside it, which takes `name` only once it is
// complete. On failure `name` keeps its old content and the temporary is
// gone, so the name holds either the old or the complete new file at every
// moment. Nothing is synced to the disk.
//
// A regular file that is replaced passes on its permission bits and sticky
// bit, and its owner and group as far as the process may set them; the
// set-user-ID and set-group-ID bits only when both owner and group were
// kept. Anything else (nothing, a symlink) gives a new file 0666 less the
// umask. A file the user could not open for writing is not replaced: the
// write fails with EACCES.
//
// On Linux the temporary has no name until it is complete, and then only
// until the rename; elsewhere it has one throughout. Either way SIGINT,
// SIGTERM and SIGHUP remove it before the process ends as the signal would
// have ended it (a signal the process ignores stays ignored). On Windows
// the temporary goes with the process however it ends, except in the
// moment after it is created and the one between its last two steps. What a
// killed process leaves, removeStaleTemporaries removes.
WriteOutcome replaceFile(const char* name, const std::uint8_t* data, std::size_t size,
                         FileOps& ops = systemFileOps());

// Removes the temporaries of runs that have ended from the current
// directory: regular files (never what a symlink leads to) named as
// temporaries are, that no live run holds. On POSIX an empty one younger
// than a minute may be a run's that has only just created it by name, and is
// left. So is the file `keep` (the image being read, whatever its name).
// Nothing it meets is an error.
void removeStaleTemporaries(const FileIdentity& keep = FileIdentity{});

#ifdef _WIN32
// For a thread that is about to end the process (a console control handler
// does): waits until no replacement is between its last two steps, and keeps
// any from entering them, so that the process's end leaves no temporary.
void holdReplacementsForExit();
#endif

}  // namespace platform
