// What a run may and may not do to the user's files, tried the way a user
// meets it: the image under an output name, read errors, pipes, a damaged
// second copy of a disk, outputs that cannot be written, and d88cut killed
// or failed from outside at every system call that matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "cutter/cut_run.h"
#include "cutter/cut_table.h"
#include "cutter/driver.h"
#include "d88/image_file.h"
#include "platform/output_file.h"
#include "platform/temporary_names.h"
#include "testsupport/memory_output.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::Disk;
using testsupport::bytesEqual;
using testsupport::normalizeNewlines;
using testsupport::TempDir;
using testsupport::toBytes;

const std::string& kRecognised = testsupport::kRecognisedText;

const std::vector<std::string>& kSetFiles = testsupport::kSetFileOrder;

using testsupport::Fill;
using testsupport::fillFor;

constexpr std::uint8_t kIdA = testsupport::kDiskAId, kIdB = testsupport::kDiskBId,
                       kIdC = testsupport::kDiskCId, kIdD = testsupport::kDiskDId;

Bytes fullSetImage(int seed) {
    std::vector<Disk> disks;
    int n = 0;
    for (std::uint8_t id : {kIdA, kIdB, kIdC, kIdD}) {
        disks.push_back(d88build::makeSetDisk(id, fillFor(seed + n++)));
    }
    return d88build::serialize(disks);
}

// Old copies that differ from anything a cut gives: some longer than the
// new file, some shorter, so neither a truncation nor a partial write can
// pass for old or new.
std::map<std::string, Bytes> oldCopies() {
    std::map<std::string, Bytes> old;
    for (std::size_t i = 0; i < kSetFiles.size(); ++i) {
        Bytes bytes = toBytes("old copy of " + kSetFiles[i] + "\n");
        bytes.resize(i % 2 == 0 ? 6000 + i : 100 + i, static_cast<std::uint8_t>(0xA5 ^ i));
        old[kSetFiles[i]] = bytes;
    }
    return old;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Every name in `dir`, hidden ones and symlinks included, so that a
// temporary left behind shows.
std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        names.push_back(testsupport::utf8(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void emptyDirectory(const fs::path& dir) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        fs::remove_all(e.path());
    }
}

// What a clean run of the real executable over an image gives: the
// reference the faulty runs are held to.
struct Reference {
    std::string out;
    std::map<std::string, Bytes> files;
};

Reference cleanRun(const std::string& exe, const std::string& image) {
    TempDir dir;
    const testsupport::ProcessResult r = testsupport::runProcess(exe, {image}, dir.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    Reference ref;
    ref.out = normalizeNewlines(r.out);
    for (const std::string& name : dir.fileNames()) {
        ref.files[name] = d88build::readFile(dir.file(name));
    }
    return ref;
}

std::string withoutLine(const std::string& text, const std::string& line) {
    const std::size_t at = text.find(line);
    return at == std::string::npos ? text : text.substr(0, at) + text.substr(at + line.size());
}

class SafetyE2ETest : public ::testing::Test {
  protected:
    const std::string exe_ = testsupport::toolPath(D88CUT_EXE_NAME);
    TempDir work_;    // the current directory of the program
    TempDir images_;  // images kept apart from what is cut
};

// ---------------------------------------------------------------------------
// The image is never written over, whatever name leads to it.

enum class Link { kNone, kCopy, kSymlink, kHardLink };

TEST_F(SafetyE2ETest, ImageUnderAnOutputNameIsNotWrittenAndTheRestIsCut) {
    const Bytes image = fullSetImage(100);
    const std::string stored = images_.write("disks.d88", image);
    const Reference ref = cleanRun(exe_, stored);
    ASSERT_EQ(ref.files.size(), 32u);

    struct Case {
        const char* what;
        Link link;
        const char* name;     // the output name the image appears under
        bool runThroughName;  // the argument is "./NAME" rather than the stored path
    };
    const Case cases[] = {
        {"a copy named MA100, run as ./MA100", Link::kCopy, "MA100", true},
        {"a copy named DRIVER, the first file", Link::kCopy, "DRIVER", true},
        {"a copy named MB402, the last file", Link::kCopy, "MB402", true},
        {"a copy named MA302, the joined file", Link::kCopy, "MA302", true},
        {"a hard link named MA100, run by the other name", Link::kHardLink, "MA100", false},
        {"a hard link named MB200, run as ./MB200", Link::kHardLink, "MB200", true},
        {"a symlink named MA100, run by the target's path", Link::kSymlink, "MA100", false},
        {"a symlink named MA100, run as ./MA100", Link::kSymlink, "MA100", true},
        {"a symlink named MA302, run by the target's path", Link::kSymlink, "MA302", false},
        {"the image in the directory under a name of its own", Link::kNone, "disks.d88", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.link == Link::kSymlink) {
            continue;  // creating symlinks needs a privilege Windows rarely grants
        }
#endif
        emptyDirectory(work_.path());
        const fs::path under = work_.path() / c.name;
        switch (c.link) {
            case Link::kNone:
            case Link::kCopy:
                work_.write(c.name, image);
                break;
            case Link::kHardLink:
                fs::create_hard_link(stored, under);
                break;
            case Link::kSymlink:
                fs::create_symlink(stored, under);
                break;
        }
        const std::string arg = c.runThroughName ? std::string("./") + c.name : stored;
        const testsupport::ProcessResult r = testsupport::runProcess(exe_, {arg}, work_.path());

        std::map<std::string, Bytes> expected = ref.files;
        if (c.link == Link::kNone) {
            EXPECT_EQ(r.exitStatus, 0);
            EXPECT_TRUE(bytesEqual("", normalizeNewlines(r.err)));
            EXPECT_TRUE(bytesEqual(ref.out, normalizeNewlines(r.out)));
        } else {
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_TRUE(bytesEqual(
                std::string(c.name) + ": not written: it is the image being read (" + arg + ")\n",
                normalizeNewlines(r.err)));
            EXPECT_TRUE(
                bytesEqual(withoutLine(ref.out, std::string("cutting ... ") + c.name + "\n"),
                           normalizeNewlines(r.out)));
        }
        expected[c.name] = image;
        // Every name holds what it should; the image, under whichever name,
        // is byte for byte what it was.
        for (const auto& [name, bytes] : expected) {
            EXPECT_TRUE(bytesEqual(bytes, d88build::readFile(work_.file(name)))) << name;
        }
        EXPECT_TRUE(bytesEqual(image, d88build::readFile(stored)));
        std::vector<std::string> names;
        for (const auto& entry : expected) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(entriesOf(work_.path()), names) << "a temporary or a stray file was left";
        if (c.link == Link::kSymlink) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(under)));
        }
        if (c.link == Link::kHardLink) {
            // Still two names of one file: nothing replaced either name. (Wine
            // reports a link count of 1 for every file; the identity holds.)
            EXPECT_EQ(platform::identityOf(stored.c_str()),
                      platform::identityOf(under.u8string().c_str()));
#ifndef _WIN32
            EXPECT_EQ(fs::hard_link_count(stored), 2u);
#endif
        }
    }
}

// ---------------------------------------------------------------------------
// A later damaged copy of a disk does not undo a file an earlier copy gave
// complete; a later complete copy still replaces whatever came before.

using testsupport::kDiskAFiles;
using FileRow = testsupport::SetFile;

enum class Damage { kNone, kMa106Short, kMa106Gone };

TEST_F(SafetyE2ETest, LaterDamagedCopyKeepsTheCompleteFile) {
    // MA106 runs from track 69 R 2, 768 bytes in, to R 5. Without R 3 only
    // 256 of its bytes come; without R 2 nothing does, and it is passed over.
    const std::string shortWarning = "MA106: only 256 of 3328 bytes could be read";
    const std::string kept = "; the complete copy from an earlier disk is kept";
    struct Case {
        const char* what;
        std::vector<Damage> copies;  // the copies of Disk A, in file order
        int ma106From;               // the copy whose MA106 is left
        std::string err;
    };
    const Case cases[] = {
        {"complete, then short",
         {Damage::kNone, Damage::kMa106Short},
         0,
         shortWarning + kept + "\n"},
        {"short, then complete", {Damage::kMa106Short, Damage::kNone}, 1, shortWarning + "\n"},
        {"short, then short",
         {Damage::kMa106Short, Damage::kMa106Short},
         1,
         shortWarning + "\n" + shortWarning + "\n"},
        {"complete, short, complete",
         {Damage::kNone, Damage::kMa106Short, Damage::kNone},
         2,
         shortWarning + kept + "\n"},
        {"complete, short, short",
         {Damage::kNone, Damage::kMa106Short, Damage::kMa106Short},
         0,
         shortWarning + kept + "\n" + shortWarning + kept + "\n"},
        {"complete, then without its first sector", {Damage::kNone, Damage::kMa106Gone}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyDirectory(work_.path());
        std::vector<Disk> disks;
        std::vector<Fill> fills;
        std::string out;
        std::map<std::string, Bytes> files;
        bool ma106Complete = false;
        for (std::size_t i = 0; i < c.copies.size(); ++i) {
            fills.push_back(fillFor(200 + static_cast<int>(i)));
            Disk disk = d88build::makeSetDisk(kIdA, fills.back());
            auto& sectors = disk.tracks[69].sectors;
            if (c.copies[i] == Damage::kMa106Short) {
                sectors.erase(sectors.begin() + 2);  // R 3
            } else if (c.copies[i] == Damage::kMa106Gone) {
                sectors.erase(sectors.begin() + 1);  // R 2
            }
            disks.push_back(disk);
            out += "Disk A " + kRecognised;
            const bool complete = c.copies[i] == Damage::kNone;
            for (const FileRow& row : kDiskAFiles) {
                const bool isMa106 = std::string(row.name) == "MA106";
                if (isMa106 &&
                    (c.copies[i] == Damage::kMa106Gone || (!complete && ma106Complete))) {
                    continue;
                }
                out += std::string("cutting ... ") + row.name + "\n";
                files[row.name] = d88build::setDiskSlice(fills.back(), kIdA, row.track, row.r,
                                                         row.skip, row.length);
                if (isMa106 && !complete) {
                    files[row.name].resize(256);
                }
            }
            ma106Complete = ma106Complete || complete;
        }
        const testsupport::ProcessResult r = testsupport::runProcess(
            exe_, {images_.write("disks.d88", d88build::serialize(disks))}, work_.path());
        // A file kept complete is no failure: every file is as good as the
        // image allows.
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(bytesEqual(c.err, normalizeNewlines(r.err)));
        EXPECT_TRUE(bytesEqual(out, normalizeNewlines(r.out)));
        for (const auto& [name, bytes] : files) {
            EXPECT_TRUE(bytesEqual(bytes, d88build::readFile(work_.file(name)))) << name;
        }
        // The table above is written apart from the rule it checks.
        const Bytes ma106 = d88build::setDiskSlice(fills[static_cast<std::size_t>(c.ma106From)],
                                                   kIdA, 69, 2, 768, 3328);
        const Bytes got = d88build::readFile(work_.file("MA106"));
        const Bytes& want = c.copies[static_cast<std::size_t>(c.ma106From)] == Damage::kNone
                                ? ma106
                                : Bytes(ma106.begin(), ma106.begin() + 256);
        EXPECT_TRUE(bytesEqual(want, got));
        EXPECT_EQ(work_.fileNames().size(), kDiskAFiles.size());
    }
}

// ---------------------------------------------------------------------------
// Read errors in process: a source that fails where a file can.

const char kShrank[] = "the file became shorter while it was being read";
const char kIoReason[] = "Input/output error (injected)";

// Serves an image from memory and fails as a file does: one read that
// stops with an I/O error after half its bytes, every read failing from
// one on (a disk going bad), or the file shrinking to half-way through a
// read and staying that short.
// Its counts outlive it: the run closes the image, and the source with it.
struct ReadCounts {
    int reads = 0;
    int failures = 0;
};

class FaultySource : public d88::ByteSource {
  public:
    enum class Fault { kNone, kIoError, kIoErrorsFromThenOn, kShrinks };

    FaultySource(const Bytes& image, Fault fault, int failAt, bool windowed, ReadCounts& counts)
        : image_(image),
          fault_(fault),
          failAt_(failAt),
          windowed_(windowed),
          reads_(counts.reads),
          failures_(counts.failures) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(image_.size()); }
    bool windowed() const override { return windowed_; }
    std::string failure() const override { return reason_; }

    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        ++reads_;
        std::size_t end = image_.size();
        if (fault_ == Fault::kShrinks && reads_ >= failAt_) {
            if (reads_ == failAt_) {
                shrunkTo_ = std::min(end, static_cast<std::size_t>(offset) + length / 2);
            }
            end = shrunkTo_;
        }
        const std::size_t at = static_cast<std::size_t>(offset);
        std::size_t got = at < end ? std::min(length, end - at) : 0;
        if (fault_ == Fault::kIoError && reads_ == failAt_) {
            got = std::min(got, length / 2);
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), got, out);
            reason_ = kIoReason;
            ++failures_;
            return {got, true};
        }
        if (fault_ == Fault::kIoErrorsFromThenOn && reads_ >= failAt_) {
            reason_ = kIoReason;
            ++failures_;
            return {0, true};
        }
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(at), got, out);
        if (got < length && at + got < image_.size()) {
            reason_ = kShrank;
            ++failures_;
            return {got, true};
        }
        return {got, false};
    }

  private:
    const Bytes& image_;
    Fault fault_;
    int failAt_;
    bool windowed_;
    int& reads_;
    int& failures_;
    std::size_t shrunkTo_ = 0;
    std::string reason_;
};

struct SourceRun {
    int status = 0;
    std::string out, err;
    std::map<std::string, Bytes> files;
    std::vector<std::string> written;
    int reads = 0;
    int failures = 0;
    bool imageOnly = false;  // only the scan or a disk header met the error
};

// A run of the cutter over `source`, cut and ended by the driver's own
// functions, so that its exit status is the driver's rule.
SourceRun cutFromSource(const Bytes& image, FaultySource::Fault fault, int failAt, bool windowed,
                        const std::map<std::string, Bytes>& old) {
    std::ostringstream out, err;
    auto* memory = new testsupport::MemoryOutput;
    for (const auto& [name, bytes] : old) {
        memory->files[name] = bytes;
    }
    cutter::CutRun run(out, err, std::unique_ptr<cutter::OutputTarget>(memory));
    run.imagePath = "disks.d88";
    ReadCounts counts;
    run.image.open(std::make_unique<FaultySource>(image, fault, failAt, windowed, counts));
    SourceRun result;
    result.status = cutter::cutImage(run).status;
    result.reads = counts.reads;
    result.failures = counts.failures;
    result.out = out.str();
    result.err = err.str();
    result.imageOnly = result.err.find("; the image was not read in full\n") != std::string::npos;
    result.files = memory->files;
    result.written = memory->order;
    return result;
}

TEST(SafetySourceTest, ReadErrorsAtEveryReadLeaveOldCopiesAndFailTheRun) {
    const Bytes image = fullSetImage(300);
    const std::map<std::string, Bytes> old = oldCopies();
    struct Case {
        const char* what;
        FaultySource::Fault fault;
        bool windowed;
        const char* reason;
    };
    using Fault = FaultySource::Fault;
    const Case cases[] = {
        {"one I/O error, read as a file is", Fault::kIoError, true, kIoReason},
        {"one I/O error, every small read", Fault::kIoError, false, kIoReason},
        {"I/O errors from then on, read as a file is", Fault::kIoErrorsFromThenOn, true, kIoReason},
        {"I/O errors from then on, every small read", Fault::kIoErrorsFromThenOn, false, kIoReason},
        {"the file shrinking, read as a file is", Fault::kShrinks, true, kShrank},
        {"the file shrinking, every small read", Fault::kShrinks, false, kShrank},
    };
    const std::regex account(
        "disks\\.d88: read error: ([^;]*); ((M[AB][0-9]{3}|DRIVER) not written|the disk could "
        "not be recognised|the piece of MA302 on Disk [AC] not taken|the image was not read in "
        "full)");
    // How often each way of meeting an error came up over the sweeps: all of
    // them must, or the sweeps missed a path.
    std::map<std::string, int> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SourceRun clean =
            cutFromSource(image, FaultySource::Fault::kNone, 0, c.windowed, old);
        ASSERT_EQ(clean.status, 0);
        ASSERT_EQ(clean.err, "");
        ASSERT_EQ(clean.written, kSetFiles);
        for (int k = 1; k <= clean.reads + 1; ++k) {
            SCOPED_TRACE("failing read " + std::to_string(k) + " of " +
                         std::to_string(clean.reads));
            const SourceRun r = cutFromSource(image, c.fault, k, c.windowed, old);
            if (c.windowed && c.fault != Fault::kIoErrorsFromThenOn) {
                // A window that fails is read again for just the bytes asked
                // for, so a failure in bytes no read needs costs nothing;
                // but a run that ends well must be the whole clean run.
                EXPECT_TRUE(r.status == 1 || (r.err.empty() && r.written == kSetFiles));
                EXPECT_TRUE(r.status == 0 || r.failures > 0);
            } else {
                EXPECT_EQ(r.status, r.failures > 0 ? 1 : 0);
            }
            if (c.fault != Fault::kShrinks) {
                EXPECT_EQ(r.failures > 0, k <= clean.reads);
            }
            std::set<std::string> accounted;
            bool wholeDisk = r.imageOnly;
            for (const std::string& line : testsupport::linesOf(r.err)) {
                std::smatch m;
                if (!std::regex_match(line, m, account)) {
                    ADD_FAILURE() << "not a read error's line: " << line;
                    continue;
                }
                EXPECT_EQ(m[1].str(), c.reason) << line;
                if (m[3].matched) {
                    accounted.insert(m[3].str());
                    seen["file"]++;
                } else if (startsWith(m[2].str(), "the image")) {
                    // Counted below: only the scan or a disk header met it.
                } else if (startsWith(m[2].str(), "the disk")) {
                    wholeDisk = true;
                    seen["disk"]++;
                } else {
                    accounted.insert("MA302");
                    seen["piece"]++;
                }
            }
            if (r.imageOnly) {
                seen["image"]++;
            }
            std::string cutting;
            for (const std::string& name : r.written) {
                cutting += "cutting ... " + name + "\n";
            }
            std::string printed;
            for (const std::string& line : testsupport::linesOf(r.out)) {
                if (startsWith(line, "cutting ... ")) {
                    printed += line + "\n";
                }
            }
            EXPECT_EQ(printed, cutting);
            for (const std::string& name : kSetFiles) {
                const bool written = std::count(r.written.begin(), r.written.end(), name) != 0;
                if (written) {
                    EXPECT_TRUE(bytesEqual(clean.files.at(name), r.files.at(name))) << name;
                    EXPECT_EQ(accounted.count(name), 0u) << name << " written, yet reported";
                } else {
                    EXPECT_TRUE(bytesEqual(old.at(name), r.files.at(name))) << name;
                    EXPECT_TRUE(accounted.count(name) != 0 || wholeDisk)
                        << name << " not written, and nothing said why";
                }
            }
        }
    }
    for (const char* way : {"file", "disk", "piece", "image"}) {
        EXPECT_GT(seen[way], 0) << way;
    }
}

#ifndef _WIN32
// The real file shrinking between the scan and the cut.
TEST(SafetySourceTest, ImageTruncatedWhileOpenIsAReadError) {
    TempDir images;
    const Bytes image = fullSetImage(310);
    const std::string path = images.write("disks.d88", image);
    std::ostringstream out, err;
    auto* memory = new testsupport::MemoryOutput;
    cutter::CutRun run(out, err, std::unique_ptr<cutter::OutputTarget>(memory));
    run.imagePath = path;
    ASSERT_TRUE(run.image.open(path.c_str()));
    ASSERT_EQ(run.image.diskCount(), 4);
    // Three quarters into Disk A: the identification sector and the files
    // before are still there, the files of the last tracks are not.
    fs::resize_file(path, static_cast<std::uintmax_t>(run.image.diskOffset(1) / 4 * 3));
    EXPECT_TRUE(cutter::cutImage(run).record.readFailed);
    const std::vector<std::string> lines = testsupport::linesOf(err.str());
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_TRUE(startsWith(line, path + ": read error: " + kShrank + "; ")) << line;
    }
    const std::map<std::string, Bytes> reference =
        cutFromSource(image, FaultySource::Fault::kNone, 0, true, {}).files;
    EXPECT_FALSE(memory->order.empty());
    EXPECT_LT(memory->order.size(), kDiskAFiles.size());
    for (const std::string& name : memory->order) {
        EXPECT_TRUE(bytesEqual(reference.at(name), memory->files.at(name))) << name;
        EXPECT_EQ(err.str().find(name + " not written"), std::string::npos) << name;
    }
}
#endif

// ---------------------------------------------------------------------------
// Outputs that cannot be written: the run goes on, and ends with status 1.

// Files in memory, except the named ones, whose writes fail.
class FailingOutput : public testsupport::MemoryOutput {
  public:
    explicit FailingOutput(std::set<std::string> failing) : failing_(std::move(failing)) {}
    platform::WriteOutcome write(const std::string& name, const std::uint8_t* data,
                                 std::size_t size) override {
        if (failing_.count(name) != 0) {
            return platform::WriteOutcome{false, ENOSPC, "No space left on device"};
        }
        return MemoryOutput::write(name, data, size);
    }

  private:
    std::set<std::string> failing_;
};

TEST(SafetyOutputTest, FailedWritesAreReportedAndTheOtherFilesAreCut) {
    TempDir images;
    const std::string path = images.write("disks.d88", fullSetImage(400));
    std::set<std::string> all(kSetFiles.begin(), kSetFiles.end());
    const struct {
        const char* what;
        std::set<std::string> failing;
    } cases[] = {
        {"none", {}},
        {"the first file", {"DRIVER"}},
        {"the joined file", {"MA302"}},
        {"the last file", {"MB402"}},
        {"one of each disk", {"MA105", "MB200", "MA301", "MA400"}},
        {"every file", all},
    };
    std::map<std::string, Bytes> reference;
    std::string referenceOut;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        auto* files = new FailingOutput(c.failing);
        cutter::CutRun run(out, err, std::unique_ptr<cutter::OutputTarget>(files));
        const char* argv[] = {"d88cut", path.c_str()};
        const int status = cutter::runCutter(run, 2, argv).status;
        if (c.failing.empty()) {
            ASSERT_EQ(status, 0);
            ASSERT_EQ(files->order, kSetFiles);
            reference = files->files;
            referenceOut = out.str();
            continue;
        }
        EXPECT_EQ(status, 1);
        // Each file is announced before it is tried, as on any run.
        EXPECT_TRUE(bytesEqual(referenceOut, out.str()));
        std::string expectedErr;
        for (const std::string& name : kSetFiles) {
            if (c.failing.count(name) != 0) {
                expectedErr += name + ": cannot be written: No space left on device\n";
                EXPECT_EQ(files->files.count(name), 0u) << name;
            } else {
                EXPECT_TRUE(bytesEqual(reference.at(name), files->files.at(name))) << name;
            }
        }
        EXPECT_TRUE(bytesEqual(expectedErr, err.str()));
    }
}

// A file the user may not write is kept, as a plain create-or-truncate would
// keep it, and the run goes on.
TEST_F(SafetyE2ETest, ReadOnlyOutputIsKeptAndTheRestIsCut) {
    const std::string stored =
        images_.write("disks.d88", d88build::serialize(d88build::makeSetDisk(kIdB, fillFor(800))));
    const Reference ref = cleanRun(exe_, stored);
    ASSERT_EQ(ref.files.size(), 2u);
    const Bytes old = toBytes("the user's own copy, read-only\n");
    const std::string kept = work_.write("MA200", old);
#ifdef _WIN32
    const std::wstring wide = fs::u8path(kept).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const testsupport::ProcessResult r = testsupport::runProcess(exe_, {stored}, work_.path());
    EXPECT_NE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    const testsupport::PlainUser user = testsupport::plainUser();
    if (!user.available) {
        GTEST_SKIP() << user.why;
    }
    testsupport::giveTo(user, work_.path());
    ASSERT_EQ(chown(kept.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    const testsupport::ProcessResult r =
        testsupport::runProcessAs(user, exe_, {stored}, work_.path());
    struct stat after;
    ASSERT_EQ(stat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, user.uid);
#endif
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(bytesEqual(ref.out, normalizeNewlines(r.out)));
    EXPECT_TRUE(
        bytesEqual("MA200: cannot be written: Permission denied\n", normalizeNewlines(r.err)));
    EXPECT_TRUE(bytesEqual(old, d88build::readFile(kept)));
    EXPECT_TRUE(bytesEqual(ref.files.at("MB200"), d88build::readFile(work_.file("MB200"))));
    EXPECT_EQ(entriesOf(work_.path()), (std::vector<std::string>{"MA200", "MB200"}));
}

#ifndef _WIN32
TEST_F(SafetyE2ETest, ReplacedOutputsKeepTheirModeAndOwner) {
    const std::string stored =
        images_.write("disks.d88", d88build::serialize(d88build::makeSetDisk(kIdB, fillFor(810))));
    const Reference ref = cleanRun(exe_, stored);
    const bool root = geteuid() == 0;
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } files[] = {
        {"MA200", root ? 12345 : geteuid(), root ? 23456 : getegid(), 0600},
        {"MB200", root ? 0 : geteuid(), root ? 23456 : getegid(), 02750},
    };
    for (const auto& f : files) {
        const std::string path = work_.write(f.name, toBytes("old"));
        ASSERT_EQ(chown(path.c_str(), f.owner, f.group), 0);
        ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
    }
    const testsupport::ProcessResult r = testsupport::runProcess(exe_, {stored}, work_.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(bytesEqual(ref.out, r.out));
    EXPECT_TRUE(bytesEqual("", r.err));
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        struct stat after;
        ASSERT_EQ(stat(work_.file(f.name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, f.mode);
        EXPECT_EQ(after.st_uid, f.owner);
        EXPECT_EQ(after.st_gid, f.group);
        EXPECT_TRUE(bytesEqual(ref.files.at(f.name), d88build::readFile(work_.file(f.name))));
    }
}
#endif

// What killed runs left goes, what live runs hold stays, and a directory
// full of names like a run's own is no obstacle: a run's names are its own.
TEST_F(SafetyE2ETest, StaleTemporariesGoLiveOnesStay) {
    const Bytes image = d88build::serialize(d88build::makeSetDisk(kIdB, fillFor(820)));
    const Reference ref = cleanRun(exe_, images_.write("disks.d88", image));
    const Bytes some = toBytes("half of a file from a run that was killed");
    // A name as d88cut gives its temporaries.
    const auto temporary = [&](const std::string& random) {
        const std::string name = ".d88cut-" + random + ".tmp";
        work_.write(name, some);
        return name;
    };
    const std::string stale = temporary("0123456789abcdef");
    // An earlier version's form of name is no temporary of this one's.
    work_.write(".d88cut-4242-7.tmp", some);
    // Each still held by a run that is going on.
    std::vector<std::unique_ptr<testsupport::LiveTemporary>> live;
    std::vector<std::string> liveNames;
    for (int n = 0; n < 100; ++n) {
        char random[17];
        std::snprintf(random, sizeof random, "1%015d", n);
        liveNames.push_back(temporary(random));
        live.push_back(std::make_unique<testsupport::LiveTemporary>(work_.path() / liveNames.back()));
    }
    fs::create_directory(work_.path() / ".d88cut-directordirector.tmp");
    // The image itself under such a name is read, never removed.
    const std::string imageName = ".d88cut-imageimageimagei.tmp";
    work_.write(imageName, image);

    const testsupport::ProcessResult r =
        testsupport::runProcess(exe_, {"./" + imageName}, work_.path());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(bytesEqual(ref.out, normalizeNewlines(r.out)));
    EXPECT_TRUE(bytesEqual("", normalizeNewlines(r.err)));
    std::vector<std::string> expected = liveNames;
    expected.push_back(".d88cut-4242-7.tmp");
    expected.push_back(".d88cut-directordirector.tmp");
    expected.push_back(imageName);
    for (const auto& [name, bytes] : ref.files) {
        expected.push_back(name);
        EXPECT_TRUE(bytesEqual(bytes, d88build::readFile(work_.file(name)))) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(work_.path()), expected) << stale << " is stale";
    EXPECT_TRUE(bytesEqual(image, d88build::readFile(work_.file(imageName))));
    // Held open to nobody else on Windows: read once the runs let go.
    live.clear();
    EXPECT_TRUE(bytesEqual(some, d88build::readFile(work_.file(liveNames.front()))));
}

// ---------------------------------------------------------------------------
// Images that come through a pipe, a FIFO or standard input.

#ifndef _WIN32

// Runs `exe` with `args` in `cwd` and `stdinFd` as its standard input.
testsupport::ProcessResult runWithInput(const std::string& exe,
                                        const std::vector<std::string>& args, const fs::path& cwd,
                                        int stdinFd) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    std::vector<std::string> strings = {exe};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    const std::string dir = testsupport::utf8(cwd);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(stdinFd, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    testsupport::ProcessResult result;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes out = d88build::readFile(outPath);
    const Bytes err = d88build::readFile(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// Starts a process that opens `path` (or takes `fd`) for writing, writes
// `head` and then zero bytes up to `total`, and ends. A reader that stops
// early ends it with SIGPIPE, which is none of the test's business.
pid_t startWriter(const std::string& path, int fd, const Bytes& head, std::size_t total) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    alarm(60);  // never outlive a reader that does not come
    const int out = fd >= 0 ? fd : open(path.c_str(), O_WRONLY);
    if (out < 0) {
        _exit(127);
    }
    std::vector<std::uint8_t> chunk(1 << 20, 0);
    std::size_t done = 0;
    while (done < total) {
        std::size_t n = std::min(chunk.size(), total - done);
        const std::uint8_t* from = chunk.data();
        if (done < head.size()) {
            n = std::min(n, head.size() - done);
            from = head.data() + done;
        }
        const ssize_t w = write(out, from, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            _exit(1);
        }
        done += static_cast<std::size_t>(w);
    }
    _exit(0);
}

void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

#endif

TEST_F(SafetyE2ETest, ImagesFromPipesCutTheSameFilesAsFromAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes and FIFOs are tried on POSIX systems";
#else
    const Bytes image = fullSetImage(500);
    const std::string stored = images_.write("disks.d88", image);
    const Reference ref = cleanRun(exe_, stored);
    ASSERT_EQ(ref.files.size(), 32u);
    enum class Input { kFileAsStdin, kPipeAsStdin, kPipeAsDevFd, kFifo };
    const struct {
        const char* what;
        Input input;
    } cases[] = {
        {"/dev/stdin redirected from the file", Input::kFileAsStdin},
        {"/dev/stdin from a pipe", Input::kPipeAsStdin},
        {"/dev/fd/0 from a pipe, as <(...) gives", Input::kPipeAsDevFd},
        {"a FIFO", Input::kFifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyDirectory(work_.path());
        testsupport::ProcessResult r;
        if (c.input == Input::kFileAsStdin) {
            const int in = open(stored.c_str(), O_RDONLY);
            ASSERT_GE(in, 0);
            r = runWithInput(exe_, {"/dev/stdin"}, work_.path(), in);
            close(in);
        } else if (c.input == Input::kFifo) {
            const std::string fifo = images_.file("fifo");
            fs::remove(fifo);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
            const int none = open("/dev/null", O_RDONLY);
            const pid_t writer = startWriter(fifo, -1, image, image.size());
            r = runWithInput(exe_, {fifo}, work_.path(), none);
            close(none);
            reap(writer);
        } else {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            const pid_t writer = startWriter("", fds[1], image, image.size());
            close(fds[1]);
            r = runWithInput(exe_, {c.input == Input::kPipeAsStdin ? "/dev/stdin" : "/dev/fd/0"},
                             work_.path(), fds[0]);
            close(fds[0]);
            reap(writer);
        }
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(bytesEqual("", r.err));
        EXPECT_TRUE(bytesEqual(ref.out, r.out));
        for (const auto& [name, bytes] : ref.files) {
            EXPECT_TRUE(bytesEqual(bytes, d88build::readFile(work_.file(name)))) << name;
        }
        EXPECT_EQ(work_.fileNames().size(), 32u);
    }
#endif
}

TEST_F(SafetyE2ETest, PipeBeyondTheBoundIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes are tried on POSIX systems";
#else
    // Disk B, then zero bytes: empty disks that are passed over, up to the
    // exact bound and one byte past it.
    const Bytes diskB = d88build::serialize(d88build::makeSetDisk(kIdB, fillFor(600)));
    const std::string tooLarge =
        "/dev/stdin: the image is larger than 256 MiB, the most that is read from a pipe\n";
    const struct {
        const char* what;
        std::size_t total;
        bool accepted;
    } cases[] = {
        {"exactly the bound", d88::kMaxStreamedImage, true},
        {"one byte more", d88::kMaxStreamedImage + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyDirectory(work_.path());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t writer = startWriter("", fds[1], diskB, c.total);
        close(fds[1]);
        const testsupport::ProcessResult r =
            runWithInput(exe_, {"/dev/stdin"}, work_.path(), fds[0]);
        close(fds[0]);
        reap(writer);
        if (c.accepted) {
            EXPECT_EQ(r.exitStatus, 0);
            EXPECT_TRUE(bytesEqual("", r.err));
            EXPECT_EQ(work_.fileNames(), (std::vector<std::string>{"MA200", "MB200"}));
        } else {
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_TRUE(bytesEqual(tooLarge, r.err));
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(entriesOf(work_.path()).empty());
        }
    }
#endif
}

// ---------------------------------------------------------------------------
// d88cut killed or failed from outside at every write, rename, close and
// read of a full-set run, over old copies of all its files.

#ifndef _WIN32

using testsupport::findOnPath;

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* previous = std::getenv(name);
        had_ = previous != nullptr;
        if (had_) {
            previous_ = previous;
        }
        setenv(name, (had_ ? previous_ + ":" : std::string()).append(value).c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, previous_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string previous_;
};

// How often a traced run made each system call, in all and before it
// opened the image (the loader's own calls).
struct CallCounts {
    std::map<std::string, int> calls;
    std::map<std::string, int> beforeImage;
    bool imageSeen = false;
};

CallCounts countCalls(const std::string& log, const std::string& image) {
    CallCounts counts;
    const Bytes bytes = d88build::readFile(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    const std::regex call("^(?:[0-9]+ +)?([a-z0-9_]+)\\(.*");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, call)) {
            continue;
        }
        const std::string name = m[1].str();
        if (!counts.imageSeen && (name == "openat" || name == "open") &&
            line.find('"' + image + '"') != std::string::npos) {
            counts.imageSeen = true;
            counts.beforeImage = counts.calls;
        }
        ++counts.calls[name];
    }
    return counts;
}

#endif

TEST_F(SafetyE2ETest, KilledOrFailedAtAnyCallEveryOutputIsOldOrNew) {
#ifdef _WIN32
    GTEST_SKIP() << "system calls are failed from outside with strace on Linux";
#else
    const std::string strace = findOnPath("strace");
    if (strace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    const std::string timeout = findOnPath("timeout");
    // LeakSanitizer cannot run under a tracer, and a sanitizer's own early
    // writes, failed here, would start its symbolizer, which a failure
    // injected into it can leave hanging.
    const ScopedEnv quietSanitizer("ASAN_OPTIONS", "detect_leaks=0:symbolize=0");
    const std::string stored = images_.write("disks.d88", fullSetImage(700));
    const Reference ref = cleanRun(exe_, stored);
    ASSERT_EQ(ref.files.size(), 32u);

    const std::map<std::string, Bytes> old = oldCopies();
    // Old copies whose mode the umask would narrow, and, for root, of
    // another group: a replacement then has the mode, and the group, to
    // give the new file, each a call of its own that can fail.
    const bool root = geteuid() == 0;
    const testsupport::ScopedUmask mask(022);
    auto putOldCopies = [&old, root](const TempDir& dir) {
        emptyDirectory(dir.path());
        for (const auto& [name, bytes] : old) {
            const std::string path = dir.write(name, bytes);
            ASSERT_EQ(chmod(path.c_str(), 0666), 0) << path;
            if (root) {
                ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), 23456), 0) << path;
            }
        }
    };
    const std::string log = images_.file("trace.log");
    std::vector<std::string> fastTracing;
    {
        TempDir scratch;
        const std::vector<std::string> args = {
            "-qq",
            "-o",
            log,
            "-e",
            "trace=write,close,pread64,?rename,?renameat,?renameat2,?open,?openat,?linkat,?"
            "fchmod,?fchown,?flock",
            exe_,
            stored};
        // Stopped only at the traced calls, where the system lets a filter
        // choose them: the runs below are many.
        std::vector<std::string> filtered = {"-f", "--seccomp-bpf"};
        filtered.insert(filtered.end(), args.begin(), args.end());
        // Over old copies, as every run below: what a replacement keeps of
        // the old file takes calls of its own.
        putOldCopies(scratch);
        testsupport::ProcessResult traced =
            testsupport::runProcess(strace, filtered, scratch.path());
        if (traced.exitStatus == 0 && scratch.fileNames().size() == 32) {
            fastTracing = {"-f", "--seccomp-bpf"};
        } else {
            putOldCopies(scratch);
            traced = testsupport::runProcess(strace, args, scratch.path());
        }
        if (traced.exitStatus != 0 || scratch.fileNames().size() != 32) {
            GTEST_SKIP() << "strace cannot trace here: " << traced.err;
        }
    }
    const CallCounts counts = countCalls(log, stored);
    std::string renameCall;
    for (const char* name : {"rename", "renameat", "renameat2"}) {
        if (counts.calls.count(name) != 0 && counts.calls.at(name) == 32) {
            renameCall = name;
        }
    }
    ASSERT_FALSE(renameCall.empty()) << "each file is renamed into place once";
    ASSERT_TRUE(counts.imageSeen) << "the image's open was not seen";
    ASSERT_GE(counts.calls.at("write"), 32);
    std::vector<const char*> eachFile = {"fchmod", "flock"};
    if (root) {
        eachFile.push_back("fchown");
    }
    for (const char* call : eachFile) {
        ASSERT_EQ(counts.calls.count(call) != 0 ? counts.calls.at(call) : 0, 32) << call;
    }
    // Unnamed temporaries where the file system has them: then a name
    // exists only from the link to the rename.
    const bool unnamed = counts.calls.count("linkat") != 0 && counts.calls.at("linkat") == 32;

    const std::regex temporary("\\.d88cut-[0-9a-v]{16}\\.tmp");
    enum class Then { kKilled, kSignalled, kFailed };
    struct Injection {
        const char* what;
        std::string call;
        std::string action;
        bool fromThenOn;  // every call from the K-th on, not the K-th alone
        Then then;
        int maxOld;  // of the run's own calls, how many files each may leave old (-1: any)
        int status;  // the exit status of a run failed at its own call (-1: any)
    };
    std::vector<Injection> injections = {
        {"killed at a write", "write", "signal=SIGKILL", false, Then::kKilled, -1, 128 + SIGKILL},
        {"killed at a rename", renameCall, "signal=SIGKILL", false, Then::kKilled, -1,
         128 + SIGKILL},
        // Ended by a signal it can take: the temporary goes first.
        {"SIGHUP at a write", "write", "signal=SIGHUP", false, Then::kSignalled, -1, 128 + SIGHUP},
        {"SIGTERM at a rename", renameCall, "signal=SIGTERM", false, Then::kSignalled, -1,
         128 + SIGTERM},
        {"a write failing with ENOSPC", "write", "error=ENOSPC", false, Then::kFailed, 1, 1},
        {"a rename failing with EIO", renameCall, "error=EIO", false, Then::kFailed, 1, 1},
        {"a close failing with EIO", "close", "error=EIO", false, Then::kFailed, 1, -1},
        {"a fchmod failing with EIO", "fchmod", "error=EIO", false, Then::kFailed, 1, 1},
        // Where there are no locks there is nothing to clean: that costs no
        // file.
        {"flocks failing with ENOLCK", "flock", "error=ENOLCK", true, Then::kFailed, 0, 0},
        // One failed read of the window is tried again for the bytes needed.
        {"a read failing with EIO", "pread64", "error=EIO", false, Then::kFailed, -1, -1},
        {"reads failing with EIO from then on", "pread64", "error=EIO", true, Then::kFailed, -1, 1},
    };
    // Between the name coming into being and the rename, where there is a
    // link; else wherever the file is being written.
    if (unnamed) {
        injections.push_back({"SIGINT at a linkat", "linkat", "signal=SIGINT", false,
                              Then::kSignalled, -1, 128 + SIGINT});
        injections.push_back({"killed at a linkat", "linkat", "signal=SIGKILL", false,
                              Then::kKilled, -1, 128 + SIGKILL});
        injections.push_back(
            {"a linkat failing with EIO", "linkat", "error=EIO", false, Then::kFailed, 1, 1});
    } else {
        injections.push_back({"SIGINT at a flock", "flock", "signal=SIGINT", false,
                              Then::kSignalled, -1, 128 + SIGINT});
    }
    if (root) {
        injections.push_back(
            {"a fchown failing with EIO", "fchown", "error=EIO", false, Then::kFailed, 1, 1});
        // A file the runner may not give its old group is the runner's:
        // that costs no file.
        injections.push_back(
            {"a fchown failing with EPERM", "fchown", "error=EPERM", false, Then::kFailed, 0, 0});
    }
    for (const Injection& inj : injections) {
        struct sigaction inherited;
        if (inj.then == Then::kSignalled && timeout.empty() &&
            sigaction(inj.status - 128, nullptr, &inherited) == 0 &&
            inherited.sa_handler == SIG_IGN) {
            // Ignored by whoever started the tests, and so by d88cut, which
            // keeps an ignored signal ignored (timeout would have reset it).
            continue;
        }
        const int calls = counts.calls.at(inj.call);
        const int own =
            counts.beforeImage.count(inj.call) != 0 ? counts.beforeImage.at(inj.call) : 0;
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(std::string(inj.what) + ", call " + std::to_string(k) + " of " +
                         std::to_string(calls));
            putOldCopies(work_);
            std::vector<std::string> args = {strace,
                                             "-qq",
                                             "-o",
                                             "/dev/null",
                                             "-e",
                                             "trace=" + inj.call,
                                             "-e",
                                             "inject=" + inj.call + ":" + inj.action + ":when=" +
                                                 std::to_string(k) + (inj.fromThenOn ? "+" : ""),
                                             exe_,
                                             stored};
            if (inj.then == Then::kFailed) {
                // (strace 6.1 injects no signals through the filter.)
                args.insert(args.begin() + 1, fastTracing.begin(), fastTracing.end());
            }
            std::string runner = args[0];
            if (!timeout.empty()) {
                // A run that hangs ends the test instead of the whole suite.
                args.insert(args.begin(), {"-s", "KILL", "60"});
                runner = timeout;
            } else {
                args.erase(args.begin());
            }
            const testsupport::ProcessResult r =
                testsupport::runProcess(runner, args, work_.path());
            // A sanitizer build makes writes of its own while it runs, and
            // stops the run when one fails: such a run says nothing of
            // d88cut's handling, only that it left every file old or new.
            const bool ownCall = k > own && r.err.find("Sanitizer") == std::string::npos;
            if (inj.then != Then::kFailed || ownCall) {
                if (inj.status >= 0) {
                    EXPECT_EQ(r.exitStatus, inj.status) << r.err;
                }
            }
            // Each name holds its old or its complete new content, and the
            // new ones come first: the run writes in order.
            int olds = 0;
            bool oldSeen = false;
            bool inOrder = true;
            for (const std::string& name : kSetFiles) {
                bool exists = false;
                const Bytes now = d88build::readFile(work_.file(name), &exists);
                ASSERT_TRUE(exists) << name << " is gone";
                const bool isOld = now == old.at(name);
                EXPECT_TRUE(isOld || now == ref.files.at(name))
                    << name << " is neither old nor new (" << now.size() << " bytes)";
                olds += isOld ? 1 : 0;
                inOrder = inOrder && !(oldSeen && !isOld);
                oldSeen = oldSeen || isOld;
            }
            if (r.exitStatus == 0) {
                EXPECT_EQ(olds, 0) << "exit status 0 with files left old";
            }
            if (inj.maxOld >= 0 && ownCall) {
                EXPECT_LE(olds, inj.maxOld);
            }
            if (inj.then != Then::kFailed) {
                EXPECT_TRUE(inOrder) << "a later file was replaced before an earlier one";
            }
            // Nothing but the outputs, and a killed run's one temporary
            // under the tool's own name.
            std::vector<std::string> temporaries;
            for (const std::string& entry : entriesOf(work_.path())) {
                if (old.count(entry) != 0) {
                    continue;
                }
                EXPECT_TRUE(std::regex_match(entry, temporary)) << "stray file " << entry;
                temporaries.push_back(entry);
            }
            // An unnamed temporary has a name only from its link to its
            // rename, and of the calls killed here only the rename lies
            // between the two.
            const bool mayLeaveOne =
                inj.then == Then::kKilled && (!unnamed || inj.call == renameCall);
            EXPECT_LE(temporaries.size(), mayLeaveOne ? 1u : 0u);
            if (inj.then == Then::kKilled && inj.call == renameCall) {
                // Killed just before the K-th file took its name: the files
                // before it are new, it and those after are old, and its
                // complete new content waits under the temporary.
                const std::string& next = kSetFiles[static_cast<std::size_t>(k - 1)];
                EXPECT_EQ(olds, 33 - k);
                ASSERT_EQ(temporaries.size(), 1u);
                EXPECT_TRUE(
                    bytesEqual(ref.files.at(next), d88build::readFile(work_.file(temporaries[0]))))
                    << next;
            }
            if (!temporaries.empty()) {
                // The dead run holds it no more: the next run removes it.
                // (Only one that was created by name and died empty is left
                // for a minute, in case it is a live run's about to be locked.)
                const Bytes left = d88build::readFile(work_.file(temporaries[0]));
                const testsupport::ProcessResult next =
                    testsupport::runProcess(exe_, {stored}, work_.path());
                EXPECT_EQ(next.exitStatus, 0) << next.err;
                std::vector<std::string> expected(kSetFiles.begin(), kSetFiles.end());
                if (left.empty() && !unnamed) {
                    expected.push_back(temporaries[0]);
                }
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(entriesOf(work_.path()), expected) << "the next run left a temporary";
            }
        }
    }
#endif
}

}  // namespace
