// Which file d88info --svg draws its maps into, and how: refused before
// any image is read when it is an image or no file to replace, and
// replaced as d88cut replaces its files when it may be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "d88/d88_format.h"
#include "platform/temporary_names.h"
#include "testsupport/image_builder.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;

// Refusals are compared with this text in full, newline included, so a changed usage line in the
// tool has to be changed here too.
const char kSvgUsage[] = "Usage: d88info --svg MAP.svg IMAGE...\n";

Bytes diskA() {
    return d88build::serialize(
        d88build::makeSetDisk(testsupport::kDiskAId, testsupport::fillFor(1)));
}

// Built from the iterator pair, so a zero byte in the file does not end the string early.
std::string contents(const testsupport::TempDir& dir, const std::string& name) {
    const Bytes bytes = d88build::readFile(dir.file(name));
    return std::string(bytes.begin(), bytes.end());
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test
// that does not scan a picture of many megabytes. An old file such as "<svg>old</svg>" fails it,
// which tells a redrawn file from an untouched one.
bool isSvg(const std::string& text) { return text.rfind("<svg xmlns=", 0) == 0; }

// Refused with only why and how to call it, nothing read, nothing written.
void expectRefused(const testsupport::TempDir& dir, const std::vector<std::string>& args,
                   const std::string& why, const std::string& input = "") {
    // Only names are compared before and after, which catches a new or lost file but not a changed
    // one. Callers that care about the bytes compare them themselves.
    const std::vector<std::string> before = dir.fileNames();
    testsupport::ProcessResult r =
        input.empty() ? testsupport::infoIn(dir, args)
                      : testsupport::runProcess(testsupport::toolPath(D88INFO_EXE_NAME), args,
                                                dir.path(), dir.file(input));
    r.err = testsupport::normalizeNewlines(r.err);
    EXPECT_EQ(r.exitStatus, 1) << why;
    EXPECT_EQ(r.out, "") << why;
    EXPECT_EQ(r.err, "d88info: " + why + "\n" + kSvgUsage);
    EXPECT_EQ(dir.fileNames(), before) << why;
}

TEST(SvgFile, AnImageIsNeverDrawnOver) {
    testsupport::TempDir dir;
    const Bytes image = diskA();
    dir.write("img.d88", image);
    dir.write("other.d88", image);
    expectRefused(dir, {"--svg", "img.d88", "img.d88"}, "--svg img.d88: it is the image img.d88");
    // The same file under another spelling, and as the second image: comparing the argument
    // strings, or looking at the first image alone, would miss it. The message quotes the image as
    // it was spelled.
    expectRefused(dir, {"--svg", "img.d88", "other.d88", "./img.d88"},
                  "--svg img.d88: it is the image ./img.d88");
    // Nothing on the command line links "-" to img.d88; only the file behind standard input does.
    expectRefused(dir, {"--svg", "img.d88", "-"},
                  "--svg img.d88: it is the image read from standard input", "img.d88");
    // An image that was not given is no picture either: the map's name
    // forgotten, the first image's taken for it.
    expectRefused(dir, {"--svg", "other.d88", "img.d88"},
                  "--svg other.d88: it holds something else than an SVG picture, and d88info "
                  "replaces only an empty file or an SVG picture");
#ifndef _WIN32
    // A hard link is a second name of equal standing for one file, so resolving paths would not
    // show that the two are the same.
    ASSERT_EQ(::link(dir.file("img.d88").c_str(), dir.file("hard.d88").c_str()), 0);
    expectRefused(dir, {"--svg", "hard.d88", "img.d88"}, "--svg hard.d88: it is the image img.d88");
    // A link is treated differently by its role: as the map it is refused for being a link, before
    // where it leads matters, while as an image it is followed and found to be img.d88.
    ASSERT_EQ(::symlink("img.d88", dir.file("link.svg").c_str()), 0);
    expectRefused(dir, {"--svg", "link.svg", "img.d88"},
                  "--svg link.svg: it is no regular file (a symlink, a device, a FIFO), and "
                  "d88info replaces only a regular file");
    expectRefused(dir, {"--svg", "img.d88", "link.svg"}, "--svg img.d88: it is the image link.svg");
#endif
    EXPECT_TRUE(testsupport::bytesEqual(image, d88build::readFile(dir.file("img.d88"))));
    EXPECT_TRUE(testsupport::bytesEqual(image, d88build::readFile(dir.file("other.d88"))));
}

TEST(SvgFile, OnlyANewOrEmptyFileOrAnSvgIsReplaced) {
    testsupport::TempDir dir;
    dir.write("img.d88", diskA());
    // What passes for a picture: nothing at all, or an opening <svg or <?xml, which a byte order
    // mark and white space may precede.
    const std::vector<std::pair<std::string, std::string>> replaced = {
        {"empty.svg", ""},
        {"plain.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"declared.svg", "\xEF\xBB\xBF \r\n\t<?xml version=\"1.0\"?><svg/>"},
        {"spaced.svg", "\n\n<svg>"},
    };
    for (const auto& [name, old] : replaced) {
        dir.write(name, testsupport::toBytes(old));
        const testsupport::ProcessResult r = testsupport::infoIn(dir, {"--svg", name, "img.d88"});
        EXPECT_EQ(r.exitStatus, 0) << name << r.err;
        EXPECT_TRUE(isSvg(contents(dir, name))) << name;
    }
    testsupport::infoIn(dir, {"--svg", "new.svg", "img.d88"});
    EXPECT_TRUE(isSvg(contents(dir, "new.svg")));
    const std::string other =
        "it holds something else than an SVG picture, and d88info replaces only an empty file "
        "or an SVG picture";
    // The near misses: white space or a byte order mark alone is not an empty file, and an <svg>
    // further in does not make a page a picture.
    for (const auto& [name, old] : std::vector<std::pair<std::string, std::string>>{
             {"notes.txt", "notes"},
             {"blank.svg", "   \n"},
             {"html.svg", "<html><svg>"},
             {"bom.svg", "\xEF\xBB\xBF"},
         }) {
        dir.write(name, testsupport::toBytes(old));
        expectRefused(dir, {"--svg", name, "img.d88"}, "--svg " + name + ": " + other);
        EXPECT_EQ(contents(dir, name), old);
    }
    std::filesystem::create_directory(dir.path() / "folder");
    expectRefused(dir, {"--svg", "folder", "img.d88"}, "--svg folder: it is a folder");
    // The reason here is the system's own text for a missing parent folder, which is not created.
    expectRefused(dir, {"--svg", "no-such-folder/maps.svg", "img.d88"},
                  "--svg no-such-folder/maps.svg: No such file or directory");
    expectRefused(dir, {"--svg", "", "img.d88"},
                  "--svg needs the name of the file to draw the maps into");
    // With nothing after it, the option gets the same answer as with an empty name.
    const testsupport::ProcessResult last = testsupport::infoIn(dir, {"img.d88", "--svg"});
    EXPECT_EQ(last.exitStatus, 1);
    EXPECT_EQ(last.out, "");
    EXPECT_EQ(last.err,
              std::string("d88info: --svg needs the name of the file to draw the maps into\n") +
                  kSvgUsage);
#ifndef _WIN32
    // Opening a FIFO to look at its contents would wait for a writer, so a tool that did not check
    // the kind of file first could hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo.svg").c_str(), 0600), 0);
    const std::string notRegular =
        ": it is no regular file (a symlink, a device, a FIFO), and d88info replaces only a "
        "regular file";
    expectRefused(dir, {"--svg", "fifo.svg", "img.d88"}, "--svg fifo.svg" + notRegular);
    // A device of the test's own, never the system's: a fault would
    // replace it.
    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        expectRefused(dir, {"--svg", "null", "img.d88"}, "--svg null" + notRegular);
    }
#endif
}

#ifndef _WIN32
TEST(SvgFile, TheFileIsReplacedWholeInItsFolderKeepingItsMode) {
    testsupport::TempDir dir;
    dir.write("img.d88", diskA());
    std::filesystem::create_directory(dir.path() / "maps");
    const std::string old = "<svg>old</svg>";
    dir.write("maps/disk.svg", testsupport::toBytes(old));
    // An unusual mode, which a newly created file would hardly get by itself, so finding it
    // afterwards shows that it was carried over.
    ASSERT_EQ(::chmod(dir.file("maps/disk.svg").c_str(), 0604), 0);
    // A name of the old file's own keeps it: a file written in place
    // would change under both names.
    ASSERT_EQ(::link(dir.file("maps/disk.svg").c_str(), dir.file("old.svg").c_str()), 0);
    // What a killed run left there goes, as d88cut's own leftovers do; an
    // image of such a name stays.
    const auto leftover = [&](const std::string& name, const Bytes& bytes) {
        dir.write("maps/" + name, bytes);
    };
    leftover(".d88cut-0123456789abcdef.tmp", testsupport::toBytes("half a map"));
    // Sixteen characters between prefix and suffix, as in the leftover above, so the name has the
    // same shape. This file holds a disk and is also given to the run as an image.
    const std::string imageLike = ".d88cut-imageimageimagei.tmp";
    leftover(imageLike, diskA());
    const testsupport::ProcessResult r = testsupport::infoIn(
        dir, {"--svg", "maps/disk.svg", "img.d88", "maps/" + imageLike});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(contents(dir, "old.svg"), old);
    EXPECT_TRUE(isSvg(contents(dir, "maps/disk.svg")));
    struct stat info;
    ASSERT_EQ(::stat(dir.file("maps/disk.svg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    // One link means that the name now belongs to a new file, while old.svg kept the old one.
    EXPECT_EQ(info.st_nlink, 1u);
    // Nothing is left beside it, nor where the run was.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "maps")) {
        left.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorted, the name starting with a dot comes before
    // "disk.svg".
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{imageLike, "disk.svg"}));
    EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"img.d88", "old.svg"}));
}

// The peak memory, in KB, of d88info run on `args` in `dir`, as GNU time
// measures it; -1 when it cannot be told. Not from this process's own
// wait: a child started from it counts its memory, which exec keeps.
long peakOfInfo(const testsupport::TempDir& dir, const std::vector<std::string>& args) {
    const std::string time = "/usr/bin/time";
    if (::access(time.c_str(), X_OK) != 0) {
        return -1;
    }
    // The figure goes to a file of its own, apart from what d88info prints.
    std::vector<std::string> all = {"-f", "%M", "-o", "peak.txt",
                                    testsupport::toolPath(D88INFO_EXE_NAME)};
    all.insert(all.end(), args.begin(), args.end());
    const testsupport::ProcessResult r = testsupport::runProcess(time, all, dir.path());
    const std::string peak = contents(dir, "peak.txt");
    std::filesystem::remove(dir.path() / "peak.txt");
    // The status is tested before the number is parsed: after a failed command GNU time writes a
    // message ahead of the figure, and std::stol would throw on it.
    return r.exitStatus == 0 && !peak.empty() ? std::stol(peak) : -1;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer adds much memory of its own, so the limit on the peak means nothing in such a
// build. The check for __has_feature is nested because a compiler without it could not parse both
// in one condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(SvgFile, APictureIsShortenedNearItsBoundAndItsRunStaysSmall) {
    // 64 disks of 164 tracks of 64 headers each: every cell drawn would
    // take some 170 MB of picture, and every cell held more than 40 MB.
    d88build::Disk full;
    // 164 tracks give cylinders 0 to 81 with two heads each; track 163 becomes c 81, h 1. In all
    // 64 * 164 * 64 = 671,744 cells are asked for.
    for (int t = 0; t < d88::kTrackCount; ++t) {
        for (int r = 1; r <= 64; ++r) {
            d88build::Sector sector;
            sector.c = static_cast<std::uint8_t>(t / 2);
            sector.h = static_cast<std::uint8_t>(t % 2);
            sector.r = static_cast<std::uint8_t>(r);
            sector.n = 0;
            full.tracks[t].sectors.push_back(sector);
        }
    }
    testsupport::TempDir dir;
    dir.write("full.d88", d88build::serialize(std::vector<d88build::Disk>(64, full)));
    // Four times the image is 256 disks under the same memory limit, so a peak that grew with the
    // number of disks would show.
    for (const int times : {1, 4}) {
        std::vector<std::string> args = {"--svg", "maps.svg"};
        args.insert(args.end(), static_cast<std::size_t>(times), "full.d88");
        const long peak = peakOfInfo(dir, args);
        // Without a measurement the map is still drawn, so that a sanitized build can go on to
        // check the picture.
        if (peak < 0) {
            testsupport::infoIn(dir, args);
        }
        if (!kSanitized) {
            ASSERT_GT(peak, 0) << "GNU time (Debian: time) runs d88info";
            EXPECT_LE(peak, 64L * 1024) << "KB, the image given " << times << " times";
        }
        const std::string svg = contents(dir, "maps.svg");
        EXPECT_TRUE(isSvg(svg));
        // The bounds lie 1 MB either side of 16 MB: the picture must nearly fill its allowance,
        // and the closing notes may run slightly past it.
        EXPECT_GT(svg.size(), 15u << 20);
        EXPECT_LT(svg.size(), 17u << 20);
        // Two notes are expected, one where a disk's drawing breaks off and one counting the disks
        // left out altogether.
        EXPECT_NE(svg.find(">shortened here: the picture would be larger than 16 MB</text>"),
                  std::string::npos);
        EXPECT_NE(svg.find(" more disks are not drawn: the picture would be larger than 16 MB"),
                  std::string::npos);
        // The last seven characters, newline included: a shortened picture must still be closed.
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    }
}
#endif

}  // namespace
