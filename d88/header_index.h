// The sector headers of an image, each read and decoded once, and the walks
// of tracks answered from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d88/image_file.h"
#include "d88/sector.h"

namespace d88 {

// What ended the walk of a track.
enum class TrackEnd {
    kCount,       // the headers examined reached the latest sector count
    kZeroCount,   // a header announced 0 sectors
    kImageEnded,  // a header ran past the end of the image
    kReadError,   // the image could not be read
};

// A sector found on the walk: its header, where its data begins, and how
// many later headers of the walk carry the same ID.
struct IndexedSector {
    SectorHeader header;
    std::int64_t dataOffset = 0;
    int laterDuplicates = 0;  // saturates at 255
};

// The search of a track for one ID: the first header of the walk with it,
// if any, and what ended the walk.
struct TrackSearch {
    bool found = false;
    IndexedSector sector;
    TrackEnd end = TrackEnd::kCount;
};

// How a listing's walk ended.
struct ListingEnd {
    bool truncated = false;  // it had listed the most headers asked for
    bool readError = false;  // a header could not be read
};

// Each header leads to the next one by its data size, so the headers of an
// image form chains, and every track's walk runs along one from its first
// header. Tracks that start at different headers of one chain walk the same
// headers again: a chain of 65535 headers with a track starting at each of
// its first thousand would cost 64 million header reads if every walk read
// them anew. Here a header is read once, kept by its file offset, and a
// chain is held as an array in walk order. A long chain gets two indexes
// over it once searches have scanned it a few times over: the first
// header, from a given one on, at which a walk that reached it with a given
// count of headers behind it stops, and the positions of each ID. A search
// then costs a few lookups per chain it crosses, whatever its length. Chains
// meet where two walks reach the same header; one that continues at
// another's first header is joined to it, the shorter moved onto the
// longer. Only the headers a walk needs are read, so a read error past the
// end of a walk is met only by a walk that goes there.
//
// A real track's chain is a few dozen headers: those are packed together in
// one array and searched header by header, so that an image of ordinary
// disks costs no allocation per track. Memory is capped, not proportional
// to the image: past the cap the index starts over, and a walk under way
// goes on from where it is.
class HeaderIndex {
  public:
    HeaderIndex();
    ~HeaderIndex();
    HeaderIndex(const HeaderIndex&) = delete;
    HeaderIndex& operator=(const HeaderIndex&) = delete;

    // The walk of a search from the header at `start` for `id`, which must
    // fit in a header.
    TrackSearch search(ImageFile& file, std::int64_t start, const SectorId& id);
    // Appends the headers of a listing's walk from `start` to `out`, at most
    // `maxHeaders` (at least 1) of them. A listing goes on past a count of 0.
    ListingEnd list(ImageFile& file, std::int64_t start, std::size_t maxHeaders,
                    std::vector<PlacedHeader>& out);
    // The same walk, writing C, H, R, N of each header to `ids`, which holds
    // `room` of them; the walk lists at most max(room, 1) headers. Returns
    // the IDs written.
    std::size_t listIds(ImageFile& file, std::int64_t start, std::size_t room, std::uint8_t* ids,
                        ListingEnd* end);

    // Forgets every header; buffers of an ordinary image's size are kept
    // for the next one.
    void clear();
    // The headers held, with the offsets known to end a walk.
    std::size_t size() const { return held_; }

    // At most this many headers are held; a single walk never holds more
    // than 65535 of them, half of it.
    static constexpr std::size_t kMaxHeaders = 1u << 17;

  private:
    // The fields of a header that walks and searches read: 8 bytes. Its
    // offset is not kept with it: a chain knows where its ends are and,
    // once long, the offset of one slot in 8.
    struct Row {
        std::uint32_t key = 0;  // C, H, R, N from the most significant byte down
        std::uint16_t count = 0;
        std::uint16_t dataSize = 0;  // 0 in a slot that holds no header
        std::int64_t step() const;
    };
    // The rest, which only a listing and a sector found show, and whether
    // the header is kept by offset.
    struct Marks {
        std::uint8_t density = 0, deleted = 0, status = 0;
        bool anchored = false;
    };
    struct Long;
    struct Chain;
    // Offset -> where the header there is held, or the end a walk meets
    // there. Open addressing: one probe sequence over a flat array.
    class OffsetTable {
      public:
        struct Slot {
            std::int64_t offset = -1;
            std::uint32_t chain = 0;  // kEndMark: `value` is the TrackEnd
            std::int32_t value = 0;   // the position in the chain
        };
        const Slot* find(std::int64_t offset) const;
        void put(std::int64_t offset, std::uint32_t chain, std::int32_t value);
        // Gives back a table larger than an ordinary image needs, unless
        // `keepRoom`.
        void clear(bool keepRoom);

      private:
        std::size_t home(std::int64_t offset) const;
        void grow();
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
        unsigned bits_ = 0;
    };
    // Where a header is held, or what stops a walk at an offset.
    struct Place {
        bool held = false;
        std::uint32_t chain = 0;
        int position = 0;
        TrackEnd end = TrackEnd::kImageEnded;  // when not held
    };
    // How a walk stops: a search where the count of the header it has just
    // read says so (or at a count of 0), a listing where that count equals
    // the headers read or at its most.
    struct StopRule {
        bool listing = false;
        std::size_t most = 0;  // a listing's
    };

    Place place(ImageFile& file, std::int64_t at, std::size_t walked, std::uint32_t from,
                bool fromValid, const StopRule& rule);
    // Reads the headers of a walk from `at` on as a new chain; says where
    // `at` is held, or the end met there, and whether the index started over.
    bool readHeaders(ImageFile& file, std::int64_t at, std::size_t walked, const StopRule& rule,
                     std::uint32_t* chainAt, std::int32_t* valueAt);
    void startOver(bool keepRoom);
    std::uint32_t newChain();
    void releaseChain(std::uint32_t c);
    void join(std::uint32_t front, std::uint32_t back);
    const Row* rows(const Chain& chain) const;
    Marks marks(const Chain& chain, int i) const;  // of the header at lo + i
    void packShort(Chain& chain, const Chain& first, const Chain& second);
    void compactShort();
    template <class Take>
    ListingEnd walkListing(ImageFile& file, std::int64_t start, std::size_t maxHeaders,
                           Take&& take);
    static std::uint32_t keyOf(const SectorId& id);
    static SectorHeader headerOf(const Row& row, const Marks& marks);

    std::vector<Chain> chains_;
    std::vector<std::uint32_t> freeChains_;
    // The headers of every short chain, each chain's in one run of them;
    // runs left behind by chains that moved are counted to be packed away.
    std::vector<Row> shortRows_;
    std::vector<Marks> shortMarks_;
    std::size_t shortGarbage_ = 0;
    OffsetTable offsets_;
    std::size_t held_ = 0;
};

}  // namespace d88
