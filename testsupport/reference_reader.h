// A second, deliberately naive reader of D88 images held in memory: every
// search walks the track header by header, exactly as the format is read
// step by step, with no window and no cache. The real reader is checked
// against it on built and fuzzed images.
//
// Its work has the real reader's bound, counted on its own: every header a
// walk steps onto, on to the end of the walk past a sector found, is a step
// of the selected disk, and once a disk has taken kStepBudget steps, every
// later read and listing of it gives nothing until a disk is selected again.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace reference {

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        std::int64_t running = 0;
        while (count_ < 64) {
            offsets_[static_cast<std::size_t>(count_)] = running;
            if (!fits(running, 688)) {
                break;
            }
            const std::int32_t diskSize = le32(running + 0x1C);
            ++count_;
            if (diskSize < 0 || running + diskSize > std::numeric_limits<std::int32_t>::max()) {
                break;
            }
            running += diskSize;
        }
    }

    int diskCount() const { return count_; }

    bool selectDisk(int index) {
        steps_ = 0;
        base_ = -1;
        media_ = -1;
        diskSize_ = 0;
        name_.clear();
        if (index < 0 || index >= count_) {
            return false;
        }
        const std::int64_t at = offsets_[static_cast<std::size_t>(index)];
        base_ = at;
        for (int t = 0; t < 164; ++t) {
            table_[static_cast<std::size_t>(t)] = le32(at + 0x20 + 4 * t);
        }
        media_ = data_[at + 0x1B];
        diskSize_ = le32(at + 0x1C);
        for (int i = 0; i < 16 && data_[at + i] != 0; ++i) {
            name_.push_back(static_cast<char>(data_[at + i]));
        }
        return true;
    }

    const std::string& diskName() const { return name_; }
    int mediaType() const { return media_; }
    void setSectorRange(int first, int last) {
        first_ = first;
        last_ = last;
    }

    // The walk goes on past the sector found to the end of the track, as
    // the real reader's does to count the later headers of its ID.
    int readSector(int track, int c, int h, int r, int n, std::uint8_t* buffer, int maxBytes) {
        ranOn_ = maxBytes > 0 && steps_ >= kStepBudget;
        std::int64_t pos = trackStart(track);
        if (pos < 0 || maxBytes <= 0 || steps_ >= kStepBudget) {
            return 0;
        }
        std::int64_t length = -1;
        for (int i = 0;; ++i) {
            if (steps_ >= kStepBudget) {
                ranOn_ = length < 0;
                break;
            }
            ++steps_;
            if (!fits(pos, 16)) {
                break;
            }
            const int count = le16(pos + 4);
            const int size = le16(pos + 14);
            if (count == 0) {
                break;
            }
            if (length < 0 && data_[pos] == c && data_[pos + 1] == h && data_[pos + 2] == r &&
                data_[pos + 3] == n) {
                const std::int64_t dataAt = pos + 16;
                const std::int64_t available = dataAt >= static_cast<std::int64_t>(size_)
                                                   ? 0
                                                   : static_cast<std::int64_t>(size_) - dataAt;
                length = std::min<std::int64_t>({size, maxBytes, available});
                if (length > 0) {
                    std::memcpy(buffer, data_ + dataAt, static_cast<std::size_t>(length));
                }
            }
            pos += 16 + size;
            if (i + 1 >= count) {
                break;
            }
        }
        return length > 0 ? static_cast<int>(length) : 0;
    }

    // A run, computed as the list of sectors it visits before any is read:
    // the first track from `r` up to the last sector number, then whole
    // tracks from the first number, each wrap moving to the next side and
    // cylinder. A start above the last number never wraps.
    int readSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer, int total) {
        if (n < 0 || n > 23 || total <= 0) {
            return 0;
        }
        const int size = 128 << n;
        const int steps = (total + size - 1) / size;
        int done = 0;
        for (int k = 0; k < steps; ++k) {
            const Visit v = visit(track, c, h, r, k);
            const int want = std::min(size, total - k * size);
            if (readSector(v.track, v.c, v.h, v.r, n, buffer + done, want) < want) {
                break;
            }
            done += want;
        }
        return done;
    }

    int listSectorIds(int track, std::uint8_t* buffer, int bytes) {
        std::int64_t pos = trackStart(track);
        if (pos < 0) {
            return 0;
        }
        int written = 0;
        for (int i = 0; 4LL * i + 4 <= bytes && steps_ < kStepBudget; ++i) {
            ++steps_;
            if (!fits(pos, 16)) {
                break;
            }
            const int count = le16(pos + 4);
            std::memcpy(buffer + 4 * i, data_ + pos, 4);
            written += 4;
            pos += 16 + le16(pos + 14);
            if (i + 1 == count) {
                break;
            }
        }
        return written;
    }

    // The steps the selected disk's walks have taken.
    int steps() const { return steps_; }
    // Whether the last sector read found nothing because the disk's walks
    // had taken every step of their budget.
    bool ranOn() const { return ranOn_; }

  private:
    static constexpr int kStepBudget = 131072;

    struct Visit {
        int track, c, h, r;
    };

    // The k-th sector (from 0) of a run that starts at track/c/h/r.
    Visit visit(int track, int c, int h, int r, int k) const {
        const bool wraps = r <= last_;
        const int onFirstTrack = wraps ? last_ - r + 1 : std::numeric_limits<int>::max();
        if (k < onFirstTrack) {
            return {track, c, h, r + k};
        }
        const int later = k - onFirstTrack;
        const int perTrack = last_ - first_ + 1;
        // From the first number a track wraps again only if it reaches the
        // last number counting upwards.
        const int wrap = perTrack > 0 ? 1 + later / perTrack : 1;
        const int at = perTrack > 0 ? later % perTrack : later;
        // Head 0 goes to head 1 of the same cylinder; any other head goes to
        // head 0 of the next cylinder.
        int cyl = c, head = h;
        if (h == 0) {
            cyl = c + wrap / 2;
            head = wrap % 2;
        } else {
            cyl = c + 1 + (wrap - 1) / 2;
            head = (wrap - 1) % 2;
        }
        return {track + wrap, cyl, head, first_ + at};
    }

    bool fits(std::int64_t at, std::int64_t length) const {
        return at >= 0 && at + length <= static_cast<std::int64_t>(size_);
    }
    int le16(std::int64_t at) const { return data_[at] | (data_[at + 1] << 8); }
    std::int32_t le32(std::int64_t at) const {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i) {
            u = (u << 8) | data_[at + i];
        }
        std::int32_t s;
        std::memcpy(&s, &u, sizeof s);
        return s;
    }
    std::int64_t trackStart(int track) const {
        if (track < 0 || track >= 164 || base_ < 0) {
            return -1;
        }
        const std::int32_t offset = table_[static_cast<std::size_t>(track)];
        if (offset <= 0 || offset > diskSize_) {
            return -1;
        }
        return base_ + offset;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    int count_ = 0;
    std::array<std::int64_t, 64> offsets_{};
    std::int64_t base_ = -1;
    std::int32_t diskSize_ = 0;
    std::array<std::int32_t, 164> table_{};
    int media_ = -1;
    std::string name_;
    int first_ = 1, last_ = 16;
    int steps_ = 0;
    bool ranOn_ = false;
};

}  // namespace reference
