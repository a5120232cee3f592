#include "platform/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/random.h>
#endif
#endif

#include "platform/utf8_path.h"

namespace platform {

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}
bool operator!=(const FileIdentity& a, const FileIdentity& b) {
    return !(a == b);
}

namespace {

// Far more than clashes of 80 random bits could ever take; only a source
// that gives the same bytes again and again runs out.
constexpr int kNameAttempts = 100;

// 80 bits: no run guesses another's name, nor meets it by chance.
constexpr std::size_t kRandomBytes = 10;
constexpr std::size_t kRandomCharacters = kRandomBytes * 8 / 5;

// One call writes at most this much, which every system's count type holds.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

using TemporaryName = char[64];

WriteOutcome failure(int error) {
    WriteOutcome outcome;
    outcome.error = error;
    outcome.reason = std::strerror(error);
    return outcome;
}

WriteOutcome success() {
    return WriteOutcome{true, 0, std::string()};
}

// A fresh name, from nothing but the random bytes: neither the process id
// nor the time says anything of it.
int nextTemporaryName(FileOps& ops, TemporaryName& name) {
    std::uint8_t bytes[kRandomBytes];
    const int error = ops.random(bytes, sizeof bytes);
    if (error != 0) {
        return error;
    }
    // Letters of one case only: a case-insensitive file system tells every
    // name apart too.
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    char random[kRandomCharacters + 1];
    for (std::size_t i = 0; i < kRandomCharacters; ++i) {
        const std::size_t bit = i * 5;
        const std::size_t at = bit / 8;
        const unsigned pair =
            (unsigned{bytes[at]} << 8) | (at + 1 < kRandomBytes ? bytes[at + 1] : 0u);
        random[i] = digits[(pair >> (11 - bit % 8)) & 31u];
    }
    random[kRandomCharacters] = '\0';
    std::snprintf(name, sizeof name, "%s%s%s", kTemporaryPrefix, random, kTemporarySuffix);
    return 0;
}

template <typename Char>
bool isTemporaryName(const Char* name) {
    std::size_t length = 0;
    while (name[length] != 0) {
        ++length;
    }
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    if (length < prefix + suffix) {
        return false;
    }
    for (std::size_t i = 0; i < prefix; ++i) {
        if (name[i] != static_cast<Char>(kTemporaryPrefix[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < suffix; ++i) {
        if (name[length - suffix + i] != static_cast<Char>(kTemporarySuffix[i])) {
            return false;
        }
    }
    return true;
}

int writeAll(FileOps& ops, FileHandle handle, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t written = 0;
        const int error = ops.write(handle, data, size, written);
        if (error == EINTR) {
            continue;
        }
        if (error != 0) {
            return error;
        }
        // A write that takes nothing would take nothing forever.
        if (written == 0 || written > size) {
            return EIO;
        }
        data += written;
        size -= written;
    }
    return 0;
}

}  // namespace

#ifdef _WIN32

namespace {

// Windows errors as the errno codes the rest of the program reports.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return EIO;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        default:
            return EIO;
    }
}

int lastErrno() {
    return errnoOf(GetLastError());
}

FileIdentity identityOfHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return identity;
}

HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Replacements in their last two steps (the temporary kept past its
// handle's close, then renamed), and whether the process is ending. Both
// are only touched through interlocked calls, so the thread that ends the
// process and the ones replacing files see each other's changes in order.
volatile LONG replacementsInFinalSteps = 0;
volatile LONG processEnding = 0;

// An end that was announced comes at once (the default console handler
// exits the process); one that did not come within this time never will,
// as some other handler kept the process alive.
constexpr DWORD kEndingWaitMs = 10000;

class FinalSteps {
  public:
    FinalSteps() {
        for (DWORD waited = 0;; waited += 10) {
            InterlockedIncrement(&replacementsInFinalSteps);
            if (InterlockedCompareExchange(&processEnding, 0, 0) == 0) {
                return;
            }
            InterlockedDecrement(&replacementsInFinalSteps);
            if (waited >= kEndingWaitMs) {
                InterlockedExchange(&processEnding, 0);
            }
            Sleep(10);
        }
    }
    ~FinalSteps() { InterlockedDecrement(&replacementsInFinalSteps); }
    FinalSteps(const FinalSteps&) = delete;
    FinalSteps& operator=(const FinalSteps&) = delete;
};

BOOL WINAPI onConsoleEvent(DWORD) {
    holdReplacementsForExit();
    // The next handler, in the end the system's, ends the process.
    return FALSE;
}

// Ctrl-C, Ctrl-Break and closing the console end the process from a
// thread of their own, which must not cut a replacement short between its
// last two steps.
void watchConsole() {
    static const bool watching = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    (void)watching;
}

}  // namespace

void holdReplacementsForExit() {
    InterlockedExchange(&processEnding, 1);
    while (InterlockedCompareExchange(&replacementsInFinalSteps, 0, 0) != 0) {
        Sleep(1);
    }
}

FileIdentity identityOf(const char* utf8Path) {
    std::wstring wide;
    if (!widen(utf8Path, wide)) {
        return FileIdentity{};
    }
    // Backup semantics let a directory be opened too; without
    // FILE_FLAG_OPEN_REPARSE_POINT a symlink is followed to its target.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileIdentity{};
    }
    const FileIdentity identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity identityOf(std::FILE* file) {
    if (file == nullptr) {
        return FileIdentity{};
    }
    const int fd = _fileno(file);
    if (fd < 0) {
        return FileIdentity{};
    }
    return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

int FileOps::random(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
        if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
            return EIO;
        }
        out += chunk;
        size -= chunk;
    }
    return 0;
}

int FileOps::checkWritable(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return 0;
    }
    // Windows keeps a read-only file from being written, but not always
    // from being replaced by a rename; a run keeps it as open() would.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return EACCES;
    }
    return 0;
}

int FileOps::createNew(const char* name, std::uint32_t, FileHandle& handle) {
    handle = kNoFile;
    std::wstring wide;
    if (!widen(name, wide)) {
        return EILSEQ;
    }
    // Shared with nobody: no other run, nor its cleaner, can open, remove
    // or rename it while this handle lives. DELETE lets the handle itself
    // do both.
    const HANDLE created = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        return lastErrno();
    }
    handle = reinterpret_cast<FileHandle>(created);
    return 0;
}

int FileOps::deleteOnClose(FileHandle handle, bool remove) {
    // A disposition set through the handle, unlike FILE_FLAG_DELETE_ON_CLOSE,
    // can be taken back.
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handleOf(handle), FileDispositionInfo, &info, sizeof info)
               ? 0
               : lastErrno();
}

int FileOps::write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                   std::size_t& written) {
    written = 0;
    const DWORD chunk = static_cast<DWORD>(size < kMaxWriteChunk ? size : kMaxWriteChunk);
    DWORD done = 0;
    if (!WriteFile(handleOf(handle), data, chunk, &done, nullptr)) {
        return lastErrno();
    }
    written = done;
    return 0;
}

int FileOps::close(FileHandle handle) {
    return CloseHandle(handleOf(handle)) ? 0 : lastErrno();
}

int FileOps::rename(FileHandle handle, const char* from, const char* to) {
    (void)from;
    std::wstring wideTo;
    if (!widen(to, wideTo)) {
        return EILSEQ;
    }
    // Through the handle, which nothing else may open: renaming by name
    // would have to open the file a second time. A name without a
    // directory part is renamed within the file's own directory.
    const std::size_t nameBytes = wideTo.size() * sizeof(wchar_t);  // with its terminator
    const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + nameBytes;
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    FILE_RENAME_INFO* info = new (storage.data()) FILE_RENAME_INFO{};
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes - sizeof(wchar_t));
    std::memcpy(info->FileName, wideTo.c_str(), nameBytes);
    if (SetFileInformationByHandle(handleOf(handle), FileRenameInfo, info,
                                   static_cast<DWORD>(bytes))) {
        return 0;
    }
    const int error = lastErrno();
    // Windows refuses to replace a directory with "access denied", which
    // would send the user looking at permissions; say what POSIX says.
    const DWORD attributes = GetFileAttributesW(wideTo.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    return error;
}

int FileOps::remove(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return EILSEQ;
    }
    return DeleteFileW(wide.c_str()) ? 0 : lastErrno();
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

WriteOutcome replaceFile(const char* name, const std::uint8_t* data, std::size_t size,
                         FileOps& ops) {
    watchConsole();
    int error = ops.checkWritable(name);
    if (error != 0) {
        return failure(error);
    }
    TemporaryName temporary;
    FileHandle handle = kNoFile;
    error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        error = nextTemporaryName(ops, temporary);
        if (error == 0) {
            error = ops.createNew(temporary, 0666, handle);
        }
    }
    if (error != 0) {
        // Nothing of ours to remove: a name that existed is someone else's.
        return failure(error);
    }
    // From here on the file goes with its handle, however the process ends.
    // Without that a killed run leaves it to a later run's cleaner.
    bool goesWithHandle = ops.deleteOnClose(handle, true) == 0;
    error = writeAll(ops, handle, data, size);
    if (error == 0) {
        const FinalSteps steps;
        error = ops.deleteOnClose(handle, false);
        if (error == 0) {
            error = ops.rename(handle, temporary, name);
            if (error == 0) {
                // The name holds the complete file: closing has nothing to
                // add, nor to take away.
                ops.close(handle);
                return success();
            }
            goesWithHandle = ops.deleteOnClose(handle, true) == 0;
        }
    }
    // The first failure is the one to report; a temporary that cannot be
    // removed either has nothing to add to it.
    ops.close(handle);
    if (!goesWithHandle) {
        ops.remove(temporary);
    }
    return failure(error);
}

void removeStaleTemporaries(const FileIdentity& keep) {
    std::wstring pattern;
    if (!widen((std::string(kTemporaryPrefix) + "*" + kTemporarySuffix).c_str(), pattern)) {
        return;
    }
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // The pattern also matches short 8.3 names; only the long one counts.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            isTemporaryName(found.cFileName)) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names) {
        // A live run holds its temporary open to nobody else: this open fails
        // with a sharing violation, and the file is left alone.
        const HANDLE handle = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            identityOfHandle(handle) != keep) {
            FILE_DISPOSITION_INFO disposition;
            disposition.DeleteFile = TRUE;
            SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                       sizeof disposition);
        }
        CloseHandle(handle);
    }
}

#else

namespace {

// A system call that failed without saying why is still a failure.
int orIo(int error) {
    return error != 0 ? error : EIO;
}

int fd(FileHandle handle) {
    return static_cast<int>(handle);
}

FileIdentity identityOfStat(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    status.owner = static_cast<std::int64_t>(info.st_uid);
    status.group = static_cast<std::int64_t>(info.st_gid);
    status.size = static_cast<std::int64_t>(info.st_size);
    status.identity = identityOfStat(info);
    return status;
}

#ifdef O_CLOEXEC
// A program this one starts has no business with a half-written file.
constexpr int kCloseOnExec = O_CLOEXEC;
#else
constexpr int kCloseOnExec = 0;
#endif

// ---------------------------------------------------------------------------
// Signals that end the process remove the one temporary that has a name.

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The name, for the handler, which can do nothing that allocates or locks.
// It is written only while the signals are held, and read only when the
// flag says it is complete.
char namedTemporary[sizeof(TemporaryName)];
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
        held_ = pthread_sigmask(SIG_BLOCK, &signals, &previous_) == 0;
    }
    ~SignalsHeld() {
        if (held_) {
            pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        }
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
    bool held_ = false;
};

void noteNamed(const TemporaryName& name) {
    std::memcpy(namedTemporary, name, sizeof namedTemporary);
    namedTemporarySet = 1;
}

// Once the name is gone (renamed or removed) a signal has nothing to do;
// until then, a late one finds no such file.
void forgetNamed() {
    namedTemporarySet = 0;
}

// ---------------------------------------------------------------------------
// What the new file keeps of the one it replaces.

struct Replaced {
    bool regularFile = false;
    std::uint32_t mode = 0;
    std::int64_t owner = 0;
    std::int64_t group = 0;
};

int whatIsReplaced(FileOps& ops, const char* name, Replaced& replaced) {
    FileStatus status;
    const int error = ops.stat(name, status);
    if (error == ENOENT) {
        return 0;
    }
    if (error != 0) {
        // Whatever is there cannot pass on what it has.
        return error;
    }
    // A directory is refused by the rename, with the reason that fits.
    if (!status.directory && ops.checkWritable(name) == EACCES) {
        return EACCES;
    }
    if (status.regular) {
        replaced.regularFile = true;
        replaced.mode = status.mode;
        replaced.owner = status.owner;
        replaced.group = status.group;
    }
    return 0;
}

// Not a failure: the file is then the runner's, as any file they create.
bool mayNotSetOwner(int error) {
    return error == EPERM || error == EINVAL;
}

int keepWhatTheUserSet(FileOps& ops, FileHandle handle, const Replaced& replaced) {
    if (!replaced.regularFile) {
        return 0;  // created with 0666 less the umask, as any new file
    }
    bool ownerKept = false;
    bool groupKept = false;
    int error = ops.fchown(handle, replaced.owner, replaced.group);
    if (error == 0) {
        ownerKept = groupKept = true;
    } else if (mayNotSetOwner(error)) {
        error = ops.fchown(handle, -1, replaced.group);
        if (error == 0) {
            groupKept = true;
        } else if (!mayNotSetOwner(error)) {
            return error;
        }
    } else {
        return error;
    }
    // Set-user-ID and set-group-ID give the powers of the owner and group:
    // of the new ones they would be powers nobody granted. The mode comes
    // after the owner, whose change clears those bits.
    std::uint32_t mode = replaced.mode & 01777u;
    if (ownerKept && groupKept) {
        mode |= replaced.mode & 06000u;
    }
    return ops.fchmod(handle, mode);
}

// ---------------------------------------------------------------------------
// The temporary itself.

// The system or file system has no unnamed files, or cannot give one a name.
constexpr int kNoUnnamedFile = -1;

bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL ||
           error == ENOSYS;
}

bool cannotLinkHere(int error) {
    return error == ENOENT || error == EPERM || error == EINVAL || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EXDEV || error == ENOSYS;
}

bool heldByAnother(int error) {
    return error == EWOULDBLOCK || error == EAGAIN;
}

class Temporary {
  public:
    explicit Temporary(FileOps& ops) : ops_(ops) {}
    ~Temporary() { abandon(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Created with no name, written, then named: a process that dies before
    // the name leaves nothing. The lock, taken before the name exists,
    // tells every cleaner the file is a live run's.
    int writeUnnamed(const std::uint8_t* data, std::size_t size, const Replaced& replaced) {
        int error = ops_.createUnnamed(handle_);
        if (error != 0) {
            handle_ = kNoFile;
            return noUnnamedFiles(error) ? kNoUnnamedFile : error;
        }
        // Nobody else can hold a lock on a file nobody else can reach; where
        // locks cannot be had, no cleaner can have one either, and none
        // removes a temporary.
        ops_.lock(handle_);
        error = writeAll(ops_, handle_, data, size);
        if (error == 0) {
            // Before the name exists: nobody sees the file with less than
            // what the user set.
            error = keepWhatTheUserSet(ops_, handle_, replaced);
        }
        if (error != 0) {
            return error;
        }
        error = EEXIST;
        for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
            error = nextTemporaryName(ops_, name_);
            if (error != 0) {
                return error;
            }
            const SignalsHeld held;
            error = ops_.link(handle_, name_);
            if (error == 0) {
                named_ = true;
                noteNamed(name_);
            }
        }
        if (cannotLinkHere(error)) {
            abandon();
            return kNoUnnamedFile;
        }
        return error;
    }

    // Where there are no unnamed files: the name exists from the start, and
    // is locked at once. A cleaner that came between the two finds an empty
    // file younger than a minute and leaves it; one whose clock disagrees
    // with the file system's may remove it, which the check below notices.
    int writeNamed(const std::uint8_t* data, std::size_t size, const Replaced& replaced) {
        int error = EEXIST;
        for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
            error = nextTemporaryName(ops_, name_);
            if (error != 0) {
                return error;
            }
            {
                const SignalsHeld held;
                // Readable by nobody else until it has the mode the user set:
                // an open made now would still read the content later.
                error = ops_.createNew(name_, replaced.regularFile ? 0600u : 0666u, handle_);
                if (error == 0) {
                    named_ = true;
                    noteNamed(name_);
                }
            }
            if (error != 0) {
                handle_ = kNoFile;
                continue;
            }
            if (heldByAnother(ops_.lock(handle_))) {
                // A cleaner has it, and removes it: the name is no longer ours.
                forgetName();
                abandon();
                error = EEXIST;
                continue;
            }
            FileStatus mine, there;
            error = ops_.fstat(handle_, mine);
            if (error != 0) {
                return error;
            }
            const int lookup = ops_.stat(name_, there);
            if (lookup == ENOENT || (lookup == 0 && there.identity != mine.identity)) {
                forgetName();
                abandon();
                error = EEXIST;
                continue;
            }
            if (lookup != 0) {
                return lookup;
            }
        }
        if (error != 0) {
            // Nothing of ours to remove: a name that existed is someone else's.
            return error;
        }
        error = writeAll(ops_, handle_, data, size);
        if (error == 0) {
            error = keepWhatTheUserSet(ops_, handle_, replaced);
        }
        return error;
    }

    // Closing reports what only a close can (a network file system writes
    // back then); a duplicate is closed for it, so the lock lasts until the
    // rename, and no cleaner takes the complete file first.
    int moveInPlaceOf(const char* name) {
        FileHandle copy = kNoFile;
        int error = ops_.duplicate(handle_, copy);
        if (error == 0) {
            error = ops_.close(copy);
        }
        if (error == 0) {
            error = ops_.rename(handle_, name_, name);
        }
        if (error == 0) {
            named_ = false;
            forgetNamed();
            // The file is in place whatever the last close says.
            ops_.close(handle_);
            handle_ = kNoFile;
        }
        return error;
    }

  private:
    // Removed while still locked, so no cleaner ever meets a name of ours
    // that it might take for stale.
    void abandon() {
        if (named_) {
            ops_.remove(name_);
            forgetName();
        }
        if (handle_ != kNoFile) {
            ops_.close(handle_);
            handle_ = kNoFile;
        }
    }

    void forgetName() {
        named_ = false;
        forgetNamed();
    }

    FileOps& ops_;
    FileHandle handle_ = kNoFile;
    TemporaryName name_{};
    bool named_ = false;
};

// ---------------------------------------------------------------------------
// Temporaries that outlived their runs.

// A run that creates its temporary by name locks it a moment later; an
// empty one younger than this may be in that moment.
constexpr std::time_t kCreationGraceSeconds = 60;

void removeIfStale(const char* name, const FileIdentity& keep) {
    struct stat seen;
    if (::lstat(name, &seen) != 0 || !S_ISREG(seen.st_mode) || identityOfStat(seen) == keep) {
        return;
    }
    // Not through a symlink, nor blocking on a FIFO that took the name
    // since; a write-only file is still opened to be locked.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | kCloseOnExec;
    int file = ::open(name, O_RDONLY | flags);
    if (file < 0 && errno == EACCES) {
        file = ::open(name, O_WRONLY | flags);
    }
    if (file < 0) {
        return;
    }
    struct stat opened;
    if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && identityOfStat(opened) == identityOfStat(seen) &&
        ::flock(file, LOCK_EX | LOCK_NB) == 0) {
        const std::time_t now = std::time(nullptr);
        const bool justCreated =
            opened.st_size == 0 && !(opened.st_mtime + kCreationGraceSeconds <= now);
        struct stat still;
        // Removed by name: only while the name still leads to the file that
        // is locked.
        if (!justCreated && ::lstat(name, &still) == 0 && identityOfStat(still) == identityOfStat(opened)) {
            ::unlink(name);
        }
    }
    ::close(file);
}

}  // namespace

FileIdentity identityOf(const char* utf8Path) {
    struct stat info;
    if (utf8Path == nullptr || ::stat(utf8Path, &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

FileIdentity identityOf(std::FILE* file) {
    struct stat info;
    if (file == nullptr || ::fstat(fileno(file), &info) != 0) {
        return FileIdentity{};
    }
    return identityOfStat(info);
}

int FileOps::random(std::uint8_t* out, std::size_t size) {
#ifdef __linux__
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == ENOSYS) {
                break;  // a kernel older than the call: the device has the same bytes
            }
            return orIo(errno);
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    if (size == 0) {
        return 0;
    }
#endif
    const int source = ::open("/dev/urandom", O_RDONLY | kCloseOnExec);
    if (source < 0) {
        return orIo(errno);
    }
    int error = 0;
    while (size > 0 && error == 0) {
        const ssize_t got = ::read(source, out, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? orIo(errno) : EIO;
            break;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    ::close(source);
    return error;
}

int FileOps::checkWritable(const char* name) {
    // The effective ids, as open() uses; through a symlink, as open() goes.
    return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0 ? 0 : orIo(errno);
}

int FileOps::stat(const char* name, FileStatus& status) {
    struct stat info;
    if (::lstat(name, &info) != 0) {
        return orIo(errno);
    }
    status = statusOf(info);
    return 0;
}

int FileOps::fstat(FileHandle handle, FileStatus& status) {
    struct stat info;
    if (::fstat(fd(handle), &info) != 0) {
        return orIo(errno);
    }
    status = statusOf(info);
    return 0;
}

int FileOps::createUnnamed(FileHandle& handle) {
    handle = kNoFile;
#ifdef O_TMPFILE
    int file;
    do {
        file = ::open(".", O_TMPFILE | O_WRONLY | kCloseOnExec, 0666);
    } while (file < 0 && errno == EINTR);
    if (file < 0) {
        return orIo(errno);
    }
    handle = file;
    return 0;
#else
    return EOPNOTSUPP;
#endif
}

int FileOps::link(FileHandle handle, const char* name) {
#ifdef __linux__
    // Through /proc for any user; straight from the descriptor where /proc
    // is not mounted, which older kernels allow only to the privileged.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd(handle));
    if (::linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    int error = errno;
    if (error == ENOENT) {
        if (::linkat(fd(handle), "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) {
            return 0;
        }
        error = errno;
    }
    return orIo(error);
#else
    (void)handle;
    (void)name;
    return EOPNOTSUPP;
#endif
}

int FileOps::lock(FileHandle handle) {
    return ::flock(fd(handle), LOCK_EX | LOCK_NB) == 0 ? 0 : orIo(errno);
}

int FileOps::createNew(const char* name, std::uint32_t mode, FileHandle& handle) {
    handle = kNoFile;
    int file;
    do {
        file = ::open(name, O_WRONLY | O_CREAT | O_EXCL | kCloseOnExec, static_cast<mode_t>(mode));
    } while (file < 0 && errno == EINTR);
    if (file < 0) {
        return orIo(errno);
    }
    handle = file;
    return 0;
}

int FileOps::write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                   std::size_t& written) {
    written = 0;
    const ssize_t done = ::write(fd(handle), data, size < kMaxWriteChunk ? size : kMaxWriteChunk);
    if (done < 0) {
        return orIo(errno);
    }
    written = static_cast<std::size_t>(done);
    return 0;
}

int FileOps::fchown(FileHandle handle, std::int64_t owner, std::int64_t group) {
    return ::fchown(fd(handle), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0
               ? 0
               : orIo(errno);
}

int FileOps::fchmod(FileHandle handle, std::uint32_t mode) {
    return ::fchmod(fd(handle), static_cast<mode_t>(mode)) == 0 ? 0 : orIo(errno);
}

int FileOps::duplicate(FileHandle handle, FileHandle& copy) {
    copy = kNoFile;
    const int file = ::fcntl(fd(handle), F_DUPFD_CLOEXEC, 0);
    if (file < 0) {
        return orIo(errno);
    }
    copy = file;
    return 0;
}

int FileOps::close(FileHandle handle) {
    // Not retried on EINTR: the descriptor is gone either way, and the
    // failure keeps the half-known file from replacing a good one.
    return ::close(fd(handle)) == 0 ? 0 : orIo(errno);
}

int FileOps::rename(FileHandle, const char* from, const char* to) {
    return ::rename(from, to) == 0 ? 0 : orIo(errno);
}

int FileOps::remove(const char* name) {
    return ::unlink(name) == 0 ? 0 : orIo(errno);
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

WriteOutcome replaceFile(const char* name, const std::uint8_t* data, std::size_t size,
                         FileOps& ops) {
    watchSignals();
    Replaced replaced;
    int error = whatIsReplaced(ops, name, replaced);
    if (error != 0) {
        return failure(error);
    }
    Temporary temporary(ops);
    error = temporary.writeUnnamed(data, size, replaced);
    if (error == kNoUnnamedFile) {
        error = temporary.writeNamed(data, size, replaced);
    }
    if (error == 0) {
        error = temporary.moveInPlaceOf(name);
    }
    // On failure the temporary goes with `temporary`; the first failure is
    // the one to report, as a temporary that cannot be removed has nothing
    // to add to it.
    return error == 0 ? success() : failure(error);
}

void removeStaleTemporaries(const FileIdentity& keep) {
    DIR* directory = ::opendir(".");
    if (directory == nullptr) {
        return;
    }
    // Read whole before anything is removed, which could make the reading
    // skip or repeat names.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    for (const std::string& name : names) {
        removeIfStale(name.c_str(), keep);
    }
}

#endif

}  // namespace platform
