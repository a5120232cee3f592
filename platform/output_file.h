// Writing output files so that a name only ever holds a complete file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file_identity.h"

namespace platform {

struct WriteOutcome {
    bool ok = false;
    // An errno code (EACCES, ENOSPC, EISDIR, ...) when !ok, else 0.
    int error = 0;
    // The code as text, as strerror gives it; empty when ok.
    std::string reason;
    // The name leads to the file to be kept: nothing was written.
    bool leadsToKept = false;
    // The file was not written because its name was taken in a folder that
    // lets files be added but none be replaced or removed (chattr +a); the
    // error is then EPERM.
    bool appendOnlyFolder = false;

    explicit operator bool() const { return ok; }
};

// What a write whose first failure was the errno code `error` (0: none)
// comes to.
inline WriteOutcome writeOutcome(int error) {
    return error == 0 ? WriteOutcome{true, 0, std::string()}
                      : WriteOutcome{false, error, std::strerror(error)};
}

// Writes `size` bytes as the file `path` (UTF-8; a name alone is in the
// current directory), replacing whatever has that name, atomically: the
// bytes go to a new temporary file beside it, in the same folder
// (platform/temporary_names.h), which takes the name only once it is
// complete. On failure the name keeps its old content and the temporary is
// gone, so the name holds either the old or the complete new file at every
// moment. Nothing is synced to the disk.
//
// A regular file that is replaced passes on its permission bits and sticky
// bit, and its owner and group as far as the process may set them (a group
// it may not set gets no more than others had); the set-user-ID and
// set-group-ID bits only when both owner and group were kept; on POSIX its
// access ACL too, or none when it had none, whatever default ACL the folder
// has; and where the new file cannot take the ACL, a mode that gives no
// one more than the ACL did. While it is written, the temporary of a
// replaced file is open to no one but the runner unless it has at once the
// group and rights the old file had, in a set-group-ID folder and under a
// default ACL too. Anything else (nothing, a symlink, which is replaced and
// not followed) gives a new file as any new file there: 0666 less the umask
// or the folder's default ACL. A file the user could not open for writing
// is not replaced: the write fails with EACCES. On POSIX a file that would
// pass the file size limit fails with EFBIG (SIGXFSZ is ignored from the
// first replacement on).
//
// In a folder that lets files be added but none be replaced or removed
// (Linux: chattr +a), a file whose name is free is written with no name at
// all and given its name once complete; one whose name is taken is not
// written (WriteOutcome::appendOnlyFolder).
//
// On POSIX the temporary is locked while it is written, so that no cleaner
// takes it for stale, and SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU and SIGPROF remove it before the
// process ends as the signal would have ended it (a signal the process
// ignores or handles stays so). On Windows the temporary goes with the
// process however it ends, except in the moment after it is created and the
// one between its last two steps. Whatever a killed process leaves,
// removeStaleTemporaries removes.
//
// A name that leads to `keep` (the image being read), as itself, a hard
// link or through a symlink, is not written: the outcome says so.
WriteOutcome replaceFile(const char* path, const std::uint8_t* data, std::size_t size,
                         const FileIdentity& keep = FileIdentity{});

// Removes what runs that have ended left in the folder that `beside` (a
// path as replaceFile takes, or nullptr) names a file in, the current
// directory for a name alone or nullptr; a program that writes one file
// calls it with that file's path first. It removes those files and nothing
// else: named exactly as temporaries are, regular (never what a symlink
// leads to), of one link, not `keep` (the image being read, whatever its
// name), that no live run holds; on POSIX also that no program has locked
// with fcntl, and, when empty, older than a minute, as a run's that has
// only just created its temporary may be. Nothing a run does after it
// creates a temporary is needed for it to be removed, so a run ended at any
// moment leaves nothing that stays. Nothing it meets is an error.
void removeStaleTemporaries(const FileIdentity& keep = FileIdentity{},
                            const char* beside = nullptr);

#ifdef _WIN32
// For a thread that is about to end the process (a console control handler
// does): waits until no replacement is between its last two steps, and keeps
// any from entering them, so that the process's end leaves no temporary.
void holdReplacementsForExit();
#endif

}  // namespace platform
