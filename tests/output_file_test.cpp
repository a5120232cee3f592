// Output files: a name holds its old or its complete new content, whatever
// fails, and the identity that keeps the image from being written over.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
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
    int createError = 0;         // every creation fails with this
    int namesTaken = 0;          // the first creations find a file already there
    int writeFailsAt = 0;        // this write call (from 1) fails...
    int writeError = 0;          // ...with this
    std::size_t writeLimit = 0;  // no call writes more than this
    int interruptEvery = 0;      // every n-th write call is interrupted
    int closeError = 0;          // the file is closed, then this is reported
    int renameError = 0;
    int removeError = 0;
};

class FaultyOps : public platform::FileOps {
  public:
    explicit FaultyOps(const Faults& faults) : faults_(faults) {}

    int createNew(const char* name, FileHandle& handle) override {
        created.push_back(name);
        handle = platform::kNoFile;
        if (faults_.createError != 0) {
            return faults_.createError;
        }
        if (static_cast<int>(foreign.size()) < faults_.namesTaken) {
            // Another run got there first.
            writeBytes(name, foreignContent);
            foreign.push_back(name);
            return EEXIST;
        }
        const int error = FileOps::createNew(name, handle);
        if (error == 0) {
            ++openHandles;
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
        const int error = FileOps::close(handle);
        return faults_.closeError != 0 ? faults_.closeError : error;
    }

    int rename(const char* from, const char* to) override {
        renames.emplace_back(from, to);
        return faults_.renameError != 0 ? faults_.renameError : FileOps::rename(from, to);
    }

    int remove(const char* name) override {
        removed.push_back(name);
        return faults_.removeError != 0 ? faults_.removeError : FileOps::remove(name);
    }

    const Bytes foreignContent = content(40, 99);
    std::vector<std::string> created;
    std::vector<std::string> foreign;
    std::vector<std::pair<std::string, std::string>> renames;
    std::vector<std::string> removed;
    int openHandles = 0;
    int writes = 0;

  private:
    Faults faults_;
};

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
    for (const bool oldPresent : {true, false}) {
        SCOPED_TRACE(oldPresent ? "over an old file" : "with no old file");
        clear();
        if (oldPresent) {
            writeBytes("MA100", old);
        }
        FaultyOps ops(c.faults);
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

INSTANTIATE_TEST_SUITE_P(
    EveryStep, ReplaceFailureTest,
    ::testing::Values(FailureCase{"create_refused", createFails(EACCES), EACCES},
                      FailureCase{"every_temporary_name_taken", everyNameTaken(), EEXIST},
                      FailureCase{"first_write_disk_full", writeFails(1, ENOSPC, 0), ENOSPC},
                      FailureCase{"later_write_disk_full", writeFails(4, ENOSPC, 1000), ENOSPC},
                      FailureCase{"write_io_error", writeFails(2, EIO, 512), EIO},
                      FailureCase{"close_io_error", closeFails(EIO), EIO},
                      FailureCase{"close_disk_full", closeFails(ENOSPC), ENOSPC},
                      FailureCase{"rename_refused", renameFails(EACCES), EACCES}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.what); });

struct SuccessCase {
    const char* what;
    std::size_t size;
    Faults faults;
    bool oldPresent;
};

void PrintTo(const SuccessCase& c, std::ostream* os) {
    *os << c.what;
}

class ReplaceSuccessTest : public OutputFileTest,
                           public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ReplaceSuccessTest, WritesExactlyTheNewBytes) {
    const SuccessCase& c = GetParam();
    const Bytes fresh = content(c.size, 3);
    if (c.oldPresent) {
        // Longer than any new content, so a file written in place would keep
        // a tail of it.
        writeBytes("MA100", content(8000, 4));
    }
    FaultyOps ops(c.faults);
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
    const std::set<std::string> distinct(ops.created.begin(), ops.created.end());
    EXPECT_EQ(distinct.size(), ops.created.size());
    for (const std::string& name : ops.created) {
        EXPECT_EQ(name.rfind(platform::kTemporaryPrefix, 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
    }
    ASSERT_EQ(ops.renames.size(), 1u);
    EXPECT_EQ(ops.renames[0].first, ops.created.back());
    EXPECT_EQ(ops.renames[0].second, "MA100");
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

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReplaceSuccessTest,
    ::testing::Values(SuccessCase{"empty_over_old", 0, none(), true},
                      SuccessCase{"one_byte_new", 1, none(), false},
                      SuccessCase{"driver_size_over_longer_old", 5120, none(), true},
                      SuccessCase{"short_and_interrupted_writes", 5120, shortAndInterrupted(),
                                  true},
                      SuccessCase{"one_megabyte", 1u << 20, none(), true},
                      SuccessCase{"temporary_names_taken", 768, namesTaken(2), true}),
    [](const ::testing::TestParamInfo<SuccessCase>& info) { return std::string(info.param.what); });

TEST_F(OutputFileTest, FirstFailureIsReportedWhenTheTemporaryCannotBeRemoved) {
    writeBytes("MA100", content(100, 5));
    Faults faults = writeFails(1, ENOSPC, 0);
    faults.removeError = EPERM;
    FaultyOps ops(faults);
    const WriteOutcome outcome = replace("MA100", content(200, 6), ops);
    EXPECT_EQ(outcome.error, ENOSPC);
    ASSERT_EQ(ops.removed.size(), 1u);
    EXPECT_EQ(ops.removed[0], ops.created.back());
    EXPECT_TRUE(bytesEqual(content(100, 5), readBytes("MA100")));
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

TEST_F(OutputFileTest, NewFileHasTheUsualPermissions) {
    writeBytes("MA100", content(10, 13));
    fs::permissions("MA100", fs::perms::owner_read);
    const mode_t previous = umask(022);
    const WriteOutcome outcome = replace("MA100", content(20, 14));
    umask(previous);
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    struct stat info;
    ASSERT_EQ(stat("MA100", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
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

}  // namespace
