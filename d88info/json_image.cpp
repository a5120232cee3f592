// The JSON of one disk: its header, its tracks, and each step of its plan.
#include <optional>

#include "d88/disk_header_check.h"
#include "d88info/json_words.h"
#include "platform/shift_jis.h"

namespace d88info::json {

namespace {

// A switch with no default lets a compiler that warns of unhandled enumerators point at a new
// state; until it gets a case here, that state would be written as "unreadable".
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

// Written like stateName: a kind without a case of its own comes out as "joined".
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

// Five keys, "stopped" and "doubtful_sectors" are in each step's object. The others appear only
// for the kind or state that gives them meaning, so a consumer has to look at "kind" and "state"
// before expecting them.
Json readOf(const PlanRead& read) {
    Json object = {{"kind", kindName(read.kind)},
                   {"file", textOf(read.name)},
                   {"length", read.length},
                   {"state", stateName(read.state)},
                   {"bytes", read.bytes}};
    if (read.kind == PlanRead::Kind::kPiece) {
        object["run_bytes"] = read.runBytes;
    }
    if (read.state == PlanRead::State::kAlreadyHeld) {
        object["from_disk"] = read.fromDisk;
    }
    // putText and not a plain assignment, because the reason may hold bytes that are not UTF-8;
    // "reason_hex" then carries them unchanged.
    if (read.state == PlanRead::State::kReadError) {
        putText(object, "reason", read.failure);
    }
    // Json() is null, so the key stays present for a step that was not stopped.
    object["stopped"] = read.stopped ? stopOf(read.stop) : Json();
    object["doubtful_sectors"] = sectorsOf(read.sectors);
    return object;
}

Json checkOf(const d88::HeaderCheck& c) {
    // nlohmann-json turns a braced list into an object when each element is a pair that begins
    // with a string. An entry that breaks this pattern would turn the whole value into an array.
    return {{"like_a_disk", c.likeADisk()},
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

// The fields of a Recognition hold meaning only for some values of `why`. The label is written
// only when the disk was recognised, and the ID byte also when it was read but is unknown; with no
// ID sector, or one too short, both are null.
Json recognitionOf(const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    const bool recognised = r.why == Why::kRecognised;
    return {{"recognised", recognised},
            {"why", whyName(r.why)},
            {"disk", recognised ? Json(r.label) : Json()},
            {"id_byte", recognised || r.why == Why::kUnknownIdByte ? Json(r.idByte) : Json()},
            {"id_sector_bytes", r.idBytes},
            {"id_track_in_image", !r.idTrackNotInImage}};
}

// Keeps a placeholder value such as -1 out of the document: `value` is passed in either way and
// dropped when `known` is false.
Json numberOrNull(bool known, int value) {
    return known ? Json(value) : Json();
}

Json layoutOf(const std::vector<TrackLayout>& layouts) {
    Json array = Json::array();
    for (const TrackLayout& l : layouts) {
        // A layout of no sectors has no size or R range, so those are null and "mixed_sizes" is
        // false. Otherwise a negative sectorSize marks mixed sizes: 16 sectors with size 256 give
        // 256 and false, 16 with size -1 give null and true.
        const bool none = l.sectors == 0;
        array.push_back({{"tracks", l.tracks},
                         {"sectors", l.sectors},
                         {"more_than", l.moreThan},
                         {"sector_size", numberOrNull(!none && l.sectorSize >= 0, l.sectorSize)},
                         {"mixed_sizes", !none && l.sectorSize < 0},
                         {"r_first", numberOrNull(!none, l.lowR)},
                         {"r_last", numberOrNull(!none, l.highR)}});
    }
    return array;
}

Json trackOf(const TrackList& t) {
    const char* kind = t.kind == TrackList::Kind::kIds       ? "ids"
                       : t.kind == TrackList::Kind::kCounted ? "counted"
                                                             : "same_as";
    Json object = {{"kind", kind}, {"track", t.track}, {"last_track", t.lastTrack}};
    // A track that repeats another carries only the reference to it. "headers", "more_than" and
    // "ids" are absent, not empty, so "kind" has to be read first.
    if (t.kind == TrackList::Kind::kSameAs) {
        object["same_disk"] = t.sameDisk;
        object["same_track"] = t.sameTrack;
        object["one_track"] = t.oneTrack;
        return object;
    }
    object["headers"] = t.headers;
    object["more_than"] = t.truncated;
    // The ordered map keeps its entries in a vector, so putting another key into `object` may move
    // them and leave `ids` dangling. Fill the list before adding any key after it.
    Json& ids = object["ids"] = Json::array();
    for (const d88::SectorId& id : t.ids) {
        // Four numbers with no leading string make an array, not an object: C 0, H 0, R 1, N 1
        // becomes [0,0,1,1].
        ids.push_back({id.c, id.h, id.r, id.n});
    }
    return object;
}

void putHeader(Json& object, const DiskReport& disk) {
    // The `true` asks for "name_hex" even when the name is plain text, so the raw bytes of the
    // name can always be had.
    putText(object, "name", disk.name, true);
    // The key is left out, not null, when the name does not decode as Shift JIS.
    if (const std::optional<std::string> decoded = platform::decodedShiftJis(disk.name)) {
        object["name_shift_jis"] = *decoded;
    }
    object["media"] = disk.media;
    object["media_name"] = nameOrNull(d88::mediaName(disk.media));
    object["write_protect"] = disk.writeProtect;
    object["size"] = disk.size;
    object["tracks_present"] = disk.tracksPresent;
    object["tracks_outside"] = disk.tracksOutside;
    object["header_check"] = checkOf(disk.check);
}

}  // namespace

// `steps` comes apart from `disk` because the plan is held by the image's record; the caller has
// to pass the steps of this same disk. Without a readable header the header keys are left out,
// while "recognition", "foreign_layout" and "reads" are still written.
Json diskOf(const DiskReport& disk, const std::vector<PlanRead>& steps, bool listSectors) {
    Json object = {
        {"index", disk.index}, {"offset", disk.offset}, {"header_read", disk.headerRead}};
    if (disk.headerRead) {
        putHeader(object, disk);
    }
    // No "sector_lists" key means the lists were not asked for or the header was not read; an
    // empty list means there were no tracks to list.
    if (listSectors && disk.headerRead) {
        Json& lists = object["sector_lists"] = Json::array();
        for (const TrackList& t : disk.tracks) {
            lists.push_back(trackOf(t));
        }
    }
    object["recognition"] = disk.recognitionShown ? recognitionOf(disk.recognition) : Json();
    // An empty layout is written as null, not as an empty list.
    object["foreign_layout"] = disk.foreignLayout.empty() ? Json() : layoutOf(disk.foreignLayout);
    Json& reads = object["reads"] = Json::array();
    for (const PlanRead& read : steps) {
        reads.push_back(readOf(read));
    }
    return object;
}

}  // namespace d88info::json
