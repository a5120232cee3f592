#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/access_list.h"
#include "platform/output_file.h"
#include "platform/posix_support.h"
#include "platform/temporary_names.h"

namespace platform {

namespace {

// One call writes at most this much, which every system's count type holds.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

// A system call that failed without saying why is still a failure.
int lastError() {
    return errno != 0 ? errno : EIO;
}

// ---------------------------------------------------------------------------
// Signals that end the process remove the temporary being written.

// Every signal whose default action ends the process and that a user, a
// shell or a limit sends: timers and CPU limits end a run as a kill does.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF};

// The temporary's path, for the handler, which can do nothing that
// allocates or locks. It is written only while the signals are held, and
// read only when the flag says it is complete.
char namedTemporary[PATH_MAX];
volatile std::sig_atomic_t namedTemporarySet = 0;

}  // namespace
}  // namespace platform

extern "C" {
static void d88cutEndOnSignal(int signal) {
    if (platform::namedTemporarySet != 0) {
        ::unlink(platform::namedTemporary);
    }
    // Then as the signal would have ended the process: it is held while the
    // handler runs, and taken as soon as the handler returns.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}
}

namespace platform {
namespace {

// Only over the default action: a signal the user has the process ignore
// (nohup, a shell's background job) or handle stays so.
void watchSignals() {
    static bool watching = false;
    if (watching) {
        return;
    }
    watching = true;
    for (const int signal : kEndingSignals) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = d88cutEndOnSignal;
        sigemptyset(&action.sa_mask);
        // One handler at a time: a second signal comes when the first has
        // removed the file, and finds the process already ending.
        for (const int other : kEndingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
    // A file that would pass the file size limit (ulimit -f) is one that
    // cannot be written, for that reason (EFBIG), not the end of the run.
    struct sigaction current;
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
        ::signal(SIGXFSZ, SIG_IGN);
    }
}

// Holds the ending signals for the moment in which a name comes into being
// and is written down for the handler: between the two, a signal would
// leave the file behind.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : kEndingSignals) {
            sigaddset(&signals, signal);
        }
        held_ = ::sigprocmask(SIG_BLOCK, &signals, &previous_) == 0;
    }
    ~SignalsHeld() {
        if (held_) {
            ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
        }
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
    bool held_ = false;
};

// ---------------------------------------------------------------------------
// The folder the file is written into.

struct Folder {
    // Names may be added there but none be renamed or removed (chattr +a).
    bool appendOnly = false;
    // The group a new file there takes: the folder's where it is
    // set-group-ID, else the runner's; -1 when the folder could not be
    // looked at, which no file's group is taken to be.
    gid_t newFileGroup = static_cast<gid_t>(-1);
    // A new file there takes an access ACL from the folder's default one.
    bool defaultAccessList = true;
};

// Where the name begins in `path`: after its last slash.
std::size_t nameStart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// The folder `path` names a file in, as a path ("." for a name alone).
std::string folderOf(const char* path) {
    const std::size_t at = nameStart(path);
    return at == 0 ? std::string(".") : std::string(path, at);
}

// Looked at once, at the first file written there: a run writes all its
// files into one folder, and a folder that changed meanwhile can only have
// been changed by its owner, who may change its files' rights anyway. What
// cannot be known is taken at its most careful: a new file in another
// group, under a default ACL.
const Folder& lookAtFolder(const std::string& folder) {
    static std::string seen;
    static Folder facts;
    static bool looked = false;
    if (looked && folder == seen) {
        return facts;
    }
    looked = true;
    seen = folder;
    facts = Folder{};
    struct statx info;
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MODE | STATX_GID, &info) != 0) {
        return facts;
    }
    // The flag is chattr's (FS_APPEND_FL), as statx reports it.
    facts.appendOnly = (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
    facts.newFileGroup = (info.stx_mode & S_ISGID) != 0 ? info.stx_gid : ::getegid();
    const ssize_t size = ::getxattr(folder.c_str(), kDefaultAccessListAttribute, nullptr, 0);
    facts.defaultAccessList =
        size > 0 || (size < 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP);
    return facts;
}

// ---------------------------------------------------------------------------
// What the new file keeps of the one it replaces.

struct Replaced {
    bool regularFile = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::vector<std::uint8_t> accessList;  // its access ACL, if it has one
};

// The access ACL of the file `name` leads to itself, if it has one.
int readAccessList(const char* name, std::vector<std::uint8_t>& acl) {
    std::uint8_t buffer[256];
    ssize_t size = ::lgetxattr(name, kAccessListAttribute, buffer, sizeof buffer);
    if (size >= 0) {
        acl.assign(buffer, buffer + size);
        return 0;
    }
    while (errno == ERANGE) {
        // Longer than most: asked for its size, which may grow meanwhile.
        size = ::lgetxattr(name, kAccessListAttribute, nullptr, 0);
        acl.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        size = size < 0 ? size : ::lgetxattr(name, kAccessListAttribute, acl.data(), acl.size());
        if (size >= 0) {
            acl.resize(static_cast<std::size_t>(size));
            return 0;
        }
    }
    acl.clear();
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : lastError();
}

// Whether the runner may write the file `info` describes, as open() would
// decide, without asking the system again: the owner's bits are the
// owner's, an access list or not.
bool ownWritable(const struct stat& info) {
    static const uid_t self = ::geteuid();
    return S_ISREG(info.st_mode) && info.st_uid == self && (info.st_mode & S_IWUSR) != 0;
}

int whatIsReplaced(const char* name, const struct stat& info, Replaced& replaced) {
    // A directory is refused by the rename, with the reason that fits. The
    // effective ids decide, as open() uses; through a symlink, as open() goes.
    if (!S_ISDIR(info.st_mode) && !ownWritable(info) &&
        ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return EACCES;
    }
    if (S_ISREG(info.st_mode)) {
        replaced.regularFile = true;
        replaced.mode = info.st_mode & 07777;
        replaced.owner = info.st_uid;
        replaced.group = info.st_gid;
        return readAccessList(name, replaced.accessList);
    }
    return 0;
}

// The rights the new file is created with. Of a replaced file, its
// permission bits only if the new file has at once the group they were
// given to and no access list, neither the old one's nor one from the
// folder's default; if not, the owner's alone until the rest is set, so
// that no one else can open the file for the bytes written later.
mode_t creationMode(const Replaced& replaced, const Folder& folder) {
    if (!replaced.regularFile) {
        return 0666;
    }
    const bool atOnce = replaced.group == folder.newFileGroup && replaced.accessList.empty() &&
                        !folder.defaultAccessList;
    return replaced.mode & (atOnce ? 0777 : 0700);
}

// Not a failure: the file is then the runner's, as any file they create.
bool mayNotSetOwner(int error) {
    return error == EPERM || error == EINVAL;
}

// Gives the file the replaced one's owner and group where they differ;
// `kept` says whether both are now the same, `groupKept` whether the group
// is.
int keepOwner(int fd, const Replaced& replaced, const struct stat& now, bool& kept,
              bool& groupKept) {
    groupKept = now.st_gid == replaced.group;
    kept = now.st_uid == replaced.owner && groupKept;
    if (kept) {
        return 0;
    }
    if (::fchown(fd, replaced.owner, replaced.group) == 0) {
        kept = groupKept = true;
        return 0;
    }
    if (!mayNotSetOwner(errno)) {
        return lastError();
    }
    // Of the group, what the runner may set.
    if (!groupKept) {
        if (::fchown(fd, static_cast<uid_t>(-1), replaced.group) == 0) {
            groupKept = true;
        } else if (!mayNotSetOwner(errno)) {
            return lastError();
        }
    }
    return 0;
}

// The access list passes on the replaced file's rights, as `sed -i` and
// `rsync -A` pass them on; the mode's other bits follow, which it leaves as
// they are. Where the list cannot be kept, the mode alone gives no one more
// than the list did (and nothing to the group and others when the list
// cannot be read).
int keepAccessList(int fd, const Replaced& replaced, mode_t mode) {
    const std::vector<std::uint8_t>& acl = replaced.accessList;
    if (::fsetxattr(fd, kAccessListAttribute, acl.data(), acl.size(), 0) == 0) {
        return (mode & 07000) == 0 || ::fchmod(fd, mode) == 0 ? 0 : lastError();
    }
    std::uint32_t narrowed = mode & ~mode_t{077};
    modeWithoutAccessList(acl.data(), acl.size(), mode, narrowed);
    return ::fchmod(fd, static_cast<mode_t>(narrowed)) == 0 ? 0 : lastError();
}

// The new file has, by its creation, what the user set unless the umask,
// the folder's default access list or its group said otherwise: only then
// is anything changed.
int keepWhatTheUserSet(int fd, const Replaced& replaced, const Folder& folder) {
    if (!replaced.regularFile) {
        return 0;  // created with 0666 less the umask, as any new file
    }
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        return lastError();
    }
    bool kept = false;
    bool groupKept = false;
    const int error = keepOwner(fd, replaced, now, kept, groupKept);
    if (error != 0) {
        return error;
    }
    // Set-user-ID and set-group-ID give the powers of the owner and group:
    // of new ones they would be powers nobody granted. The mode comes after
    // the owner, whose change clears those bits.
    mode_t mode = replaced.mode & 01777;
    if (kept) {
        mode |= replaced.mode & 06000;
    }
    // A group the file could not be given back is one the old file's rights
    // never named: to it the old file was as to others.
    if (!groupKept) {
        mode &= ~(mode_t{070} & ~((mode & 07) << 3));
    }
    if (!replaced.accessList.empty()) {
        return keepAccessList(fd, replaced, mode);
    }
    if (folder.defaultAccessList) {
        // The folder's default gave the new file entries the old one never
        // had, and made its group bits their mask: both go.
        if (::fremovexattr(fd, kAccessListAttribute) != 0 && errno != ENODATA &&
            errno != ENOTSUP && errno != EOPNOTSUPP) {
            return lastError();
        }
        return ::fchmod(fd, mode) == 0 ? 0 : lastError();
    }
    if ((now.st_mode & 07777) == mode) {
        return 0;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : lastError();
}

// ---------------------------------------------------------------------------
// The temporary itself.

int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size < kMaxWriteChunk ? size : kMaxWriteChunk);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            return lastError();
        }
        // A write that takes nothing would take nothing forever.
        if (done == 0) {
            return EIO;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

// The rename found the temporary gone: a cleaner took it for stale before
// its lock (one whose clock disagrees with the file system's may).
constexpr int kTemporaryGone = -1;

class Temporary {
  public:
    Temporary() = default;
    ~Temporary() { abandon(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Created by a name of its own that nothing else has, in the folder
    // that `path`'s first `folderLength` bytes name, and locked at once: the
    // lock tells every cleaner the file is a live run's. A cleaner that came
    // between the two finds an empty file younger than a minute and leaves
    // it; once the run is gone, the file is a cleaner's however far it got.
    int create(const char* path, std::size_t folderLength, mode_t mode) {
        if (folderLength + sizeof(TemporaryName) > sizeof path_) {
            return ENAMETOOLONG;
        }
        std::memcpy(path_, path, folderLength);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            TemporaryName name;
            const int error = nextTemporaryName(name);
            if (error != 0) {
                return error;
            }
            std::memcpy(path_ + folderLength, name, sizeof name);
            {
                const SignalsHeld held;
                fd_ = ::open(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
                if (fd_ >= 0) {
                    named(true);
                }
            }
            if (fd_ < 0) {
                if (errno == EEXIST || errno == EINTR) {
                    continue;
                }
                return lastError();
            }
            // Where locks cannot be had, no cleaner can have one either.
            if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                giveUp();
                continue;
            }
            return 0;
        }
        // Nothing of ours to remove: a name that existed is someone else's.
        return EEXIST;
    }

    int write(const std::uint8_t* data, std::size_t size) { return writeAll(fd_, data, size); }

    int keep(const Replaced& replaced, const Folder& folder) {
        return keepWhatTheUserSet(fd_, replaced, folder);
    }

    // Closing reports what only a close can (a network file system writes
    // back then), and the file must not take the name if it fails; a
    // duplicate is closed for it, so that the lock lasts until the rename
    // and no cleaner takes the complete file first.
    int moveInPlaceOf(const char* name) {
        const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            return lastError();
        }
        if (::close(copy) != 0) {
            return lastError();
        }
        if (::rename(path_, name) != 0) {
            return errno == ENOENT ? kTemporaryGone : lastError();
        }
        named(false);
        // The file is in place whatever the last close says.
        ::close(fd_);
        fd_ = -1;
        return 0;
    }

  private:
    // Once the name is gone (renamed or removed) a signal has nothing to
    // do; until then, a late one finds no such file.
    void named(bool named) {
        if (named) {
            std::memcpy(namedTemporary, path_, std::strlen(path_) + 1);
        }
        namedTemporarySet = named ? 1 : 0;
        named_ = named;
    }

    // Another run's cleaner locked the file first. It leaves an empty one
    // this young alone, so the file goes here, unless the cleaner took it
    // already: then the name leads elsewhere or nowhere.
    void giveUp() {
        struct stat mine;
        struct stat there;
        if (::fstat(fd_, &mine) == 0 && ::lstat(path_, &there) == 0 &&
            identityOf(mine) == identityOf(there)) {
            ::unlink(path_);
        }
        named(false);
        ::close(fd_);
        fd_ = -1;
    }

    // Removed while still locked, so no cleaner ever meets a name of ours
    // that it might take for stale.
    void abandon() {
        if (named_) {
            ::unlink(path_);
            named(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    char path_[PATH_MAX] = {};
    bool named_ = false;
};

int writeThroughTemporary(const char* path, const std::uint8_t* data, std::size_t size,
                          const Replaced& replaced, const Folder& folder) {
    Temporary temporary;
    int error = temporary.create(path, nameStart(path), creationMode(replaced, folder));
    if (error == 0) {
        error = temporary.write(data, size);
    }
    if (error == 0) {
        error = temporary.keep(replaced, folder);
    }
    if (error == 0) {
        error = temporary.moveInPlaceOf(path);
    }
    // On failure the temporary goes with `temporary`.
    return error;
}

// ---------------------------------------------------------------------------
// Folders that let names be added but none be renamed or removed
// (chattr +a): no temporary could take a file's name there, nor be removed
// again.

// Gives the unnamed file `fd` the name `path`: through /proc for any user,
// straight from the descriptor where /proc is not mounted, which older
// kernels allow only to the privileged.
int linkUnnamed(int fd, const char* path) {
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return lastError();
}

// A file whose name is free is written with no name at all, and given its
// name once complete: nothing of it is left if the run ends first. One
// whose name is taken is not written.
WriteOutcome addToAppendOnlyFolder(const char* path, const std::string& folder, bool taken,
                                   const std::uint8_t* data, std::size_t size) {
    WriteOutcome refused = writeOutcome(EPERM);
    refused.appendOnlyFolder = true;
    if (taken) {
        return refused;
    }
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return writeOutcome(lastError());
    }
    int error = writeAll(fd, data, size);
    if (error == 0) {
        error = linkUnnamed(fd, path);
    }
    ::close(fd);
    if (error == EEXIST) {
        return refused;
    }
    return writeOutcome(error);
}

// ---------------------------------------------------------------------------
// Temporaries that outlived their runs.

// A run that creates its temporary by name locks it a moment later; an
// empty one younger than this may be in that moment.
constexpr std::time_t kCreationGraceSeconds = 60;

bool justCreated(const struct stat& info) {
    return info.st_size == 0 && std::time(nullptr) < info.st_mtime + kCreationGraceSeconds;
}

// Whether a program holds a lock on the file as fcntl locks, which is not
// the lock a run takes: then the file is no stale temporary.
bool lockedAsFcntlLocks(int fd) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// What a run left: a regular file of one link that is not the image, locked
// by no live run nor any other program, and not an empty one that a run may
// have only just created. Nothing a run does after the file's creation is
// asked for, so that whatever moment a run ended at, what it left goes.
bool leftByARun(int fd, const struct stat& seen, const FileIdentity& keep) {
    struct stat opened;
    return ::fstat(fd, &opened) == 0 && identityOf(opened) == identityOf(seen) &&
           S_ISREG(opened.st_mode) && opened.st_nlink == 1 && identityOf(opened) != keep &&
           ::flock(fd, LOCK_EX | LOCK_NB) == 0 && !lockedAsFcntlLocks(fd) && !justCreated(opened);
}

void removeIfStale(const char* name, const FileIdentity& keep) {
    struct stat seen;
    if (::lstat(name, &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_nlink != 1 ||
        identityOf(seen) == keep) {
        return;
    }
    // Not through a symlink, nor blocking on a FIFO that took the name
    // since; a write-only file is still opened to be locked.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int file = ::open(name, O_RDONLY | flags);
    if (file < 0 && errno == EACCES) {
        file = ::open(name, O_WRONLY | flags);
    }
    if (file < 0) {
        return;
    }
    struct stat still;
    // Removed by name: only while the name still leads to the file that is
    // locked.
    if (leftByARun(file, seen, keep) && ::lstat(name, &still) == 0 &&
        identityOf(still) == identityOf(seen)) {
        ::unlink(name);
    }
    ::close(file);
}

// Whether the name `info` was taken of leads to `keep`: itself, a hard link
// of it, or a symlink to it.
bool leadsTo(const char* name, const struct stat& info, const FileIdentity& keep) {
    struct stat target;
    return keep.known &&
           (S_ISLNK(info.st_mode) ? ::stat(name, &target) == 0 && identityOf(target) == keep
                                  : identityOf(info) == keep);
}

}  // namespace

WriteOutcome replaceFile(const char* path, const std::uint8_t* data, std::size_t size,
                         const FileIdentity& keep) {
    watchSignals();
    struct stat info;
    const bool taken = ::lstat(path, &info) == 0;
    if (!taken && errno != ENOENT) {
        return writeOutcome(lastError());
    }
    if (taken && leadsTo(path, info, keep)) {
        WriteOutcome kept;
        kept.leadsToKept = true;
        return kept;
    }
    const std::string folderPath = folderOf(path);
    const Folder& folder = lookAtFolder(folderPath);
    if (folder.appendOnly) {
        return addToAppendOnlyFolder(path, folderPath, taken, data, size);
    }
    Replaced replaced;
    int error = taken ? whatIsReplaced(path, info, replaced) : 0;
    if (error != 0) {
        return writeOutcome(error);
    }
    // A temporary that went before its lock is written again, by another
    // name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        error = writeThroughTemporary(path, data, size, replaced, folder);
        if (error != kTemporaryGone) {
            break;
        }
    }
    // The first failure is the one to report, as a temporary that cannot be
    // removed has nothing to add to it.
    if (error == kTemporaryGone) {
        error = ENOENT;
    }
    return writeOutcome(error);
}

void removeStaleTemporaries(const FileIdentity& keep, const char* beside) {
    const std::size_t folderLength = beside == nullptr ? 0 : nameStart(beside);
    const std::string prefix(beside == nullptr ? "" : beside, folderLength);
    DIR* directory = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (directory == nullptr) {
        return;
    }
    // Read whole before anything is removed, which could make the reading
    // skip or repeat names.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name)) {
            names.emplace_back(prefix + entry->d_name);
        }
    }
    ::closedir(directory);
    for (const std::string& name : names) {
        removeIfStale(name.c_str(), keep);
    }
}

}  // namespace platform
