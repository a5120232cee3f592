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

// A long chain keeps the offset of one slot in this many; the others are
// a few data sizes away from it.
constexpr std::size_t kBaseEvery = 8;
// Each leaf of a long chain's tree of stops covers this many slots.
constexpr std::size_t kStopBlock = 16;

// What `clear` keeps for the next image: an ordinary image's worth.
constexpr std::size_t kKeptShortHeaders = 4096;
constexpr std::size_t kKeptChains = 512;
constexpr std::size_t kKeptOffsetSlots = 1024;
// A disk of ordinary tracks has a few hundred headers kept by offset.
constexpr unsigned kFirstOffsetBits = 9;
constexpr std::size_t kFirstChains = 256;

// A long chain is indexed once searches have scanned this many times its
// headers: a chain searched once or twice costs less scanned than indexed.
constexpr std::size_t kScansBeforeIndex = 4;

// Runs this short are sorted by insertion: a radix sort's tables would cost more.
constexpr std::size_t kInsertionSortMost = 32;

}  // namespace

std::int64_t HeaderIndex::Row::step() const {
    return static_cast<std::int64_t>(kSectorHeaderSize) + dataSize;
}

// The headers of a chain of more than kIndexFrom, by position, in arrays of
// its own that grow at either end, with the indexes a search uses.
// Position j holds `stopAt(j)`: a walk that reached position k with
// `walked` headers behind it stops at the first j >= k with stopAt(j) >=
// k - walked, since it is then at its (walked + j - k)th header. The stop
// values sit in a tree of maxima over blocks of slots, the IDs in sorted
// runs of positions merged as a binary counter is. Both are built once
// searches have scanned the chain a few times over: a listing needs
// neither, and a chain searched once or twice costs less scanned.
struct HeaderIndex::Long {
    std::vector<Row> rows;  // slot i holds position base + i; empty slots are zero
    // Density, deleted mark and status, 3 bytes a slot; none while every
    // header of the chain reads as dumped cleanly, as almost every one does.
    std::vector<std::uint8_t> dumps;
    std::vector<std::uint64_t> anchors;  // a bit a slot
    // The offset of slot kBaseEvery * b, counting 16 bytes for each empty
    // slot before the first header, so that any slot's offset is its
    // block's plus the steps of the slots before it in the block.
    std::vector<std::int64_t> bases;
    int base = 0;
    bool indexed = false;
    std::size_t scanned = 0;                     // headers searches scanned before `indexed`
    std::size_t leaves = 0;                      // of the tree of stops, a power of two
    std::vector<std::int32_t> stops;             // node i: max of 2i and 2i + 1
    std::vector<std::vector<std::int32_t>> ids;  // runs of positions by (key, position)

    std::size_t slotOf(int position) const { return static_cast<std::size_t>(position - base); }
    const Row& at(int position) const { return rows[slotOf(position)]; }

    void resize(std::size_t slots) {
        rows.resize(slots);
        anchors.resize((slots + 63) / 64);
        bases.resize((slots + kBaseEvery - 1) / kBaseEvery);
        if (!dumps.empty()) {
            dumps.resize(3 * slots);
        }
    }

    void set(std::size_t s, const Row& row, const Marks& m) {
        rows[s] = row;
        if ((m.density | m.deleted | m.status) != 0 && dumps.empty()) {
            dumps.assign(3 * rows.size(), 0);
        }
        if (!dumps.empty()) {
            dumps[3 * s] = m.density;
            dumps[3 * s + 1] = m.deleted;
            dumps[3 * s + 2] = m.status;
        }
        const std::uint64_t bit = std::uint64_t{1} << (s % 64);
        anchors[s / 64] = m.anchored ? anchors[s / 64] | bit : anchors[s / 64] & ~bit;
    }

    // A header read after the last, at `offset`.
    void push(const Row& row, const Marks& m, std::int64_t offset) {
        const std::size_t s = rows.size();
        rows.push_back(row);
        if (s % 64 == 0) {
            anchors.push_back(0);
        }
        if (s % kBaseEvery == 0) {
            bases.push_back(offset);
        }
        if (!dumps.empty()) {
            dumps.resize(3 * rows.size());
        }
        set(s, row, m);
    }

    Marks marks(std::size_t s) const {
        Marks m;
        if (!dumps.empty()) {
            m.density = dumps[3 * s];
            m.deleted = dumps[3 * s + 1];
            m.status = dumps[3 * s + 2];
        }
        m.anchored = ((anchors[s / 64] >> (s % 64)) & 1) != 0;
        return m;
    }

    static std::int32_t stopAt(const Row& h, int position) {
        return h.count == 0 ? kAlways : position + 1 - h.count;
    }

    std::int64_t offsetOf(int position) const {
        const std::size_t s = slotOf(position);
        std::size_t t = s / kBaseEvery * kBaseEvery;
        std::int64_t offset = bases[s / kBaseEvery];
        for (; t < s; ++t) {
            offset += rows[t].step();
        }
        return offset;
    }

    // The bases of slots [from, to), whose first header is at `offset`;
    // `first` when no header comes before it in its block.
    void setBases(std::size_t from, std::size_t to, std::int64_t offset, bool first) {
        for (std::size_t s = from; s < to; ++s) {
            if (s % kBaseEvery == 0 || (first && s == from)) {
                bases[s / kBaseEvery] =
                    offset - static_cast<std::int64_t>(kSectorHeaderSize * (s % kBaseEvery));
            }
            offset += rows[s].step();
        }
    }

    // Moves positions [lo, hi) into new arrays with `front` and `back`
    // empty slots around them.
    void regrow(int lo, int hi, std::int64_t first, std::size_t front, std::size_t back) {
        const std::size_t n = static_cast<std::size_t>(hi - lo);
        const std::size_t from = slotOf(lo);
        const std::size_t size = front + n + back;
        const auto at = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i); };
        {
            std::vector<Row> grown(size);
            std::copy_n(rows.begin() + at(from), n, grown.begin() + at(front));
            rows.swap(grown);
        }
        if (!dumps.empty()) {
            std::vector<std::uint8_t> grown(3 * size);
            std::copy_n(dumps.begin() + at(3 * from), 3 * n, grown.begin() + at(3 * front));
            dumps.swap(grown);
        }
        {
            std::vector<std::uint64_t> grown((size + 63) / 64);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t s = from + i, t = front + i;
                grown[t / 64] |= ((anchors[s / 64] >> (s % 64)) & 1) << (t % 64);
            }
            anchors.swap(grown);
        }
        bases.assign((size + kBaseEvery - 1) / kBaseEvery, 0);
        base = lo - static_cast<int>(front);
        setBases(front, front + n, first, true);
        if (indexed) {
            rebuildStops(lo, hi);
        }
    }

    std::int32_t leafValue(std::size_t leaf, int lo, int hi) const {
        const std::size_t from = std::max(leaf * kStopBlock, slotOf(lo));
        const std::size_t to = std::min((leaf + 1) * kStopBlock, slotOf(hi));
        std::int32_t value = kNever;
        for (std::size_t s = from; s < to; ++s) {
            value = std::max(value, stopAt(rows[s], base + static_cast<int>(s)));
        }
        return value;
    }

    void rebuildStops(int lo, int hi) {
        leaves = 1;
        while (leaves * kStopBlock < rows.size()) {
            leaves *= 2;
        }
        stops.assign(2 * leaves, kNever);
        if (lo < hi) {
            for (std::size_t b = slotOf(lo) / kStopBlock; b <= (slotOf(hi) - 1) / kStopBlock; ++b) {
                stops[leaves + b] = leafValue(b, lo, hi);
            }
        }
        for (std::size_t i = leaves - 1; i >= 1; --i) {
            stops[i] = std::max(stops[2 * i], stops[2 * i + 1]);
        }
    }

    // After slots [from, to) were filled.
    void refreshStops(std::size_t from, std::size_t to, int lo, int hi) {
        const std::size_t first = from / kStopBlock;
        const std::size_t last = (to - 1) / kStopBlock;
        for (std::size_t b = first; b <= last; ++b) {
            stops[leaves + b] = leafValue(b, lo, hi);
        }
        for (std::size_t l = (leaves + first) / 2, r = (leaves + last) / 2; l >= 1;
             l /= 2, r /= 2) {
            for (std::size_t i = l; i <= r; ++i) {
                stops[i] = std::max(stops[2 * i], stops[2 * i + 1]);
            }
        }
    }

    // The first position from `from` on where a walk stops, or `hi`.
    int firstStop(int from, std::int32_t threshold, int hi) const {
        const std::size_t end = slotOf(hi);
        std::size_t s = slotOf(from);
        const std::size_t blockEnd = std::min((s / kStopBlock + 1) * kStopBlock, end);
        for (; s < blockEnd; ++s) {
            if (stopAt(rows[s], base + static_cast<int>(s)) >= threshold) {
                return base + static_cast<int>(s);
            }
        }
        if (blockEnd >= end) {
            return hi;
        }
        // The first leaf from the next block on whose maximum reaches it.
        std::size_t i = leaves + blockEnd / kStopBlock;
        while (stops[i] < threshold) {
            while (i % 2 == 1) {
                if (i == 1) {
                    return hi;
                }
                i /= 2;
            }
            ++i;
        }
        while (i < leaves) {
            i *= 2;
            i += stops[i] < threshold ? 1 : 0;
        }
        for (s = (i - leaves) * kStopBlock;; ++s) {
            if (stopAt(rows[s], base + static_cast<int>(s)) >= threshold) {
                return base + static_cast<int>(s);
            }
        }
    }

    std::uint32_t keyAt(std::int32_t position) const { return rows[slotOf(position)].key; }
    bool before(std::int32_t a, std::int32_t b) const {
        const std::uint32_t ka = keyAt(a), kb = keyAt(b);
        return ka < kb || (ka == kb && a < b);
    }
    // The first entry of `run` not before (key, position).
    std::vector<std::int32_t>::const_iterator lowerBound(const std::vector<std::int32_t>& run,
                                                         std::uint32_t key, int position) const {
        return std::lower_bound(run.begin(), run.end(), key, [&](std::int32_t e, std::uint32_t k) {
            const std::uint32_t ke = keyAt(e);
            return ke < k || (ke == k && e < position);
        });
    }

    // Positions given in rising order, sorted by key and stably so.
    void sortRun(std::vector<std::int32_t>& run) const {
        if (run.size() <= kInsertionSortMost) {
            for (std::size_t i = 1; i < run.size(); ++i) {
                const std::int32_t e = run[i];
                const std::uint32_t k = keyAt(e);
                std::size_t j = i;
                for (; j > 0 && keyAt(run[j - 1]) > k; --j) {
                    run[j] = run[j - 1];
                }
                run[j] = e;
            }
            return;
        }
        // A byte of the key at a time: a chain of 65535 headers is sorted
        // in four passes over it instead of a comparison sort.
        std::size_t counts[4][257] = {};
        for (const std::int32_t e : run) {
            const std::uint32_t k = keyAt(e);
            ++counts[0][(k & 0xFF) + 1];
            ++counts[1][((k >> 8) & 0xFF) + 1];
            ++counts[2][((k >> 16) & 0xFF) + 1];
            ++counts[3][(k >> 24) + 1];
        }
        std::vector<std::int32_t> other;
        for (unsigned b = 0; b < 4; ++b) {
            const unsigned shift = 8 * b;
            std::size_t* start = counts[b];
            if (start[((keyAt(run.front()) >> shift) & 0xFF) + 1] == run.size()) {
                continue;  // every key has this byte alike
            }
            for (std::size_t v = 1; v < 257; ++v) {
                start[v] += start[v - 1];
            }
            other.resize(run.size());
            for (const std::int32_t e : run) {
                other[start[(keyAt(e) >> shift) & 0xFF]++] = e;
            }
            run.swap(other);
        }
    }

    // Adds a sorted run where a counter of that many would hold it, so
    // that later runs merge into it only once they have grown as large.
    void addRun(std::vector<std::int32_t> run) {
        std::size_t level = 0;
        while ((std::size_t{1} << level) < run.size()) {
            ++level;
        }
        for (;; ++level) {
            if (level >= ids.size()) {
                ids.resize(level + 1);
            }
            if (ids[level].empty()) {
                ids[level] = std::move(run);
                return;
            }
            std::vector<std::int32_t> merged(ids[level].size() + run.size());
            std::merge(ids[level].begin(), ids[level].end(), run.begin(), run.end(), merged.begin(),
                       [&](std::int32_t a, std::int32_t b) { return before(a, b); });
            std::vector<std::int32_t>().swap(ids[level]);
            run.swap(merged);
        }
    }

    void addPositions(int from, int to) {
        std::vector<std::int32_t> run(static_cast<std::size_t>(to - from));
        for (int p = from; p < to; ++p) {
            run[static_cast<std::size_t>(p - from)] = p;
        }
        sortRun(run);
        addRun(std::move(run));
    }

    void buildIndex(int lo, int hi) {
        indexed = true;
        rebuildStops(lo, hi);
        ids.clear();
        addPositions(lo, hi);
    }

    // The first position in [from, to] holding `key`, or to + 1.
    int firstOf(std::uint32_t key, int from, int to) const {
        int best = to + 1;
        for (const std::vector<std::int32_t>& run : ids) {
            const auto it = lowerBound(run, key, from);
            if (it != run.end() && keyAt(*it) == key && *it <= to) {
                best = std::min(best, static_cast<int>(*it));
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
        for (const std::vector<std::int32_t>& run : ids) {
            count += lowerBound(run, key, to + 1) - lowerBound(run, key, from);
        }
        return static_cast<int>(std::min<long long>(count, most));
    }
};

// Positions [lo, hi), held in the short arrays from `begin` on or in a long
// chain's own.
struct HeaderIndex::Chain {
    int lo = 0, hi = 0;
    std::int64_t first = 0;  // the offset of the header at lo
    std::int64_t end = 0;    // where the header at hi - 1 leads
    std::size_t begin = 0;   // of a short chain
    std::unique_ptr<Long> long_;

    int size() const { return hi - lo; }
};

const HeaderIndex::OffsetTable::Slot* HeaderIndex::OffsetTable::find(std::int64_t offset) const {
    if (used_ == 0) {
        return nullptr;
    }
    // Most lookups are of offsets not held: an empty slot is looked for first.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(offset);; i = (i + 1) & mask) {
        if (slots_[i].offset < 0) {
            return nullptr;
        }
        if (slots_[i].offset == offset) {
            return &slots_[i];
        }
    }
}

void HeaderIndex::OffsetTable::put(std::int64_t offset, std::uint32_t chain, std::int32_t value) {
    // At most 5/8 full: a probe past an absent offset, one for each header
    // read, stays short, and 2^17 headers' anchors fit in 32768 slots.
    if (8 * (used_ + 1) > 5 * slots_.size()) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(offset);; i = (i + 1) & mask) {
        if (slots_[i].offset == offset || slots_[i].offset < 0) {
            used_ += slots_[i].offset < 0 ? 1 : 0;
            slots_[i] = Slot{offset, chain, value};
            return;
        }
    }
}

void HeaderIndex::OffsetTable::clear(bool keepRoom) {
    if (!keepRoom && slots_.size() > kKeptOffsetSlots) {
        std::vector<Slot>().swap(slots_);
        bits_ = 0;
    } else if (used_ > 0) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    used_ = 0;
}

std::size_t HeaderIndex::OffsetTable::home(std::int64_t offset) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull) >>
                                    (64 - bits_));
}

void HeaderIndex::OffsetTable::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    bits_ = old.empty() ? kFirstOffsetBits : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    used_ = 0;
    for (const Slot& s : old) {
        if (s.offset >= 0) {
            put(s.offset, s.chain, s.value);
        }
    }
}

HeaderIndex::HeaderIndex() = default;
HeaderIndex::~HeaderIndex() = default;

std::uint32_t HeaderIndex::keyOf(const SectorId& id) {
    return (static_cast<std::uint32_t>(id.c) << 24) | (static_cast<std::uint32_t>(id.h) << 16) |
           (static_cast<std::uint32_t>(id.r) << 8) | static_cast<std::uint32_t>(id.n);
}

SectorHeader HeaderIndex::headerOf(const Row& row, const Marks& marks) {
    SectorHeader h;
    h.id = SectorId{static_cast<int>(row.key >> 24), static_cast<int>((row.key >> 16) & 0xFF),
                    static_cast<int>((row.key >> 8) & 0xFF), static_cast<int>(row.key & 0xFF)};
    h.sectorCount = row.count;
    h.density = marks.density;
    h.deleted = marks.deleted;
    h.status = marks.status;
    h.dataSize = row.dataSize;
    return h;
}

void HeaderIndex::clear() {
    startOver(false);
}

void HeaderIndex::startOver(bool keepRoom) {
    chains_.clear();
    if (chains_.capacity() > kKeptChains) {
        std::vector<Chain>().swap(chains_);
    }
    freeChains_.clear();
    if (freeChains_.capacity() > kKeptChains) {
        std::vector<std::uint32_t>().swap(freeChains_);
    }
    shortRows_.clear();
    shortMarks_.clear();
    if (shortRows_.capacity() > kKeptShortHeaders) {
        std::vector<Row>().swap(shortRows_);
        std::vector<Marks>().swap(shortMarks_);
    }
    shortGarbage_ = 0;
    offsets_.clear(keepRoom);
    held_ = 0;
}

std::uint32_t HeaderIndex::newChain() {
    if (!freeChains_.empty()) {
        const std::uint32_t c = freeChains_.back();
        freeChains_.pop_back();
        return c;
    }
    if (chains_.capacity() == 0) {
        chains_.reserve(kFirstChains);
    }
    chains_.emplace_back();
    return static_cast<std::uint32_t>(chains_.size() - 1);
}

void HeaderIndex::releaseChain(std::uint32_t c) {
    if (!chains_[c].long_) {
        shortGarbage_ += static_cast<std::size_t>(chains_[c].size());
    }
    chains_[c] = Chain{};
    freeChains_.push_back(c);
}

const HeaderIndex::Row* HeaderIndex::rows(const Chain& chain) const {
    return chain.long_ ? chain.long_->rows.data() + chain.long_->slotOf(chain.lo)
                       : shortRows_.data() + chain.begin;
}

HeaderIndex::Marks HeaderIndex::marks(const Chain& chain, int i) const {
    return chain.long_ ? chain.long_->marks(chain.long_->slotOf(chain.lo + i))
                       : shortMarks_[chain.begin + static_cast<std::size_t>(i)];
}

// Lays the headers of two short chains, `first` then `second`, into one new
// run at the end of the short arrays for `chain`; the old runs are left behind.
void HeaderIndex::packShort(Chain& chain, const Chain& first, const Chain& second) {
    const std::size_t begin = shortRows_.size();
    const std::size_t n = static_cast<std::size_t>(first.size());
    const std::size_t total = n + static_cast<std::size_t>(second.size());
    shortRows_.resize(begin + total);
    shortMarks_.resize(begin + total);
    const auto at = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i); };
    std::copy_n(shortRows_.begin() + at(first.begin), n, shortRows_.begin() + at(begin));
    std::copy_n(shortMarks_.begin() + at(first.begin), n, shortMarks_.begin() + at(begin));
    std::copy_n(shortRows_.begin() + at(second.begin), total - n,
                shortRows_.begin() + at(begin + n));
    std::copy_n(shortMarks_.begin() + at(second.begin), total - n,
                shortMarks_.begin() + at(begin + n));
    shortGarbage_ += static_cast<std::size_t>(chain.size());
    chain.begin = begin;
}

void HeaderIndex::compactShort() {
    std::vector<Row> rows;
    std::vector<Marks> marks;
    rows.reserve(shortRows_.size() - shortGarbage_);
    marks.reserve(shortRows_.size() - shortGarbage_);
    for (Chain& c : chains_) {
        if (!c.long_ && c.hi > c.lo) {
            const auto from = static_cast<std::ptrdiff_t>(c.begin);
            c.begin = rows.size();
            rows.insert(rows.end(), shortRows_.begin() + from,
                        shortRows_.begin() + from + c.size());
            marks.insert(marks.end(), shortMarks_.begin() + from,
                         shortMarks_.begin() + from + c.size());
        }
    }
    shortRows_.swap(rows);
    shortMarks_.swap(marks);
    shortGarbage_ = 0;
}

bool HeaderIndex::readHeaders(ImageFile& file, std::int64_t at, std::size_t walked,
                              const StopRule& rule, std::uint32_t* chainAt, std::int32_t* valueAt) {
    bool cleared = false;
    if (held_ + kBatch + 1 > kMaxHeaders) {
        // The headers to come fill a table as large again: it is emptied,
        // not given back and grown anew.
        startOver(true);
        cleared = true;
    }
    if (shortGarbage_ > kKeptShortHeaders && 2 * shortGarbage_ > shortRows_.size()) {
        compactShort();
    }
    const std::uint32_t c = newChain();
    const std::size_t begin = shortRows_.size();
    // Room for a whole short chain, so that none is moved header by header.
    if (shortRows_.capacity() < begin + kIndexFrom) {
        const std::size_t room = std::max(2 * shortRows_.capacity(), begin + 2 * kIndexFrom);
        shortRows_.reserve(room);
        shortMarks_.reserve(room);
    }
    // The batch stops at its `limit`th header, or where a count says the
    // walk stops: a search's at the header whose count its headers reach,
    // a listing's at the one whose count they meet.
    const std::size_t limit = rule.listing ? std::min(kBatch, rule.most - walked) : kBatch;
    std::unique_ptr<Long> grown;
    std::size_t n = 0;
    std::int64_t position = at;
    std::int64_t last = at;
    Row row;
    Marks marks;
    for (;;) {
        const std::uint8_t* raw = file.peek(position, kSectorHeaderSize);
        std::uint8_t copy[kSectorHeaderSize];
        if (raw == nullptr) {
            const ByteRead read = file.readAt(position, copy, sizeof copy);
            if (read.bytes != sizeof copy) {
                const TrackEnd end = read.failed ? TrackEnd::kReadError : TrackEnd::kImageEnded;
                offsets_.put(position, kEndMark, static_cast<std::int32_t>(end));
                ++held_;
                *chainAt = kEndMark;
                *valueAt = static_cast<std::int32_t>(end);
                break;
            }
            raw = copy;
        }
        row.key = keyOf(SectorId{raw[kSectorCOffset], raw[kSectorHOffset], raw[kSectorROffset],
                                 raw[kSectorNOffset]});
        row.count = readLe16(raw + kSectorCountOffset);
        row.dataSize = readLe16(raw + kSectorDataSizeOffset);
        marks.density = raw[kSectorDensityOffset];
        marks.deleted = raw[kSectorDeletedOffset];
        marks.status = raw[kSectorStatusOffset];
        marks.anchored = n % kAnchorEvery == 0;
        if (marks.anchored) {
            offsets_.put(position, c, static_cast<std::int32_t>(n));
        }
        if (n < static_cast<std::size_t>(kIndexFrom)) {
            shortRows_.push_back(row);
            shortMarks_.push_back(marks);
        } else if (grown) {
            grown->push(row, marks, position);
        } else {
            // Too long to be searched header by header: it gets arrays of
            // its own, as large as its counts say the walk goes on.
            std::size_t expected = limit;
            if (row.count > walked + n) {
                expected = std::min<std::size_t>(expected, row.count - walked);
            }
            expected = std::max(expected, n + 1);
            grown = std::make_unique<Long>();
            grown->rows.reserve(expected);
            grown->anchors.reserve((expected + 63) / 64);
            grown->bases.reserve((expected + kBaseEvery - 1) / kBaseEvery);
            grown->resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                grown->set(i, shortRows_[begin + i], shortMarks_[begin + i]);
            }
            grown->setBases(0, n, at, true);
            shortRows_.resize(begin);
            shortMarks_.resize(begin);
            grown->push(row, marks, position);
        }
        last = position;
        ++n;
        const std::size_t headers = walked + n;  // of the walk, this one included
        if (n >= limit || (rule.listing ? row.count == headers : row.count <= headers)) {
            break;
        }
        position += row.step();
        if (offsets_.find(position) != nullptr) {
            break;
        }
    }
    if (n == 0) {
        releaseChain(c);
        return cleared;
    }
    if (!marks.anchored) {
        offsets_.put(last, c, static_cast<std::int32_t>(n - 1));
        if (grown) {
            marks.anchored = true;
            grown->set(n - 1, row, marks);
        } else {
            shortMarks_.back().anchored = true;
        }
    }
    *chainAt = c;
    *valueAt = 0;
    Chain& chain = chains_[c];
    chain.lo = 0;
    chain.hi = static_cast<int>(n);
    chain.first = at;
    chain.end = last + row.step();
    if (grown) {
        // Counts that promised a longer walk than the one read.
        if (grown->rows.capacity() > n + n / 4 + kIndexFrom) {
            grown->rows.shrink_to_fit();
            grown->anchors.shrink_to_fit();
            grown->bases.shrink_to_fit();
            grown->dumps.shrink_to_fit();
        }
        chain.long_ = std::move(grown);
    } else {
        chain.begin = begin;
    }
    held_ += n;
    return cleared;
}

void HeaderIndex::join(std::uint32_t front, std::uint32_t back) {
    Chain& a = chains_[front];
    Chain& b = chains_[back];
    // The shorter is moved onto the longer, whose positions stay.
    const bool ontoBack = a.size() <= b.size();
    Chain& kept = ontoBack ? b : a;
    const Chain& moved = ontoBack ? a : b;
    const std::uint32_t keptId = ontoBack ? back : front;
    const int m = moved.size();
    const std::size_t need = static_cast<std::size_t>(m);
    const int newLo = ontoBack ? kept.lo - m : kept.lo;
    const int newHi = ontoBack ? kept.hi : kept.hi + m;
    const int movedFrom = ontoBack ? newLo : kept.hi;

    // The moved chain's anchors now lead into the kept one.
    const Row* movedRows = rows(moved);
    std::int64_t offset = moved.first;
    for (int i = 0; i < m; ++i) {
        if (marks(moved, i).anchored) {
            offsets_.put(offset, keptId, movedFrom + i);
        }
        offset += movedRows[i].step();
    }

    if (!kept.long_ && kept.size() + m <= kIndexFrom) {
        packShort(kept, a, b);
    } else {
        const std::size_t n = static_cast<std::size_t>(kept.size());
        if (!kept.long_) {
            // It leaves the short arrays for arrays of its own, with room
            // on the side it grows on.
            auto grown = std::make_unique<Long>();
            const std::size_t room = std::max(need, n);
            grown->resize(n + room);
            const std::size_t at = ontoBack ? room : 0;
            const Row* keptRows = rows(kept);
            for (std::size_t i = 0; i < n; ++i) {
                grown->set(at + i, keptRows[i], marks(kept, static_cast<int>(i)));
            }
            grown->base = kept.lo - static_cast<int>(at);
            grown->setBases(at, at + n, kept.first, true);
            shortGarbage_ += n;
            kept.long_ = std::move(grown);
        }
        Long& l = *kept.long_;
        const std::size_t frontRoom = l.slotOf(kept.lo);
        const std::size_t backRoom = l.rows.size() - l.slotOf(kept.hi);
        // Room for a quarter more: chains joined one short piece after
        // another move a header a few times at most, and a chain joined once
        // is not left twice its size.
        const std::size_t room = std::max(need, n / 4);
        if (ontoBack && frontRoom < need) {
            l.regrow(kept.lo, kept.hi, kept.first, room, backRoom);
        } else if (!ontoBack && backRoom < need) {
            l.regrow(kept.lo, kept.hi, kept.first, frontRoom, room);
        }
        const std::size_t at = ontoBack ? l.slotOf(kept.lo) - need : l.slotOf(kept.hi);
        for (std::size_t i = 0; i < need; ++i) {
            l.set(at + i, movedRows[i], marks(moved, static_cast<int>(i)));
        }
        l.setBases(at, at + need, moved.first, ontoBack);
        if (l.indexed) {
            l.refreshStops(at, at + need, newLo, newHi);
            l.addPositions(movedFrom, movedFrom + m);
        }
    }
    kept.lo = newLo;
    kept.hi = newHi;
    if (ontoBack) {
        kept.first = a.first;
    } else {
        kept.end = b.end;
    }
    releaseChain(ontoBack ? front : back);
}

HeaderIndex::Place HeaderIndex::place(ImageFile& file, std::int64_t at, std::size_t walked,
                                      std::uint32_t from, bool fromValid, const StopRule& rule) {
    std::uint32_t chain = 0;
    std::int32_t value = 0;
    const OffsetTable::Slot* slot = offsets_.find(at);
    if (slot != nullptr) {
        chain = slot->chain;
        value = slot->value;
    } else if (readHeaders(file, at, walked, rule, &chain, &value)) {
        fromValid = false;
    }
    Place place;
    if (chain == kEndMark) {
        place.end = static_cast<TrackEnd>(value);
        return place;
    }
    // The walk goes on from the last header of `from` to the first of
    // another chain: from now on they are one.
    if (fromValid && chain != from && value == chains_[chain].lo) {
        join(from, chain);
        slot = offsets_.find(at);
        chain = slot->chain;
        value = slot->value;
    }
    place.held = true;
    place.chain = chain;
    place.position = value;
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
    const auto take = [&](const Chain& chain, int position, std::int64_t offset) {
        const Row& row = rows(chain)[position - chain.lo];
        result.found = true;
        result.sector.header = headerOf(row, marks(chain, position - chain.lo));
        result.sector.header.id = id;
        result.sector.dataOffset = offset + static_cast<std::int64_t>(kSectorHeaderSize);
    };
    for (;;) {
        const Place p = place(file, at, walked, from, fromValid, rule);
        if (!p.held) {
            result.end = p.end;
            break;
        }
        Chain& chain = chains_[p.chain];
        const int k = p.position;
        bool stopped = false;
        bool zero = false;
        Long* l = chain.long_.get();
        if (l != nullptr && !l->indexed &&
            l->scanned >= kScansBeforeIndex * static_cast<std::size_t>(chain.size())) {
            l->buildIndex(chain.lo, chain.hi);
        }
        if (l == nullptr || !l->indexed) {
            // One pass: where the walk stops, the first header with the ID
            // and the later ones.
            const Row* row = rows(chain);
            std::int64_t offset = at;
            std::size_t before = walked;
            int j = k;
            for (; j < chain.hi; ++j, ++before) {
                const Row& h = row[j - chain.lo];
                if (h.count == 0) {
                    stopped = zero = true;
                    break;
                }
                if (h.key == key) {
                    if (!result.found) {
                        take(chain, j, offset);
                    } else if (duplicates < kMostDuplicates) {
                        ++duplicates;
                    }
                }
                if (before + 1 >= h.count) {
                    stopped = true;
                    break;
                }
                offset += h.step();
            }
            if (l != nullptr) {
                l->scanned += static_cast<std::size_t>(j - k + 1);
            }
        } else {
            const int stop = l->firstStop(k, k - static_cast<int>(walked), chain.hi);
            stopped = stop < chain.hi;
            zero = stopped && l->at(stop).count == 0;
            // The last header the walk looks at in this chain.
            const int last = !stopped ? chain.hi - 1 : zero ? stop - 1 : stop;
            if (!result.found) {
                const int first = l->firstOf(key, k, last);
                if (first <= last) {
                    take(chain, first, l->offsetOf(first));
                    duplicates = l->countOf(key, first + 1, last, kMostDuplicates);
                }
            } else if (duplicates < kMostDuplicates) {
                duplicates = std::min(kMostDuplicates,
                                      duplicates + l->countOf(key, k, last, kMostDuplicates));
            }
        }
        if (stopped) {
            result.end = zero ? TrackEnd::kZeroCount : TrackEnd::kCount;
            break;
        }
        walked += static_cast<std::size_t>(chain.hi - k);
        at = chain.end;
        from = p.chain;
        fromValid = true;
    }
    result.sector.laterDuplicates = duplicates;
    return result;
}

template <class Take>
ListingEnd HeaderIndex::walkListing(ImageFile& file, std::int64_t start, std::size_t maxHeaders,
                                    Take&& take) {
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
        const Row* row = rows(chain);
        std::int64_t offset = at;
        for (int j = p.position; j < chain.hi; ++j) {
            const Row& h = row[j - chain.lo];
            take(chain, row, j - chain.lo, offset);
            ++walked;
            if (walked >= maxHeaders) {
                end.truncated = true;
                return end;
            }
            if (walked == h.count) {
                return end;
            }
            offset += h.step();
        }
        at = chain.end;
        from = p.chain;
        fromValid = true;
    }
}

ListingEnd HeaderIndex::list(ImageFile& file, std::int64_t start, std::size_t maxHeaders,
                             std::vector<PlacedHeader>& out) {
    return walkListing(file, start, maxHeaders,
                       [&](const Chain& chain, const Row* row, int i, std::int64_t offset) {
                           PlacedHeader placed;
                           placed.header = headerOf(row[i], marks(chain, i));
                           placed.dataOffset =
                               offset + static_cast<std::int64_t>(kSectorHeaderSize);
                           out.push_back(placed);
                       });
}

std::size_t HeaderIndex::listIds(ImageFile& file, std::int64_t start, std::size_t room,
                                 std::uint8_t* ids, ListingEnd* end) {
    std::size_t written = 0;
    *end = walkListing(file, start, std::max<std::size_t>(room, 1),
                       [&](const Chain&, const Row* row, int i, std::int64_t) {
                           if (written < room) {
                               const std::uint32_t key = row[i].key;
                               std::uint8_t* id = ids + 4 * written;
                               id[0] = static_cast<std::uint8_t>(key >> 24);
                               id[1] = static_cast<std::uint8_t>(key >> 16);
                               id[2] = static_cast<std::uint8_t>(key >> 8);
                               id[3] = static_cast<std::uint8_t>(key);
                               ++written;
                           }
                       });
    return written;
}

}  // namespace d88
