// Output files: a name holds its old or its complete new content, whatever
// fails, and the identity that keeps the image from being written over.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using platform::FileHandle;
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

// Every name in `dir`, of whatever kind, so a temporary left behind shows.
std::set<std::string> entries(const fs::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(utf8(entry.path().filename()));
    }
    return names;
}

void clear(const fs::path& dir = ".") {
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove_all(entry.path());
    }
}

WriteOutcome replace(const char* name, const Bytes& bytes,
                     platform::FileOps& ops = platform::systemFileOps()) {
    return replaceFile(name, bytes.data(), bytes.size(), ops);
}

// Where and how the file layer fails. Zero means "does not fail".
struct Faults {
    int randomError = 0;         // the random source fails with this
    int accessError = 0;         // the check for write permission says this
    int createError = 0;         // every creation, with a name or without, fails with this
    int namesTaken = 0;          // the first names tried are found taken
    int writeFailsAt = 0;        // this write call (from 1) fails...
    int writeError = 0;          // ...with this
    std::size_t writeLimit = 0;  // no call writes more than this
    int interruptEvery = 0;      // every n-th write call is interrupted
    int closeError = 0;          // the file is closed, then this is reported
    int renameError = 0;
    int removeError = 0;
#ifdef _WIN32
    int keepError = 0;     // the file cannot be kept past its handle's close
    int discardError = 0;  // nor made to go with it
#else
    int statError = 0;       // every look at a name fails with this
    int fstatError = 0;      // every look at an open file fails with this
    int unnamedError = 0;    // no unnamed file: EOPNOTSUPP means the system has none
    int linkError = 0;       // every link fails with this
    int lockError = 0;       // every lock fails with this
    int cleanerRemoves = 0;  // the first files created by name are removed before their lock...
    int cleanerHolds = 0;    // ...or are found locked by a cleaner, which removes them
    int ownerError = 0;      // every owner change fails with this
    int modeError = 0;
    int duplicateError = 0;
#endif
};

class FaultyOps : public platform::FileOps {
  public:
    explicit FaultyOps(const Faults& faults) : faults_(faults) {}

    int random(std::uint8_t* out, std::size_t size) override {
        if (faults_.randomError != 0) {
            return faults_.randomError;
        }
        if (!randomBytes.empty()) {
            const Bytes next = randomBytes.front();
            randomBytes.erase(randomBytes.begin());
            std::fill(out, out + size, 0);
            std::copy_n(next.begin(), std::min(size, next.size()), out);
            return 0;
        }
        return FileOps::random(out, size);
    }

    int checkWritable(const char* name) override {
        return faults_.accessError != 0 ? faults_.accessError : FileOps::checkWritable(name);
    }

    int createNew(const char* name, std::uint32_t mode, FileHandle& handle) override {
        named.push_back(name);
        handle = platform::kNoFile;
        if (faults_.createError != 0) {
            return faults_.createError;
        }
        if (taken(name)) {
            return EEXIST;
        }
        const int error = FileOps::createNew(name, mode, handle);
        if (error == 0) {
            ++openHandles;
            handleNames[handle] = name;
#ifndef _WIN32
            if (removedByCleaner < faults_.cleanerRemoves) {
                ++removedByCleaner;
                fs::remove(name);
            }
#endif
        }
        return error;
    }

    int write(FileHandle handle, const std::uint8_t* data, std::size_t size,
              std::size_t& written) override {
        ++writes;
        written = 0;
        if (writes == faults_.writeFailsAt) {
            return faults_.writeError;
        }
        if (faults_.interruptEvery != 0 && writes % faults_.interruptEvery == 0) {
            return EINTR;
        }
        if (faults_.writeLimit != 0) {
            size = std::min(size, faults_.writeLimit);
        }
        return FileOps::write(handle, data, size, written);
    }

    int close(FileHandle handle) override {
        --openHandles;
        handleNames.erase(handle);
        const int error = FileOps::close(handle);
        return faults_.closeError != 0 ? faults_.closeError : error;
    }

    int rename(FileHandle handle, const char* from, const char* to) override {
        renames.emplace_back(from, to);
        return faults_.renameError != 0 ? faults_.renameError : FileOps::rename(handle, from, to);
    }

    int remove(const char* name) override {
        removed.push_back(name);
        return faults_.removeError != 0 ? faults_.removeError : FileOps::remove(name);
    }

#ifdef _WIN32
    int deleteOnClose(FileHandle handle, bool remove) override {
        const int fault = remove ? faults_.discardError : faults_.keepError;
        return fault != 0 ? fault : FileOps::deleteOnClose(handle, remove);
    }
#else
    int stat(const char* name, platform::FileStatus& status) override {
        return faults_.statError != 0 ? faults_.statError : FileOps::stat(name, status);
    }

    int fstat(FileHandle handle, platform::FileStatus& status) override {
        return faults_.fstatError != 0 ? faults_.fstatError : FileOps::fstat(handle, status);
    }

    int createUnnamed(FileHandle& handle) override {
        handle = platform::kNoFile;
        if (faults_.createError != 0) {
            return faults_.createError;
        }
        if (faults_.unnamedError != 0) {
            return faults_.unnamedError;
        }
        const int error = FileOps::createUnnamed(handle);
        if (error == 0) {
            ++openHandles;
            ++unnamed;
        }
        return error;
    }

    int link(FileHandle handle, const char* name) override {
        named.push_back(name);
        linked.push_back(name);
        if (faults_.linkError != 0) {
            return faults_.linkError;
        }
        return taken(name) ? EEXIST : FileOps::link(handle, name);
    }

    int lock(FileHandle handle) override {
        ++locks;
        const auto name = handleNames.find(handle);
        if (name != handleNames.end() && heldByCleaner < faults_.cleanerHolds) {
            ++heldByCleaner;
            fs::remove(name->second);
            return EWOULDBLOCK;
        }
        return faults_.lockError != 0 ? faults_.lockError : FileOps::lock(handle);
    }

    int fchown(FileHandle handle, std::int64_t owner, std::int64_t group) override {
        owners.emplace_back(owner, group);
        return faults_.ownerError != 0 ? faults_.ownerError : FileOps::fchown(handle, owner, group);
    }

    int fchmod(FileHandle handle, std::uint32_t mode) override {
        modes.push_back(mode);
        return faults_.modeError != 0 ? faults_.modeError : FileOps::fchmod(handle, mode);
    }

    int duplicate(FileHandle handle, FileHandle& copy) override {
        copy = platform::kNoFile;
        if (faults_.duplicateError != 0) {
            return faults_.duplicateError;
        }
        const int error = FileOps::duplicate(handle, copy);
        if (error == 0) {
            ++openHandles;
        }
        return error;
    }
#endif

    const Bytes foreignContent = content(40, 99);
    std::vector<Bytes> randomBytes;  // served before the system's
    std::vector<std::string> named;  // every name tried for a temporary, in order
    std::vector<std::string> linked;
    std::vector<std::string> foreign;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> removed;
    std::vector<std::pair<std::int64_t, std::int64_t>> owners;
    std::vector<std::uint32_t> modes;
    int openHandles = 0;
    int writes = 0;
    int locks = 0;
    int unnamed = 0;

  private:
    // Another run got there first.
    bool taken(const char* name) {
        if (static_cast<int>(foreign.size()) >= faults_.namesTaken) {
            return false;
        }
        writeBytes(name, foreignContent);
        foreign.push_back(name);
        return true;
    }

    Faults faults_;
    std::map<FileHandle, std::string> handleNames;
    int removedByCleaner = 0;
    int heldByCleaner = 0;
};

// The ways a temporary comes to be: unnamed and then linked where the system
// has such files, else by name.
enum class Path { kUnnamed, kNamed };
enum class Paths { kBoth, kUnnamedOnly, kNamedOnly };

std::vector<Path> pathsOf(Paths which) {
    std::vector<Path> paths;
#ifndef _WIN32
    if (which != Paths::kNamedOnly) {
        paths.push_back(Path::kUnnamed);
    }
#endif
    if (which != Paths::kUnnamedOnly) {
        paths.push_back(Path::kNamed);
    }
    return paths;
}

const char* nameOf(Path path) {
    return path == Path::kUnnamed ? "unnamed, then linked" : "created by name";
}

Faults on(Path path, Faults faults = Faults{}) {
#ifndef _WIN32
    if (path == Path::kNamed) {
        faults.unnamedError = EOPNOTSUPP;
    }
#else
    (void)path;
#endif
    return faults;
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

struct FailureCase {
    const char* what;
    Faults faults;
    int error;
    Paths paths = Paths::kBoth;
    bool needsOldFile = false;  // the step is only taken over an old file
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceFailureTest : public OutputFileTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplaceFailureTest, LeavesTheOldFileAndNoTemporary) {
    const FailureCase& c = GetParam();
    const Bytes old = content(3000, 1);
    const Bytes fresh = content(5120, 2);
    for (const Path path : pathsOf(c.paths)) {
        for (const bool oldPresent : {true, false}) {
            if (!oldPresent && c.needsOldFile) {
                continue;
            }
            SCOPED_TRACE(std::string(nameOf(path)) +
                         (oldPresent ? ", over an old file" : ", with no old file"));
            clear();
            if (oldPresent) {
                writeBytes("MA100", old);
            }
            FaultyOps ops(on(path, c.faults));
            const WriteOutcome outcome = replace("MA100", fresh, ops);

            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.reason, std::strerror(c.error));
            EXPECT_EQ(ops.openHandles, 0);

            std::set<std::string> expected(ops.foreign.begin(), ops.foreign.end());
            if (oldPresent) {
                expected.insert("MA100");
                EXPECT_TRUE(bytesEqual(old, readBytes("MA100")));
            }
            EXPECT_EQ(entries(), expected);
            // Files at names that were taken are not this run's to touch.
            for (const std::string& name : ops.foreign) {
                EXPECT_TRUE(bytesEqual(ops.foreignContent, readBytes(name))) << name;
            }
        }
    }
}

Faults createFails(int error) {
    Faults f;
    f.createError = error;
    return f;
}
Faults everyNameTaken() {
    Faults f;
    f.namesTaken = 1000;
    return f;
}
Faults noRandomness(int error) {
    Faults f;
    f.randomError = error;
    return f;
}
Faults notWritable(int error) {
    Faults f;
    f.accessError = error;
    return f;
}
Faults writeFails(int at, int error, std::size_t limit) {
    Faults f;
    f.writeFailsAt = at;
    f.writeError = error;
    f.writeLimit = limit;
    return f;
}
Faults closeFails(int error) {
    Faults f;
    f.closeError = error;
    return f;
}
Faults renameFails(int error) {
    Faults f;
    f.renameError = error;
    return f;
}
#ifdef _WIN32
Faults cannotBeKept(int error) {
    Faults f;
    f.keepError = error;
    return f;
}
#else
Faults statFails(int error) {
    Faults f;
    f.statError = error;
    return f;
}
Faults fstatFails(int error) {
    Faults f;
    f.fstatError = error;
    return f;
}
Faults unnamedFails(int error) {
    Faults f;
    f.unnamedError = error;
    return f;
}
Faults linkFails(int error) {
    Faults f;
    f.linkError = error;
    return f;
}
Faults ownerFails(int error) {
    Faults f;
    f.ownerError = error;
    return f;
}
Faults modeFails(int error) {
    Faults f;
    f.modeError = error;
    return f;
}
Faults duplicateFails(int error) {
    Faults f;
    f.duplicateError = error;
    return f;
}
#endif

std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    cases.push_back(FailureCase{"random_source_fails", noRandomness(EIO), EIO});
    cases.push_back(FailureCase{"read_only_file", notWritable(EACCES), EACCES, Paths::kBoth, true});
    cases.push_back(FailureCase{"create_refused", createFails(EACCES), EACCES});
    cases.push_back(FailureCase{"every_temporary_name_taken", everyNameTaken(), EEXIST});
    cases.push_back(FailureCase{"first_write_disk_full", writeFails(1, ENOSPC, 0), ENOSPC});
    cases.push_back(FailureCase{"later_write_disk_full", writeFails(4, ENOSPC, 1000), ENOSPC});
    cases.push_back(FailureCase{"write_io_error", writeFails(2, EIO, 512), EIO});
#ifdef _WIN32
    cases.push_back(FailureCase{"cannot_be_kept_past_its_close", cannotBeKept(EIO), EIO});
#else
    cases.push_back(FailureCase{"name_cannot_be_looked_at", statFails(EIO), EIO});
    cases.push_back(
        FailureCase{"unnamed_file_refused", unnamedFails(EACCES), EACCES, Paths::kUnnamedOnly});
    cases.push_back(FailureCase{"owner_change_io_error", ownerFails(EIO), EIO, Paths::kBoth, true});
    cases.push_back(
        FailureCase{"mode_change_refused", modeFails(EPERM), EPERM, Paths::kBoth, true});
    cases.push_back(FailureCase{"link_io_error", linkFails(EIO), EIO, Paths::kUnnamedOnly});
    cases.push_back(FailureCase{"link_disk_full", linkFails(ENOSPC), ENOSPC, Paths::kUnnamedOnly});
    cases.push_back(
        FailureCase{"open_file_cannot_be_looked_at", fstatFails(EIO), EIO, Paths::kNamedOnly});
    cases.push_back(FailureCase{"no_descriptor_left", duplicateFails(EMFILE), EMFILE});
    // Closing comes after the rename on Windows, where it reports
    // nothing a write did not.
    cases.push_back(FailureCase{"close_io_error", closeFails(EIO), EIO});
    cases.push_back(FailureCase{"close_disk_full", closeFails(ENOSPC), ENOSPC});
#endif
    cases.push_back(FailureCase{"rename_refused", renameFails(EACCES), EACCES});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ReplaceFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.what);
                         });

struct SuccessCase {
    const char* what;
    std::size_t size;
    Faults faults;
    bool oldPresent;
    Paths paths = Paths::kBoth;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceSuccessTest : public OutputFileTest,
                           public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ReplaceSuccessTest, WritesExactlyTheNewBytes) {
    const SuccessCase& c = GetParam();
    const Bytes fresh = content(c.size, 3);
    for (const Path path : pathsOf(c.paths)) {
        SCOPED_TRACE(nameOf(path));
        clear();
        if (c.oldPresent) {
            // Longer than any new content, so a file written in place would
            // keep a tail of it.
            writeBytes("MA100", content(8000, 4));
        }
        FaultyOps ops(on(path, c.faults));
        const WriteOutcome outcome = replace("MA100", fresh, ops);

        ASSERT_TRUE(outcome.ok) << outcome.reason;
        EXPECT_TRUE(static_cast<bool>(outcome));
        EXPECT_EQ(outcome.error, 0);
        EXPECT_EQ(outcome.reason, "");
        EXPECT_TRUE(bytesEqual(fresh, readBytes("MA100")));
        EXPECT_EQ(ops.openHandles, 0);
        EXPECT_TRUE(ops.removed.empty());

        std::set<std::string> expected(ops.foreign.begin(), ops.foreign.end());
        expected.insert("MA100");
        EXPECT_EQ(entries(), expected);
        for (const std::string& name : ops.foreign) {
            EXPECT_TRUE(bytesEqual(ops.foreignContent, readBytes(name))) << name;
        }

        // Each temporary is a fresh name of the tool's own, in this directory.
        const std::set<std::string> distinct(ops.named.begin(), ops.named.end());
        EXPECT_EQ(distinct.size(), ops.named.size());
        for (const std::string& name : ops.named) {
            EXPECT_TRUE(std::regex_match(name, kTemporaryName)) << name;
        }
        ASSERT_EQ(ops.renames.size(), 1u);
        ASSERT_FALSE(ops.named.empty());
        EXPECT_EQ(ops.renames[0].first, ops.named.back());
        EXPECT_EQ(ops.renames[0].second, "MA100");
    }
}

Faults none() {
    return Faults{};
}
Faults shortAndInterrupted() {
    Faults f;
    f.writeLimit = 7;
    f.interruptEvery = 3;
    return f;
}
Faults namesTaken(int count) {
    Faults f;
    f.namesTaken = count;
    return f;
}
#ifdef _WIN32
Faults noDeleteOnClose() {
    Faults f;
    f.discardError = EIO;
    return f;
}
#else
Faults noLocks() {
    Faults f;
    f.lockError = ENOLCK;
    return f;
}
Faults removedByACleaner(int count) {
    Faults f;
    f.cleanerRemoves = count;
    return f;
}
Faults heldByACleaner(int count) {
    Faults f;
    f.cleanerHolds = count;
    return f;
}
#endif

std::vector<SuccessCase> successCases() {
    std::vector<SuccessCase> cases;
    cases.push_back(SuccessCase{"empty_over_old", 0, none(), true});
    cases.push_back(SuccessCase{"one_byte_new", 1, none(), false});
    cases.push_back(SuccessCase{"driver_size_over_longer_old", 5120, none(), true});
    cases.push_back(SuccessCase{"short_and_interrupted_writes", 5120, shortAndInterrupted(), true});
    cases.push_back(SuccessCase{"one_megabyte", 1u << 20, none(), true});
    cases.push_back(SuccessCase{"temporary_names_taken", 768, namesTaken(2), true});
#ifdef _WIN32
    // Then a killed run leaves its temporary to the next run's cleaner.
    cases.push_back(SuccessCase{"no_delete_on_close", 768, noDeleteOnClose(), true});
    // The file is in place before its handle is closed, and closing takes
    // nothing away from it.
    cases.push_back(SuccessCase{"close_fails_after_the_rename", 768, closeFails(EIO), true});
#else
    cases.push_back(SuccessCase{"unnamed_file_cannot_be_linked", 768, linkFails(ENOENT), true,
                                Paths::kUnnamedOnly});
    cases.push_back(SuccessCase{"no_locks_here", 768, noLocks(), true});
    cases.push_back(SuccessCase{"owner_may_not_be_kept", 768, ownerFails(EPERM), true});
    cases.push_back(SuccessCase{"removed_by_a_cleaner_before_its_lock", 768, removedByACleaner(2),
                                true, Paths::kNamedOnly});
    cases.push_back(SuccessCase{"locked_by_a_cleaner_before_its_own_lock", 768, heldByACleaner(2),
                                true, Paths::kNamedOnly});
#endif
    cases.push_back(SuccessCase{"new_file", 768, none(), false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaceSuccessTest, ::testing::ValuesIn(successCases()),
                         [](const ::testing::TestParamInfo<SuccessCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(OutputFileTest, FirstFailureIsReportedWhenTheTemporaryCannotBeRemoved) {
    for (const Path path : pathsOf(Paths::kBoth)) {
        SCOPED_TRACE(nameOf(path));
        clear();
        writeBytes("MA100", content(100, 5));
        Faults faults = on(path, renameFails(EACCES));
        faults.removeError = EPERM;
#ifdef _WIN32
        // Else the temporary goes with its handle, and is never removed by name.
        faults.discardError = EIO;
#endif
        FaultyOps ops(faults);
        const WriteOutcome outcome = replace("MA100", content(200, 6), ops);
        EXPECT_EQ(outcome.error, EACCES);
        ASSERT_EQ(ops.removed.size(), 1u);
        EXPECT_EQ(ops.removed[0], ops.named.back());
        EXPECT_TRUE(bytesEqual(content(100, 5), readBytes("MA100")));
    }
}

// Names say nothing of the process or the time: another user cannot lay
// them out in advance, and a clash only costs another try.
TEST_F(OutputFileTest, TemporaryNamesComeFromTheRandomBytesAlone) {
    const Bytes ordered = {0x00, 0x44, 0x32, 0x14, 0xC7, 0x42, 0x54, 0xB6, 0x35, 0xCF};
    const Bytes orderedToo = {0x84, 0x65, 0x3A, 0x56, 0xD7, 0xC6, 0x75, 0xBE, 0x77, 0xDF};
    for (const Path path : pathsOf(Paths::kBoth)) {
        SCOPED_TRACE(nameOf(path));
        clear();
        FaultyOps ops(on(path, namesTaken(3)));
        ops.randomBytes = {Bytes(10, 0x00), Bytes(10, 0xFF), ordered, orderedToo};
        ASSERT_TRUE(replace("MA100", content(300, 7), ops).ok);
        EXPECT_EQ(ops.named, (std::vector<std::string>{
                                 ".d88cut-0000000000000000.tmp", ".d88cut-vvvvvvvvvvvvvvvv.tmp",
                                 ".d88cut-0123456789abcdef.tmp", ".d88cut-ghijklmnopqrstuv.tmp"}));
        EXPECT_EQ(ops.renames.back().first, ".d88cut-ghijklmnopqrstuv.tmp");
    }
}

TEST_F(OutputFileTest, TemporaryNamesFromTheSystemNeverRepeat) {
    FaultyOps ops(Faults{});
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(replace("MA100", content(20, 8), ops).ok);
    }
    const std::set<std::string> distinct(ops.named.begin(), ops.named.end());
    EXPECT_EQ(distinct.size(), 300u);
    for (const std::string& name : ops.named) {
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

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ~ScopedUmask() { umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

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
    const ScopedUmask mask(022);
    const bool root = geteuid() == 0;
    for (const Path path : pathsOf(Paths::kBoth)) {
        for (const unsigned mode : {0600u, 0640u, 0644u, 0755u, 0711u, 0660u, 01644u, 04755u,
                                    02755u, 06750u, 0400u, 0444u, 0000u}) {
            if ((mode & 0200u) == 0 && !root) {
                continue;  // refused: see the plain user's test
            }
            SCOPED_TRACE(std::string(nameOf(path)) + ", mode " + octal(mode));
            clear();
            writeBytes("MA100", content(10, 13));
            ASSERT_EQ(chmod("MA100", static_cast<mode_t>(mode)), 0);
            const struct stat before = statOf("MA100");
            FaultyOps ops(on(path));
            const WriteOutcome outcome = replace("MA100", content(20, 14), ops);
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
}

// Nothing to keep: neither nothing, nor a symlink, which is replaced and
// whose target is none of the new file's business.
TEST_F(OutputFileTest, NewFileHasTheUsualModeLessTheUmask) {
    const fs::path target = elsewhere_.path() / "target";
    enum class Before { kNothing, kDanglingSymlink, kSymlinkToAFile };
    for (const Path path : pathsOf(Paths::kBoth)) {
        for (const mode_t mask : {022, 027, 077, 002, 0}) {
            for (const Before before :
                 {Before::kNothing, Before::kDanglingSymlink, Before::kSymlinkToAFile}) {
                SCOPED_TRACE(std::string(nameOf(path)) + ", umask " + octal(mask) + ", case " +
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
                const ScopedUmask scoped(mask);
                FaultyOps ops(on(path));
                ASSERT_TRUE(replace("MA100", content(20, 16), ops).ok);
                const struct stat after = statOf("MA100");
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_EQ(octal(after.st_mode & 07777u), octal(0666u & ~unsigned{mask}));
                EXPECT_EQ(after.st_uid, geteuid());
                EXPECT_TRUE(ops.modes.empty());
                if (before == Before::kSymlinkToAFile) {
                    EXPECT_EQ(octal(statOf(target).st_mode & 07777u), octal(04710));
                    EXPECT_TRUE(bytesEqual(content(30, 15), readBytes(target)));
                }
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
    for (const Path path : pathsOf(Paths::kBoth)) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(path)) + ", " + std::to_string(c.owner) + ":" +
                         std::to_string(c.group) + " " + octal(c.mode));
            clear();
            writeBytes("MA100", content(10, 17));
            ASSERT_EQ(chown("MA100", c.owner, c.group), 0);
            ASSERT_EQ(chmod("MA100", static_cast<mode_t>(c.mode)), 0);
            FaultyOps ops(on(path));
            ASSERT_TRUE(replace("MA100", content(20, 18), ops).ok);
            const struct stat after = statOf("MA100");
            EXPECT_EQ(after.st_uid, c.owner);
            EXPECT_EQ(after.st_gid, c.group);
            EXPECT_EQ(octal(after.st_mode & 07777u), octal(c.mode));
            EXPECT_TRUE(bytesEqual(content(20, 18), readBytes("MA100")));
        }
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
        for (const Path path : pathsOf(Paths::kBoth)) {
            for (const unsigned mode : {0444u, 0400u, 0555u, 0000u}) {
                for (const bool throughSymlink : {false, true}) {
                    const std::string what = std::string(nameOf(path)) + ", mode " + octal(mode) +
                                             (throughSymlink ? ", through a symlink" : "") + ": ";
                    clear();
                    const char* file = throughSymlink ? "kept" : "MA100";
                    writeBytes(file, old);
                    chmod(file, static_cast<mode_t>(mode));
                    if (throughSymlink) {
                        fs::create_symlink("kept", "MA100");
                    }
                    const std::set<std::string> before = entries();
                    const FileIdentity identity = identityOf(file);
                    FaultyOps ops(on(path));
                    const WriteOutcome outcome = replace("MA100", content(100, 20), ops);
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
                    if (entries() != before || !ops.named.empty()) {
                        faults << what << "a temporary was made\n";
                    }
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
    for (const Path path : pathsOf(Paths::kBoth)) {
        SCOPED_TRACE(nameOf(path));
        clear();
        for (const Case& c : cases) {
            writeBytes(c.name, content(10, 21));
            ASSERT_EQ(chown(c.name, c.owner, c.group), 0);
            ASSERT_EQ(chmod(c.name, static_cast<mode_t>(c.mode)), 0);
        }
        const std::string faults = testsupport::asPlainUser(user, [&] {
            std::string faults;
            for (const Case& c : cases) {
                FaultyOps ops(on(path));
                const WriteOutcome outcome = replace(c.name, content(20, 22), ops);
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

#endif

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

// ---------------------------------------------------------------------------
// A run ended part-way, and what a later run's cleaner makes of it.

struct EndCase {
    const char* how;
    const char* step;
    bool named;
    int status;
    bool left;      // a temporary is left behind
    bool replaced;  // the file holds the new content
};

std::string describe(const EndCase& c) {
    return std::string(c.how) + " at the " + c.step + (c.named ? ", created by name" : "");
}

std::vector<EndCase> endings() {
    std::vector<EndCase> cases;
#ifdef _WIN32
    for (const bool killed : {true, false}) {
        const char* how = killed ? "terminate" : "exit";
        cases.push_back(EndCase{how, "write", true, 77, false, false});
        // Killed after the file was kept past its close: only a cleaner can
        // take it. Ended otherwise, the end waits for the rename.
        cases.push_back(EndCase{how, "rename", true, 77, killed, !killed});
    }
#else
    for (const auto& [how, signal] : {std::pair<const char*, int>{"SIGINT", SIGINT},
                                      {"SIGTERM", SIGTERM},
                                      {"SIGHUP", SIGHUP}}) {
        for (const char* step : {"write", "rename"}) {
            for (const bool named : {false, true}) {
                cases.push_back(EndCase{how, step, named, 128 + signal, false, false});
            }
        }
    }
    // Nothing can be done at a SIGKILL: an unnamed file goes with the
    // process, a named one stays for a cleaner.
    cases.push_back(EndCase{"SIGKILL", "write", false, 128 + SIGKILL, false, false});
    cases.push_back(EndCase{"SIGKILL", "write", true, 128 + SIGKILL, true, false});
    cases.push_back(EndCase{"SIGKILL", "rename", false, 128 + SIGKILL, true, false});
    cases.push_back(EndCase{"SIGKILL", "rename", true, 128 + SIGKILL, true, false});
#endif
    return cases;
}

TEST_F(OutputFileTest, EndedRunLeavesOldOrNewAndATemporaryOnlyForTheCleaner) {
    const std::string child = testsupport::toolPath(D88CUT_REPLACE_CHILD_NAME);
    const std::size_t size = 100000;
    Bytes fresh(size);
    for (std::size_t i = 0; i < size; ++i) {
        fresh[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const Bytes old = content(3000, 23);
    for (const EndCase& c : endings()) {
        SCOPED_TRACE(describe(c));
        clear();
        writeBytes("MA100", old);
        std::vector<std::string> args = {"MA100", std::to_string(size), c.step, c.how};
        if (c.named) {
            args.push_back("named");
        }
        const testsupport::ProcessResult r = testsupport::runProcess(child, args, dir_.path());
        EXPECT_EQ(r.exitStatus, c.status) << r.err;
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

TEST_F(OutputFileTest, CleanerRemovesOnlyTemporariesNoLiveRunHolds) {
    const Bytes some = content(300, 25);
    // Stale: names as runs make them now, and as earlier versions did.
    const std::set<std::string> stale = {".d88cut-0123456789abcdef.tmp", ".d88cut-4242-7.tmp",
                                         ".d88cut-oldandemptyoldand.tmp"};
    writeBytes(".d88cut-0123456789abcdef.tmp", some);
    writeBytes(".d88cut-4242-7.tmp", some);
    writeBytes(".d88cut-oldandemptyoldand.tmp", {});
    fs::last_write_time(".d88cut-oldandemptyoldand.tmp",
                        fs::file_time_type::clock::now() - std::chrono::minutes(2));

    writeBytes(".d88cut-livelivelivelivel.tmp", content(500, 24));
    auto live = std::make_unique<testsupport::LiveTemporary>(".d88cut-livelivelivelivel.tmp");
    // The image of the run, whatever its name, is never removed.
    writeBytes(".d88cut-imageimageimageim.tmp", some);
    const FileIdentity image = identityOf(".d88cut-imageimageimageim.tmp");
    fs::create_directory(".d88cut-directorydirecto.tmp");
    for (const char* other : {"d88cut-0123456789abcdef.tmp", ".d88cut-0123456789abcdef.tmp~",
                              ".d88cut-0123456789abcdef.TMP", ".d88cut-", "MA100"}) {
        writeBytes(other, some);
    }
#ifndef _WIN32
    // Empty and new: a run may have created it a moment ago and not yet
    // locked it.
    writeBytes(".d88cut-justcreatedjustcr.tmp", {});
    // Never followed, never opened.
    const fs::path target = elsewhere_.path() / "stale-looking";
    writeBytes(target, some);
    fs::create_symlink(target, ".d88cut-symlinksymlinksy.tmp");
    ASSERT_EQ(mkfifo(".d88cut-fifofifofifofifof.tmp", 0600), 0);
#endif
    std::set<std::string> expected = entries();
    for (const std::string& name : stale) {
        expected.erase(name);
    }
    platform::removeStaleTemporaries(image);
    EXPECT_EQ(entries(), expected);
    // Held open to nobody else on Windows: read once the run lets go.
    live.reset();
    EXPECT_TRUE(bytesEqual(content(500, 24), readBytes(".d88cut-livelivelivelivel.tmp")));
#ifndef _WIN32
    EXPECT_TRUE(bytesEqual(some, readBytes(target)));
#endif
}

#ifdef _WIN32
TEST_F(OutputFileTest, ReadOnlyFileIsKeptOnWindows) {
    writeBytes("MA100", content(3000, 26));
    ASSERT_TRUE(SetFileAttributesW(L"MA100", FILE_ATTRIBUTE_READONLY));
    FaultyOps ops(Faults{});
    const WriteOutcome outcome = replace("MA100", content(100, 27), ops);
    const DWORD attributes = GetFileAttributesW(L"MA100");
    SetFileAttributesW(L"MA100", FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EACCES);
    EXPECT_EQ(outcome.reason, "Permission denied");
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(bytesEqual(content(3000, 26), readBytes("MA100")));
    EXPECT_EQ(entries(), (std::set<std::string>{"MA100"}));
    EXPECT_TRUE(ops.named.empty());
}
#else
TEST_F(OutputFileTest, UnnamedTemporariesAreUsedWhereTheSystemHasThem) {
    platform::FileHandle handle = platform::kNoFile;
    const int error = platform::systemFileOps().createUnnamed(handle);
    if (error != 0) {
        GTEST_SKIP() << "no unnamed files here: " << std::strerror(error);
    }
    platform::systemFileOps().close(handle);
    FaultyOps ops(Faults{});
    ASSERT_TRUE(replace("MA100", content(100, 28), ops).ok);
    EXPECT_EQ(ops.unnamed, 1);
    EXPECT_EQ(ops.linked, ops.named);
    EXPECT_EQ(ops.locks, 1);
}
#endif

}  // namespace
