// The JSON of one image: its disks, each step of their plans, and the
// files of the set.
#include "tools/json_words.h"

namespace d88info::json {

namespace {

// Every enumerator has its own case and there is no default, so a compiler that checks enum
// switches can point out a state added later. Until it gets a case, such a state comes out as
// "unreadable", because the fallback return is shared with kUnreadable.
const char* stateName(PlanRead::State state) {
    using State = PlanRead::State;
    switch (state) {
        case State::kReadError:
            return "read_error";
        case State::kIsImage:
            return "is_image";
        case State::kComplete:
            return "complete";
        case State::kShort:
            return "short";
        case State::kShortKeptEarlier:
            return "short_kept_earlier";
        case State::kNotWritten:
            return "not_written";
        case State::kAlreadyHeld:
            return "already_held";
        case State::kSupplied:
            return "supplied";
        case State::kUnreadable:
            break;
    }
    return "unreadable";
}

const char* kindName(PlanRead::Kind kind) {
    switch (kind) {
        case PlanRead::Kind::kFile:
            return "file";
        case PlanRead::Kind::kPiece:
            return "piece";
        case PlanRead::Kind::kJoined:
            break;
    }
    return "joined";
}

// The keys vary with the read: "run_bytes" is there for a piece alone, "from_disk" for data
// already held, "reason" for a read error. A consumer must test for these three before using them;
// the other keys are present whatever the state.
Json readJson(const PlanRead& read) {
    Json j{{"kind", kindName(read.kind)},
           {"file", read.name},
           {"length", read.length},
           {"state", stateName(read.state)},
           {"bytes", read.bytes}};
    if (read.kind == PlanRead::Kind::kPiece) {
        j["run_bytes"] = read.runBytes;
    }
    if (read.state == PlanRead::State::kAlreadyHeld) {
        j["from_disk"] = read.fromDisk;
    }
    if (read.state == PlanRead::State::kReadError) {
        putText(j, "reason", read.failure);
    }
    // A default Json is null, so the key stays in place when nothing stopped the read.
    j["stopped"] = read.stopped ? stopJson(read.stop) : Json();
    j["doubtful_sectors"] = sectorsJson(read.sectors);
    return j;
}

// The raw counts go out beside the verdicts that HeaderCheck's own methods give, so no threshold
// is repeated here.
Json checkJson(const d88::HeaderCheck& c) {
    return Json{{"like_a_disk", c.likeADisk()},
                {"size_field", c.sizeField},
                {"bytes_left", c.bytesLeft},
                {"track_entries", c.trackEntries},
                {"entries_outside", c.entriesOutside},
                {"entries_in_header", c.entriesInHeader},
                {"size_below_header", c.sizeBelowHeader()},
                {"size_far_past_file", c.sizeFarPastFile()},
                {"cut_short_by", c.cutShortBy()},
                {"offsets_impossible", c.offsetsImpossible()},
                {"unknown_media", c.unknownMedia()},
                {"odd_write_protect", c.oddWriteProtect()}};
}

const char* whyName(cutter::DiskVerdict::Why why) {
    using Why = cutter::DiskVerdict::Why;
    switch (why) {
        case Why::kRecognised:
            return "recognised";
        case Why::kNoIdSector:
            return "no_id_sector";
        case Why::kIdSectorTooShort:
            return "id_sector_too_short";
        case Why::kUnknownIdByte:
            break;
    }
    return "unknown_id_byte";
}

Json recognitionJson(const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    // An ID byte is reported only for these two outcomes. An unknown byte gives "recognised" false
    // and "disk" null but still shows its number; a missing or too short ID sector gives null for
    // both.
    const bool byte = r.why == Why::kRecognised || r.why == Why::kUnknownIdByte;
    return Json{{"recognised", r.why == Why::kRecognised},
                {"why", whyName(r.why)},
                {"disk", r.why == Why::kRecognised ? Json(r.label) : Json()},
                {"id_byte", byte ? Json(r.idByte) : Json()},
                {"id_sector_bytes", r.idBytes},
                {"id_track_in_image", !r.idTrackNotInImage}};
}

Json layoutJson(const std::vector<TrackLayout>& layouts) {
    Json list = Json::array();
    for (const TrackLayout& l : layouts) {
        // With no sectors, the size and the R range mean nothing and become null, and
        // "mixed_sizes" is false whatever sectorSize holds. With 16 sectors and a sectorSize of
        // -1, the size is null too, but "mixed_sizes" is true and the R range is given.
        const bool none = l.sectors == 0;
        list.push_back(Json{{"tracks", l.tracks},
                            {"sectors", l.sectors},
                            {"more_than", l.moreThan},
                            {"sector_size", none || l.sectorSize < 0 ? Json() : Json(l.sectorSize)},
                            {"mixed_sizes", !none && l.sectorSize < 0},
                            {"r_first", none ? Json() : Json(l.lowR)},
                            {"r_last", none ? Json() : Json(l.highR)}});
    }
    return list;
}

Json trackJson(const TrackList& t) {
    const char* kind = t.kind == TrackList::Kind::kIds       ? "ids"
                       : t.kind == TrackList::Kind::kCounted ? "counted"
                                                             : "same_as";
    Json j{{"kind", kind}, {"track", t.track}, {"last_track", t.lastTrack}};
    // A track list that repeats another only points to it and returns here, so it has no
    // "headers", "more_than" or "ids" keys.
    if (t.kind == TrackList::Kind::kSameAs) {
        j["same_disk"] = t.sameDisk;
        j["same_track"] = t.sameTrack;
        j["one_track"] = t.oneTrack;
        return j;
    }
    j["headers"] = t.headers;
    j["more_than"] = t.truncated;
    Json ids = Json::array();
    for (const d88::SectorId& id : t.ids) {
        // An ID is an array read by position, C, H, R, N, so R is at index 2.
        ids.push_back(Json::array({id.c, id.h, id.r, id.n}));
    }
    j["ids"] = std::move(ids);
    return j;
}

}  // namespace

// Without a readable header, the name, media, size and check keys are left out altogether, while
// "recognition", "foreign_layout" and "reads" are still written.
Json diskJson(const DiskReport& disk, bool listSectors) {
    Json j{{"index", disk.index}, {"offset", disk.offset}, {"header_read", disk.headerRead}};
    if (disk.headerRead) {
        putText(j, "name", disk.name, true);
        const char* media = mediaName(disk.media);
        j["media"] = disk.media;
        // The null test must come first, as a JSON string can't be built from a null pointer. An
        // unnamed media type still shows its number in "media".
        j["media_name"] = media != nullptr ? Json(media) : Json();
        j["write_protect"] = disk.writeProtect;
        j["size"] = disk.size;
        j["tracks_present"] = disk.tracksPresent;
        j["tracks_outside"] = disk.tracksOutside;
        j["header_check"] = checkJson(disk.check);
    }
    // The key is missing when lists were not asked for, which differs from an empty array, meaning
    // no track had anything to list.
    if (listSectors && disk.headerRead) {
        Json tracks = Json::array();
        for (const TrackList& t : disk.tracks) {
            tracks.push_back(trackJson(t));
        }
        j["sector_lists"] = std::move(tracks);
    }
    j["recognition"] = disk.recognitionShown ? recognitionJson(disk.recognition) : Json();
    j["foreign_layout"] = disk.foreignLayout.empty() ? Json() : layoutJson(disk.foreignLayout);
    // Starting from an explicit array makes a disk with no reads give [] and not null.
    Json reads = Json::array();
    for (const PlanRead& read : disk.reads) {
        reads.push_back(readJson(read));
    }
    j["reads"] = std::move(reads);
    return j;
}

}  // namespace d88info::json
