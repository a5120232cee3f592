#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/replace_steps.h"
#include "platform/temporary_names.h"
#include "platform/windows_support.h"

namespace platform {

namespace {

// One call writes at most this much, which a DWORD holds.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

ReplaceStepFault stepFault = nullptr;

int faultAt(ReplaceStep step, const char* name) {
    std::size_t ignored = 0;
    return replaceStepFault(step, name, ignored);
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

// Windows keeps a read-only file from being written, but not always from
// being replaced by a rename; a run keeps it as a plain open would.
bool isReadOnlyFile(const char* name) {
    std::wstring wide;
    if (!widen(name, wide)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Shared with nobody: no other run, nor its cleaner, can open, remove or
// rename it while this handle lives. DELETE lets the handle itself do both.
int createNew(const char* name, HANDLE& handle) {
    handle = INVALID_HANDLE_VALUE;
    if (const int fault = faultAt(ReplaceStep::kCreate, name)) {
        return fault;
    }
    std::wstring wide;
    if (!widen(name, wide)) {
        return EILSEQ;
    }
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? lastErrno() : 0;
}

// Whether the file goes when its handle is closed, the process's end
// included. A disposition set through the handle, unlike
// FILE_FLAG_DELETE_ON_CLOSE, can be taken back.
int deleteOnClose(HANDLE handle, const char* name, bool remove) {
    if (const int fault = faultAt(remove ? ReplaceStep::kDiscard : ReplaceStep::kKeep, name)) {
        return fault;
    }
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info)
               ? 0
               : lastErrno();
}

int writeAll(HANDLE handle, const char* name, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = size < kMaxWriteChunk ? size : kMaxWriteChunk;
        if (const int fault = replaceStepFault(ReplaceStep::kWrite, name, chunk)) {
            return fault;
        }
        DWORD done = 0;
        if (!WriteFile(handle, data, static_cast<DWORD>(chunk), &done, nullptr)) {
            return lastErrno();
        }
        // A write that takes nothing would take nothing forever.
        if (done == 0 || done > size) {
            return EIO;
        }
        data += done;
        size -= done;
    }
    return 0;
}

// Through the handle, which nothing else may open: renaming by name would
// have to open the file a second time. A name without a folder part is
// renamed within the file's own folder; a path with one is given in full,
// as it names the folder the file is already in.
int renameTo(HANDLE handle, const char* path, std::size_t nameAt) {
    if (const int fault = faultAt(ReplaceStep::kRename, path)) {
        return fault;
    }
    std::wstring widePath;
    if (!widen(path, widePath)) {
        return EILSEQ;
    }
    std::wstring wideTo = widePath;
    if (nameAt > 0) {
        const DWORD units = GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);
        wideTo.assign(units, L'\0');
        if (units == 0 || GetFullPathNameW(widePath.c_str(), units, &wideTo[0], nullptr) == 0) {
            return lastErrno();
        }
    }
    wideTo.resize(std::wcslen(wideTo.c_str()) + 1);  // one terminator
    const std::size_t nameBytes = wideTo.size() * sizeof(wchar_t);
    const std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + nameBytes;
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    FILE_RENAME_INFO* info = new (storage.data()) FILE_RENAME_INFO{};
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes - sizeof(wchar_t));
    std::memcpy(info->FileName, wideTo.c_str(), nameBytes);
    if (SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(bytes))) {
        return 0;
    }
    const int error = lastErrno();
    // Windows refuses to replace a directory with "access denied", which
    // would send the user looking at permissions; say what POSIX says.
    return isFolder(widePath) ? EISDIR : error;
}

void removeByName(const char* name) {
    std::wstring wide;
    if (faultAt(ReplaceStep::kRemove, name) == 0 && widen(name, wide)) {
        DeleteFileW(wide.c_str());
    }
}

// Where the name begins in `path`: after its last separator, or after a
// drive's colon ("C:name").
std::size_t nameStart(const char* path) {
    std::size_t start = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') {
            start = i + 1;
        }
    }
    return start;
}

// The temporary, created by a name of its own in the folder `folder` (a
// path's folder part, with its separator; empty for the current one) and
// open to nobody else.
int createTemporary(const std::string& folder, std::string& path, HANDLE& handle) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        TemporaryName name;
        error = nextTemporaryName(name);
        if (error == 0) {
            path = folder + name;
            error = createNew(path.c_str(), handle);
        }
    }
    return error;
}

}  // namespace

void setReplaceStepFault(ReplaceStepFault fault) {
    stepFault = fault;
}

int replaceStepFault(ReplaceStep step, const char* name, std::size_t& size) {
    return stepFault != nullptr ? stepFault(step, name, size) : 0;
}

void holdReplacementsForExit() {
    InterlockedExchange(&processEnding, 1);
    while (InterlockedCompareExchange(&replacementsInFinalSteps, 0, 0) != 0) {
        Sleep(1);
    }
}

WriteOutcome replaceFile(const char* path, const std::uint8_t* data, std::size_t size,
                         const FileIdentity& keep) {
    watchConsole();
    if (identityOf(path) == keep) {
        WriteOutcome kept;
        kept.leadsToKept = true;
        return kept;
    }
    if (isReadOnlyFile(path)) {
        return writeOutcome(EACCES);
    }
    // The temporary is made in the file's folder and renamed within it.
    const std::size_t nameAt = nameStart(path);
    std::string temporaryPath;
    HANDLE handle = INVALID_HANDLE_VALUE;
    int error = createTemporary(std::string(path, nameAt), temporaryPath, handle);
    const char* temporary = temporaryPath.c_str();
    if (error != 0) {
        // Nothing of ours to remove: a name that existed is someone else's.
        return writeOutcome(error);
    }
    // From here on the file goes with its handle, however the process ends.
    // Without that a killed run leaves it to a later run's cleaner.
    bool goesWithHandle = deleteOnClose(handle, temporary, true) == 0;
    error = writeAll(handle, temporary, data, size);
    if (error == 0) {
        const FinalSteps steps;
        error = deleteOnClose(handle, temporary, false);
        if (error == 0) {
            error = renameTo(handle, path, nameAt);
            if (error == 0) {
                // The name holds the complete file: closing has nothing to
                // add, nor to take away.
                CloseHandle(handle);
                return writeOutcome(0);
            }
            goesWithHandle = deleteOnClose(handle, temporary, true) == 0;
        }
    }
    // The first failure is the one to report; a temporary that cannot be
    // removed either has nothing to add to it.
    CloseHandle(handle);
    if (!goesWithHandle) {
        removeByName(temporary);
    }
    return writeOutcome(error);
}

void removeStaleTemporaries(const FileIdentity& keep, const char* beside) {
    const std::string folder(beside == nullptr ? "" : beside,
                             beside == nullptr ? 0 : nameStart(beside));
    std::wstring wideFolder;
    std::wstring pattern;
    if (!widen(folder.c_str(), wideFolder) ||
        !widen((folder + kTemporaryPrefix + "*" + kTemporarySuffix).c_str(), pattern)) {
        return;
    }
    // Without the terminator widen() leaves in it: names are joined to it.
    wideFolder.resize(std::wcslen(wideFolder.c_str()));
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    do {
        // The pattern also matches short 8.3 names; only the long one counts.
        if ((found.dwFileAttributes & kNotAFile) == 0 && isTemporaryName(found.cFileName)) {
            names.push_back(wideFolder + found.cFileName);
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
        // A file with another name too is no temporary a run left.
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & kNotAFile) == 0 &&
            info.nNumberOfLinks == 1 && identityOf(info) != keep) {
            FILE_DISPOSITION_INFO disposition;
            disposition.DeleteFile = TRUE;
            SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                       sizeof disposition);
        }
        CloseHandle(handle);
    }
}

}  // namespace platform
