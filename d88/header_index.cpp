#include "d88/header_index.h"

#include <algorithm>
#include <limits>

#include "d88/d88_format.h"

namespace d88 {

namespace {

// A walk reads at most this many headers before it is held as a chain: a
// search stops by then, since a count is at most 65535.
constexpr std::size_t kBatch = 65536;

// Short chains, such as a real track's, are searched header by header:
// indexes for a few hundred headers would cost more than they save.
constexpr int kIndexFrom = 256;

constexpr std::uint32_t kEndMark = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kAlways = std::numeric_limits<std::int32_t>::max();
constexpr int kMostDuplicates = 255;

// Of the headers of a chain only every 8th, its first and its last, and
// those walks start at are kept by offset: a table of every header would
// be a cache miss for each one read. A walk that starts at or runs into a
// header known only by its chain reads at most 7 headers again before it
// meets a known one; those are then held twice, which costs memory only.
constexpr std::size_t kAnchorEvery = 8;

// (key, position) in one word that sorts by key, then by signed position.
// Entries made in position order need only be sorted by key, stably.
std::uint64_t pack(std::uint32_t key, int position) {
    return (static_cast<std::uint64_t>(key) << 32) |
           (static_cast<std::uint32_t>(position) ^ 0x80000000u);
}

int positionOf(std::uint64_t packed) {
    return static_cast<int>(static_cast<std::int64_t>(packed & 0xFFFFFFFFu) - 0x80000000ll);
}

// A byte of the key at a time, stably: a chain of 65535 headers is indexed
// in four passes over it instead of a comparison sort.
void sortByKey(std::vector<std::uint64_t>& entries) {
    std::vector<std::uint64_t> other(entries.size());
    for (unsigned shift = 32; shift < 64; shift += 8) {
        std::size_t start[257] = {};
        for (const std::uint64_t e : entries) {
            ++start[((e >> shift) & 0xFF) + 1];
        }
        if (start[((entries.front() >> shift) & 0xFF) + 1] == entries.size()) {
            continue;  // every key has this byte alike
        }
        for (std::size_t b = 1; b < 257; ++b) {
            start[b] += start[b - 1];
        }
        for (const std::uint64_t e : entries) {
            other[start[(e >> shift) & 0xFF]++] = e;
        }
        entries.swap(other);
    }
}

}  // namespace

std::int64_t HeaderIndex::Header::next() const {
    return offset + static_cast<std::int64_t>(kSectorHeaderSize) + dataSize;
}

bool HeaderIndex::StopRule::stopsAt(const Header& h, std::size_t before) const {
    if (listing) {
        return before + 1 >= most || before + 1 == h.count;
    }
    return h.count == 0 || before + 1 >= h.count;
}

// The headers of one chain by position, which only grows at either end.
// Position j holds `stopAt(j)`: a walk that reached position k with `walked`
// headers behind it stops at the first j >= k with stopAt(j) >= k - walked,
// since it is then at its (walked + j - k)th header. The stop values sit in
// a tree of maxima, the IDs in sorted runs merged as a binary counter is.
struct HeaderIndex::Chain {
    std::vector<Header> slots;  // slot i holds position base + i
    int base = 0, lo = 0, hi = 0;
    bool indexed = false;
    std::vector<std::int32_t> stops;              // tree of maxima over the slots
    std::vector<std::vector<std::uint64_t>> ids;  // sorted runs of (key, position)

    int size() const { return hi - lo; }
    const Header& at(int position) const {
        return slots[static_cast<std::size_t>(position - base)];
    }

    static std::int32_t stopAt(const Header& h, int position) {
        return h.count == 0 ? kAlways : position + 1 - h.count;
    }

    void pushBack(const Header& h) {
        if (static_cast<std::size_t>(hi - base) == slots.size()) {
            slots.resize(std::max<std::size_t>(8, 2 * slots.size()));
            rebuildStops();
        }
        slots[static_cast<std::size_t>(hi - base)] = h;
        added(hi++);
    }

    void pushFront(const Header& h) {
        if (lo == base) {
            const std::size_t old = slots.size();
            std::vector<Header> grown(std::max<std::size_t>(8, 2 * old));
            std::copy(slots.begin(), slots.end(), grown.end() - static_cast<std::ptrdiff_t>(old));
            base -= static_cast<int>(grown.size() - old);
            slots.swap(grown);
            rebuildStops();
        }
        slots[static_cast<std::size_t>(lo - 1 - base)] = h;
        added(--lo);
    }

    // A run of headers read in one go: indexed once, not header by header.
    void append(const std::vector<Header>& run) {
        if (indexed) {
            for (const Header& h : run) {
                pushBack(h);
            }
            return;
        }
        // A power of two, as the tree over it halves it level by level.
        std::size_t room = slots.empty() ? std::size_t{8} : slots.size();
        while (static_cast<std::size_t>(hi - base) + run.size() > room) {
            room *= 2;
        }
        slots.resize(room);
        std::copy(run.begin(), run.end(), slots.begin() + (hi - base));
        hi += static_cast<int>(run.size());
        if (size() > kIndexFrom) {
            buildIndex();
        }
    }

    void added(int position) {
        if (!indexed) {
            if (size() > kIndexFrom) {
                buildIndex();
            }
            return;
        }
        setStop(position);
        addId(pack(at(position).key, position));
    }

    void buildIndex() {
        indexed = true;
        rebuildStops();
        std::vector<std::uint64_t> all;
        all.reserve(static_cast<std::size_t>(size()));
        for (int p = lo; p < hi; ++p) {
            all.push_back(pack(at(p).key, p));
        }
        sortByKey(all);
        // Placed where a counter of that many would hold it, so that later
        // runs merge into it only once they have grown as large.
        std::size_t level = 0;
        while ((std::size_t{1} << level) < all.size()) {
            ++level;
        }
        ids.clear();
        ids.resize(level + 1);
        ids[level] = std::move(all);
    }

    void rebuildStops() {
        if (!indexed) {
            return;
        }
        const std::size_t width = slots.size();
        stops.assign(2 * width, kNever);
        for (int p = lo; p < hi; ++p) {
            stops[width + static_cast<std::size_t>(p - base)] = stopAt(at(p), p);
        }
        for (std::size_t i = width - 1; i >= 1; --i) {
            stops[i] = std::max(stops[2 * i], stops[2 * i + 1]);
        }
    }

    void setStop(int position) {
        std::size_t i = slots.size() + static_cast<std::size_t>(position - base);
        stops[i] = stopAt(at(position), position);
        for (i /= 2; i >= 1; i /= 2) {
            stops[i] = std::max(stops[2 * i], stops[2 * i + 1]);
        }
    }

    void addId(std::uint64_t entry) {
        std::vector<std::uint64_t> carry{entry};
        for (std::size_t level = 0;; ++level) {
            if (level == ids.size()) {
                ids.push_back(std::move(carry));
                return;
            }
            if (ids[level].empty()) {
                ids[level] = std::move(carry);
                return;
            }
            std::vector<std::uint64_t> merged(ids[level].size() + carry.size());
            std::merge(ids[level].begin(), ids[level].end(), carry.begin(), carry.end(),
                       merged.begin());
            std::vector<std::uint64_t>().swap(ids[level]);
            carry.swap(merged);
        }
    }

    // The first position from `from` on where a walk stops, or `hi`.
    int firstStop(int from, std::int32_t threshold) const {
        if (!indexed) {
            for (int p = from; p < hi; ++p) {
                if (stopAt(at(p), p) >= threshold) {
                    return p;
                }
            }
            return hi;
        }
        const std::size_t found =
            descend(1, 0, slots.size(), static_cast<std::size_t>(from - base), threshold);
        return found == slots.size() ? hi : base + static_cast<int>(found);
    }

    std::size_t descend(std::size_t node, std::size_t nodeLo, std::size_t nodeHi, std::size_t from,
                        std::int32_t threshold) const {
        if (nodeHi <= from || stops[node] < threshold) {
            return slots.size();
        }
        if (nodeHi - nodeLo == 1) {
            return nodeLo;
        }
        const std::size_t mid = nodeLo + (nodeHi - nodeLo) / 2;
        const std::size_t left = descend(2 * node, nodeLo, mid, from, threshold);
        return left != slots.size() ? left : descend(2 * node + 1, mid, nodeHi, from, threshold);
    }

    // The first position in [from, to] holding `key`, or to + 1.
    int firstOf(std::uint32_t key, int from, int to) const {
        if (!indexed) {
            for (int p = from; p <= to; ++p) {
                if (at(p).key == key) {
                    return p;
                }
            }
            return to + 1;
        }
        int best = to + 1;
        for (const std::vector<std::uint64_t>& run : ids) {
            const auto it = std::lower_bound(run.begin(), run.end(), pack(key, from));
            if (it != run.end() && *it <= pack(key, to)) {
                best = std::min(best, positionOf(*it));
            }
        }
        return best;
    }

    // How many positions in [from, to] hold `key`, counted up to `most`.
    int countOf(std::uint32_t key, int from, int to, int most) const {
        if (from > to) {
            return 0;
        }
        long long count = 0;
        if (!indexed) {
            for (int p = from; p <= to && count < most; ++p) {
                count += at(p).key == key ? 1 : 0;
            }
        } else {
            for (const std::vector<std::uint64_t>& run : ids) {
                count += std::upper_bound(run.begin(), run.end(), pack(key, to)) -
                         std::lower_bound(run.begin(), run.end(), pack(key, from));
            }
        }
        return static_cast<int>(std::min<long long>(count, most));
    }
};

// Offset -> where the header there is held, or the end a walk meets there.
// Open addressing: one probe sequence over a flat array, no node per entry.
class HeaderIndex::OffsetTable {
  public:
    struct Slot {
        std::int64_t offset = -1;
        std::uint32_t chain = 0;  // kEndMark: `value` is the TrackEnd
        std::int32_t value = 0;   // the position in the chain
    };

    const Slot* find(std::int64_t offset) const {
        if (slots_.empty()) {
            return nullptr;
        }
        for (std::size_t i = home(offset);; i = (i + 1) & mask()) {
            if (slots_[i].offset == offset) {
                return &slots_[i];
            }
            if (slots_[i].offset < 0) {
                return nullptr;
            }
        }
    }

    void put(std::int64_t offset, std::uint32_t chain, std::int32_t value) {
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
        }
        for (std::size_t i = home(offset);; i = (i + 1) & mask()) {
            if (slots_[i].offset == offset || slots_[i].offset < 0) {
                used_ += slots_[i].offset < 0 ? 1 : 0;
                slots_[i] = Slot{offset, chain, value};
                return;
            }
        }
    }

    void clear() {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
        bits_ = 0;
    }

  private:
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(std::int64_t offset) const {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        bits_ = old.empty() ? 6 : bits_ + 1;
        slots_.assign(std::size_t{1} << bits_, Slot{});
        used_ = 0;
        for (const Slot& s : old) {
            if (s.offset >= 0) {
                put(s.offset, s.chain, s.value);
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    unsigned bits_ = 0;
};

HeaderIndex::HeaderIndex() : offsets_(std::make_unique<OffsetTable>()) {}
HeaderIndex::~HeaderIndex() = default;

std::uint32_t HeaderIndex::keyOf(const SectorId& id) {
    return (static_cast<std::uint32_t>(id.c) << 24) | (static_cast<std::uint32_t>(id.h) << 16) |
           (static_cast<std::uint32_t>(id.r) << 8) | static_cast<std::uint32_t>(id.n);
}

PlacedHeader HeaderIndex::placed(const Header& h) {
    PlacedHeader p;
    p.header.id = SectorId{static_cast<int>(h.key >> 24), static_cast<int>((h.key >> 16) & 0xFF),
                           static_cast<int>((h.key >> 8) & 0xFF), static_cast<int>(h.key & 0xFF)};
    p.header.sectorCount = h.count;
    p.header.density = h.density;
    p.header.deleted = h.deleted;
    p.header.status = h.status;
    p.header.dataSize = h.dataSize;
    p.dataOffset = h.offset + static_cast<std::int64_t>(kSectorHeaderSize);
    return p;
}

void HeaderIndex::clear() {
    std::vector<Chain>().swap(chains_);
    std::vector<std::uint32_t>().swap(freeChains_);
    std::vector<Header>().swap(scratch_);
    offsets_->clear();
    held_ = 0;
}

std::uint32_t HeaderIndex::newChain() {
    if (!freeChains_.empty()) {
        const std::uint32_t c = freeChains_.back();
        freeChains_.pop_back();
        return c;
    }
    chains_.emplace_back();
    return static_cast<std::uint32_t>(chains_.size() - 1);
}

bool HeaderIndex::readHeaders(ImageFile& file, std::int64_t at, std::size_t walked,
                              const StopRule& rule) {
    bool cleared = false;
    if (held_ + kBatch + 1 > kMaxHeaders) {
        clear();
        cleared = true;
    }
    scratch_.clear();
    std::int64_t position = at;
    for (;;) {
        std::uint8_t raw[kSectorHeaderSize];
        const ByteRead read = file.readAt(position, raw, sizeof raw);
        if (read.bytes != sizeof raw) {
            const TrackEnd end = read.failed ? TrackEnd::kReadError : TrackEnd::kImageEnded;
            offsets_->put(position, kEndMark, static_cast<std::int32_t>(end));
            ++held_;
            break;
        }
        const SectorHeader h = SectorHeader::decode(raw);
        scratch_.push_back(Header{position, keyOf(h.id), h.sectorCount, h.dataSize, h.density,
                                  h.deleted, h.status, false});
        if (rule.stopsAt(scratch_.back(), walked + scratch_.size() - 1) ||
            scratch_.size() >= kBatch) {
            break;
        }
        position = scratch_.back().next();
        if (offsets_->find(position) != nullptr) {
            break;
        }
    }
    if (!scratch_.empty()) {
        const std::uint32_t c = newChain();
        Chain& chain = chains_[c];
        for (std::size_t i = 0; i < scratch_.size(); ++i) {
            Header& h = scratch_[i];
            h.anchored = i % kAnchorEvery == 0 || i + 1 == scratch_.size();
            if (h.anchored) {
                offsets_->put(h.offset, c, static_cast<int>(i));
            }
        }
        chain.append(scratch_);
        held_ += scratch_.size();
    }
    return cleared;
}

void HeaderIndex::join(std::uint32_t front, std::uint32_t back) {
    Chain& a = chains_[front];
    Chain& b = chains_[back];
    std::uint32_t gone = back;
    if (a.size() <= b.size()) {
        for (int p = a.hi - 1; p >= a.lo; --p) {
            const Header h = a.at(p);
            b.pushFront(h);
            if (h.anchored) {
                offsets_->put(h.offset, back, b.lo);
            }
        }
        gone = front;
    } else {
        for (int p = b.lo; p < b.hi; ++p) {
            const Header h = b.at(p);
            a.pushBack(h);
            if (h.anchored) {
                offsets_->put(h.offset, front, a.hi - 1);
            }
        }
    }
    chains_[gone] = Chain{};
    freeChains_.push_back(gone);
}

HeaderIndex::Place HeaderIndex::place(ImageFile& file, std::int64_t at, std::size_t walked,
                                      std::uint32_t from, bool fromValid, const StopRule& rule) {
    const OffsetTable::Slot* slot = offsets_->find(at);
    if (slot == nullptr) {
        if (readHeaders(file, at, walked, rule)) {
            fromValid = false;
        }
        slot = offsets_->find(at);
    }
    Place place;
    if (slot->chain == kEndMark) {
        place.end = static_cast<TrackEnd>(slot->value);
        return place;
    }
    // The walk goes on from the last header of `from` to the first of
    // another chain: from now on they are one.
    if (fromValid && slot->chain != from && slot->value == chains_[slot->chain].lo) {
        join(from, slot->chain);
        slot = offsets_->find(at);
    }
    place.held = true;
    place.chain = slot->chain;
    place.position = slot->value;
    return place;
}

TrackSearch HeaderIndex::search(ImageFile& file, std::int64_t start, const SectorId& id) {
    TrackSearch result;
    const std::uint32_t key = keyOf(id);
    const StopRule rule;
    std::int64_t at = start;
    std::size_t walked = 0;  // headers of the walk before `at`
    std::uint32_t from = 0;
    bool fromValid = false;
    int duplicates = 0;
    for (;;) {
        const Place p = place(file, at, walked, from, fromValid, rule);
        if (!p.held) {
            result.end = p.end;
            break;
        }
        const Chain& chain = chains_[p.chain];
        const int k = p.position;
        const int stop = chain.firstStop(k, k - static_cast<int>(walked));
        const bool stopped = stop < chain.hi;
        const bool zero = stopped && chain.at(stop).count == 0;
        // The last header the walk looks at in this chain.
        const int last = !stopped ? chain.hi - 1 : zero ? stop - 1 : stop;
        if (!result.found) {
            const int first = chain.firstOf(key, k, last);
            if (first <= last) {
                result.found = true;
                result.sector.header = placed(chain.at(first)).header;
                result.sector.header.id = id;
                result.sector.dataOffset = placed(chain.at(first)).dataOffset;
                duplicates = chain.countOf(key, first + 1, last, kMostDuplicates);
            }
        } else if (duplicates < kMostDuplicates) {
            duplicates = std::min(kMostDuplicates,
                                  duplicates + chain.countOf(key, k, last, kMostDuplicates));
        }
        if (stopped) {
            result.end = zero ? TrackEnd::kZeroCount : TrackEnd::kCount;
            break;
        }
        walked += static_cast<std::size_t>(chain.hi - k);
        at = chain.at(chain.hi - 1).next();
        from = p.chain;
        fromValid = true;
    }
    result.sector.laterDuplicates = duplicates;
    return result;
}

ListingEnd HeaderIndex::list(ImageFile& file, std::int64_t start, std::size_t maxHeaders,
                             std::vector<PlacedHeader>& out) {
    ListingEnd end;
    StopRule rule;
    rule.listing = true;
    rule.most = maxHeaders;
    std::int64_t at = start;
    std::size_t walked = 0;
    std::uint32_t from = 0;
    bool fromValid = false;
    for (;;) {
        const Place p = place(file, at, walked, from, fromValid, rule);
        if (!p.held) {
            end.readError = p.end == TrackEnd::kReadError;
            return end;
        }
        const Chain& chain = chains_[p.chain];
        for (int j = p.position; j < chain.hi; ++j) {
            const Header& h = chain.at(j);
            out.push_back(placed(h));
            ++walked;
            if (walked >= maxHeaders) {
                end.truncated = true;
                return end;
            }
            if (walked == h.count) {
                return end;
            }
        }
        at = chain.at(chain.hi - 1).next();
        from = p.chain;
        fromValid = true;
    }
}

}  // namespace d88
