// Reading disks and sectors out of a D88 image file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d88/d88_format.h"
#include "d88/header_steps.h"
#include "d88/image_file.h"
#include "d88/sector.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"

namespace d88 {

static_assert(sizeof(int) == 4, "the image format's integers are 32-bit");

// Why the scan for disks stopped where it did.
enum class ScanEnd {
    kNoHeader,   // fewer than a header's bytes were left (trailing bytes, if any)
    kMaxDisks,   // the 64th disk was found; anything after it is not looked at
    kBadSize,    // a size field was negative or led past 2 GiB
    kReadError,  // the image could not be read
};

// A sector a search found: its header, where its data begins, and how many
// later headers of the walk carry the same ID.
struct FoundSector {
    SectorHeader header;
    std::int64_t dataOffset = 0;
    int laterDuplicates = 0;  // saturates at 255
};

// The sector a read takes: `sector` when `status` is kComplete, otherwise
// why no sector of the ID is there to take.
struct SectorLookup {
    ReadStatus status = ReadStatus::kNotOnTrack;
    FoundSector sector;
    bool found() const { return status == ReadStatus::kComplete; }
};

// The headers of a track in walk order, as far as the listing went. A
// listing the disk's budget cut short is not `truncated`: budgetReached()
// says so.
struct TrackListing {
    std::vector<PlacedHeader> headers;
    bool truncated = false;  // stopped at the most headers asked for
};

// One open image file holding up to 64 disks laid end to end, with one disk
// selected at a time. Failures come back as false or as a byte count of 0,
// with the typed reads saying why; nothing here throws or prints.
class D88Image {
  public:
    D88Image() = default;
    D88Image(const D88Image&) = delete;
    D88Image& operator=(const D88Image&) = delete;

    // Opens `path` (UTF-8) and finds the disks in it; false only if the file
    // cannot be opened. A null path closes the image instead and returns true.
    bool open(const char* path);
    // Opens an image held elsewhere: memory in tests and fuzzing, or a
    // source that injects faults.
    void open(std::unique_ptr<ByteSource> source);
    // The same, saying why the file could not be opened: it does not exist
    // or may not be read (kCannotOpen), or it is a pipe that failed or held
    // too much.
    OpenOutcome openFile(const char* path);
    int diskCount() const { return diskCount_; }

    // Loads the header of disk `index` (0-based, in file order).
    bool selectDisk(int index);
    const char* diskName() const { return diskName_.data(); }
    int mediaType() const { return mediaType_; }
    int writeProtect() const { return writeProtect_; }

    // Copies at most `maxBytes` bytes of the sector at `at` and says why no
    // more came; 0 bytes leave `buffer` untouched.
    ReadResult read(const SectorAddress& at, std::uint8_t* buffer, int maxBytes);
    // Reads `totalBytes` bytes as a run of whole sectors from `at` on, through
    // the following sector numbers and tracks; `bytes` counts the steps that
    // came in full. `buffer` must hold `totalBytes` bytes.
    RunResult readRun(const SectorAddress& at, std::uint8_t* buffer, int totalBytes);
    // The sector a run goes on to after `at`, by the current sector range.
    SectorAddress nextInRun(const SectorAddress& at) const;

    // The same reads with only their byte counts.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int maxBytes);
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int totalBytes);

    // The sector a read of `at` would take, with its whole header, or why
    // there is none.
    SectorLookup findSector(const SectorAddress& at);

    // The sector numbers a track runs through, for readSectors.
    void setSectorRange(int first, int last);
    int firstSector() const { return firstSector_; }
    int lastSector() const { return lastSector_; }

    // Writes C, H, R, N of each sector of a track, four bytes a sector, and
    // returns the bytes written.
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes);
    // The same, and whether the track has more headers than the buffer
    // holds IDs of.
    int listSectorIds(int track, std::uint8_t* buffer, int bufferBytes, bool& truncated);
    // The same walk, with whole headers, at most `maxHeaders` of them.
    TrackListing listSectorHeaders(int track, std::size_t maxHeaders);
    // The same into `into`, whose memory a caller that lists track after
    // track keeps.
    void listSectorHeaders(int track, std::size_t maxHeaders, TrackListing& into);

    // Where the disks and the selected disk's tracks are, for inspection.
    int diskOffset(int index) const;
    int diskBase() const { return diskBase_; }
    int diskSize() const { return diskSize_; }
    int trackOffset(int track) const;
    // Whether a read of the track would search it at all.
    bool trackInImage(int track) const { return trackPosition(track) >= 0; }
    // How many of the selected disk's tracks a read would search.
    int tracksInImage() const;
    std::int64_t imageSize() const { return file_.size(); }
    // The image's bytes at `offset`, as the reads take them, for a caller
    // that copies a disk whole; a failure is noted as a read's is.
    ByteRead readBytes(std::int64_t offset, std::uint8_t* out, std::size_t length) {
        return readAt(offset, out, length);
    }
    ScanEnd scanEnd() const { return scanEnd_; }
    // Where the scan stopped: the offset after the last disk it counted.
    std::int64_t scanEndOffset() const { return scanEndOffset_; }

    // Whether any read of the open image failed, and why the first did.
    bool readFailed() const { return readFailed_; }
    const std::string& readFailure() const { return readFailure_; }

    // Whether the walks of the selected disk have taken all the steps of
    // their budget (kHeaderStepBudget): every later read and listing of the
    // disk fails with kHeadersRunOn, until a disk is selected again.
    bool budgetReached() const { return steps_.budgetMet(); }
    // The headers the walks of the selected disk have stepped onto so far.
    int headerSteps() const { return steps_.taken(); }

    // Whether the image is a file that can be opened again by its name; not
    // for one held in memory, as a pipe's bytes are.
    bool fromFile() const { return file_.file() != nullptr; }
    // That file itself, and what it is now; unknown for an image in memory.
    platform::FileIdentity fileIdentity() const { return file_.fileSnapshot().identity; }
    platform::FileSnapshot fileSnapshot() const { return file_.fileSnapshot(); }

  private:
    void closeFile();
    void scan();
    ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length);
    // Copies the data of a sector found, at most `maxBytes` of it.
    ReadResult copyData(const FoundSector& sector, std::uint8_t* buffer, int maxBytes);
    // The search of the track whose first header is at `position`.
    SectorLookup search(std::int64_t position, const SectorId& id);
    // Steps onto the header at `offset`, noting a read error.
    Step step(std::int64_t offset, SectorHeader& header);
    // Appends the headers of a listing of a track to `out`, at most
    // `maxHeaders` (at least 1); true if it stopped at the most.
    bool listHeaders(int track, std::size_t maxHeaders, std::vector<PlacedHeader>& out);
    void noteFailure();
    // The file offset of a track's first header, or -1 if the track cannot be
    // used.
    std::int64_t trackPosition(int track) const;

    ImageFile file_;
    HeaderSteps steps_{file_};
    TrackListing listed_;  // kept from one listing to the next
    int diskCount_ = 0;
    int firstSector_ = 1;
    int lastSector_ = 16;
    std::array<int, kMaxDisks> diskOffsets_{};
    ScanEnd scanEnd_ = ScanEnd::kNoHeader;
    std::int64_t scanEndOffset_ = 0;
    int diskSize_ = 0;
    int diskBase_ = 0;
    std::array<int, kTrackCount> trackTable_{};
    int mediaType_ = -1;
    int writeProtect_ = -1;
    std::array<char, kDiskNameLength + 1> diskName_{};
    bool readFailed_ = false;
    std::string readFailure_;
};

}  // namespace d88
