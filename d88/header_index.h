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
// chain is held as an array in walk order with two indexes over it: the
// first header, from a given one on, at which a walk that reached it with
// a given count of headers behind it stops, and the positions of each ID.
// A search then costs a few lookups per chain it crosses, whatever its
// length. Chains meet where two walks reach the same header; one that
// continues at another's first header is joined to it, the shorter moved
// onto the longer. Only the headers a walk needs are read, so a read error
// past the end of a walk is met only by a walk that goes there.
//
// Memory is capped, not proportional to the image: past the cap the index
// starts over, and a walk under way goes on from where it is.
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

    void clear();
    // The headers held, with the offsets known to end a walk.
    std::size_t size() const { return held_; }

    // At most this many headers are held; a single walk never holds more
    // than 65535 of them, half of it.
    static constexpr std::size_t kMaxHeaders = 1u << 17;

  private:
    struct Header {
        std::int64_t offset;  // of the header in the file
        std::uint32_t key;    // C, H, R, N from the most significant byte down
        std::uint16_t count;
        std::uint16_t dataSize;
        std::uint8_t density, deleted, status;
        bool anchored;  // kept by offset, not only by its chain
        std::int64_t next() const;
    };
    struct Chain;
    class OffsetTable;
    // Where a header is held, or what stops a walk at an offset.
    struct Place {
        bool held = false;
        std::uint32_t chain = 0;
        int position = 0;
        TrackEnd end = TrackEnd::kImageEnded;  // when not held
    };
    // When a walk stops at the header it has just read: its count, and the
    // headers of the walk before it.
    struct StopRule {
        bool listing = false;
        std::size_t most = 0;  // a listing's
        bool stopsAt(const Header& h, std::size_t before) const;
    };

    Place place(ImageFile& file, std::int64_t at, std::size_t walked, std::uint32_t from,
                bool fromValid, const StopRule& rule);
    bool readHeaders(ImageFile& file, std::int64_t at, std::size_t walked, const StopRule& rule);
    std::uint32_t newChain();
    void join(std::uint32_t front, std::uint32_t back);
    static std::uint32_t keyOf(const SectorId& id);
    static PlacedHeader placed(const Header& h);

    std::vector<Chain> chains_;
    std::vector<std::uint32_t> freeChains_;
    std::vector<Header> scratch_;
    std::unique_ptr<OffsetTable> offsets_;
    std::size_t held_ = 0;
};

}  // namespace d88
