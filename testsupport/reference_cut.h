// A second, deliberately naive cutter over the reference reader, written
// from the tests' own copy of what each disk yields (set_files.h): the
// lines d88cut prints and the files it leaves, for images that read
// without errors. The real cutter is checked against it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testsupport/reference_reader.h"
#include "testsupport/set_files.h"

namespace reference {

// Goes through the disks in order, tells each by its ID byte and cuts the files listed for it,
// gathering the printed lines and the bytes in a Cut. run() hands each disk to cutDisk(), which
// passes listed files to file() and the two parts of MA302 to piece() and joined(). What earlier
// disks gave is remembered, so the order of the disks affects the result. Nothing resets that
// memory, so each run() needs a new Cutter.
struct Cut {
    std::string out, err;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::string> order;  // every write, repeats included
};

class Cutter {
  public:
    // Reads are not checked against the buffer: its 327680 bytes, 64 tracks of 5 × 1024, must hold
    // the largest skip plus length of any listed file.
    explicit Cutter(Reader& reader) : reader_(reader), buffer_(327680) {}

    Cut run() {
        for (disk_ = 0; disk_ < reader_.diskCount(); ++disk_) {
            reader_.selectDisk(disk_);
            reader_.setSectorRange(1, 5);
            named_ = false;
            // The ID is byte 2, so three bytes are enough. A disk that gives fewer is passed over,
            // with a line only if its headers ran on.
            if (reader_.readSector(48, 24, 0, 1, 3, buffer_.data(), 256) < 3) {
                ranOn();
                continue;
            }
            cutDisk(buffer_[2]);
        }
        return cut_;
    }

  private:
    enum class Held { kNone, kShort, kComplete };

    void cutDisk(std::uint8_t id) {
        using namespace testsupport;
        const char* label = id == kDiskAId   ? "Disk A"
                            : id == kDiskBId ? "Disk B"
                            : id == kDiskCId ? "Disk C"
                            : id == kDiskDId ? "Disk D"
                                             : nullptr;
        if (label == nullptr) {
            return;
        }
        cut_.out += std::string(label) + " " + kRecognisedText;
        if (id == kDiskAId) {
            files(kDiskAFiles);
            // The sector's last 512 bytes go to 2816–3327, right behind Disk C's part.
            piece("Disk A", {69, 34, 1, 5, 1024}, 512, 2816, 512, haveA_);
            joined();
        } else if (id == kDiskBId) {
            files(kDiskBFiles);
        } else if (id == kDiskCId) {
            files(kDiskCFirstFiles);
            // 3584 bytes are sectors 2 to 4 and half of 5; without the first 768, 2816 remain for
            // the front.
            piece("Disk C", {79, 39, 1, 2, 3584}, 768, 0, 2816, haveC_);
            joined();
            files(kDiskCLastFiles);
        } else {
            files(kDiskDFiles);
        }
    }

    void files(const std::vector<testsupport::SetFile>& list) {
        for (const testsupport::SetFile& f : list) {
            file(f);
        }
    }

    void file(const testsupport::SetFile& f) {
        const int got = reader_.readSectors(f.track, f.track >> 1, f.track & 1, f.r, 3,
                                            buffer_.data(), f.skip + f.length);
        // ranOn() tells of the latest read only, so it is asked before any other read, and before
        // the return for an empty one.
        const bool stopped = got < f.skip + f.length && ranOn();
        if (got == 0 || stopped) {
            return;
        }
        // With skip 512 and length 1000, a read that stops at 1024 bytes leaves 512 usable.
        const int usable = got > f.skip ? got - f.skip : 0;
        Held& held = held_[f.name];
        // A short copy replaces an earlier short one, even a longer one, but not a complete one.
        const bool kept = usable < f.length && held == Held::kComplete;
        if (usable > 0 && !kept) {
            write(f.name, buffer_.data() + f.skip, usable);
            held = usable < f.length ? Held::kShort : Held::kComplete;
        }
        // With nothing usable past the skip, this line still appears, though no file is written.
        if (usable < f.length) {
            cut_.err += std::string(f.name) + ": only " + std::to_string(usable) + " of " +
                        std::to_string(f.length) + " bytes could be read" +
                        (kept ? "; the complete copy from an earlier disk is kept" : "") + "\n";
        }
    }

    struct Run {
        int track, c, h, r, bytes;
    };

    void piece(const char* label, const Run& run, int from, int to, int take, bool& have) {
        if (have) {
            return;
        }
        const int got =
            reader_.readSectors(run.track, run.c, run.h, run.r, 3, buffer_.data(), run.bytes);
        if (got < run.bytes && ranOn()) {
            return;
        }
        if (got < run.bytes) {
            cut_.err += std::string("MA302: the piece on ") + label +
                        " could not be read in full (only " + std::to_string(got) + " of " +
                        std::to_string(run.bytes) + " bytes)\n";
            return;
        }
        std::copy(buffer_.begin() + from, buffer_.begin() + from + take, join_.begin() + to);
        have = true;
    }

    // Either part may come first. Once both are there, each further Disk A or C writes the same
    // bytes again.
    void joined() {
        if (haveA_ && haveC_) {
            write("MA302", join_.data(), static_cast<int>(join_.size()));
        }
    }

    // A read that stopped because the disk's headers ran on past the
    // budget, which is said once a disk.
    bool ranOn() {
        if (reader_.ranOn() && !named_) {
            cut_.err += "image.d88: disk " + std::to_string(disk_) +
                        ": its sector headers run on further than any real disk's; the rest of "
                        "the disk is not read\n";
            named_ = true;
        }
        return reader_.ranOn();
    }

    void write(const std::string& name, const std::uint8_t* data, int length) {
        cut_.out += "cutting ... " + name + "\n";
        cut_.files[name].assign(data, data + length);
        cut_.order.push_back(name);
    }

    Reader& reader_;
    std::vector<std::uint8_t> buffer_;
    // Kept apart from buffer_, which the reads between the two parts overwrite.
    std::vector<std::uint8_t> join_ = std::vector<std::uint8_t>(3328);
    bool haveA_ = false, haveC_ = false;
    int disk_ = 0;
    bool named_ = false;  // the disk's headers are said to run on
    std::map<std::string, Held> held_;
    Cut cut_;
};

}  // namespace reference
