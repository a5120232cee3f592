// The JSON of one image: its disks, each step of their plans, and the
// files of the set.
#include "d88/disk_header_check.h"
#include "d88info/json_words.h"

namespace d88info::json {

namespace {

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

void writeRead(JsonWriter& w, const PlanRead& read) {
    w.object()
        .field("kind", kindName(read.kind))
        .key("file")
        .text(read.name)
        .field("length", read.length)
        .field("state", stateName(read.state))
        .field("bytes", read.bytes);
    if (read.kind == PlanRead::Kind::kPiece) {
        w.field("run_bytes", read.runBytes);
    }
    if (read.state == PlanRead::State::kAlreadyHeld) {
        w.field("from_disk", read.fromDisk);
    }
    if (read.state == PlanRead::State::kReadError) {
        w.textField("reason", read.failure);
    }
    w.key("stopped");
    read.stopped ? writeStop(w, read.stop) : static_cast<void>(w.null());
    w.key("doubtful_sectors");
    writeSectors(w, read.sectors);
    w.end();
}

void writeCheck(JsonWriter& w, const d88::HeaderCheck& c) {
    w.object()
        .field("like_a_disk", c.likeADisk())
        .field("size_field", static_cast<long long>(c.sizeField))
        .field("bytes_left", static_cast<long long>(c.bytesLeft))
        .field("track_entries", c.trackEntries)
        .field("entries_outside", c.entriesOutside)
        .field("entries_in_header", c.entriesInHeader)
        .field("size_below_header", c.sizeBelowHeader())
        .field("size_far_past_file", c.sizeFarPastFile())
        .field("cut_short_by", static_cast<long long>(c.cutShortBy()))
        .field("offsets_impossible", c.offsetsImpossible())
        .field("unknown_media", c.unknownMedia())
        .field("odd_write_protect", c.oddWriteProtect())
        .end();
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

void writeRecognition(JsonWriter& w, const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    const bool recognised = r.why == Why::kRecognised;
    w.object().field("recognised", recognised).field("why", whyName(r.why));
    w.field("disk", recognised ? r.label.c_str() : nullptr);
    w.key("id_byte");
    recognised || r.why == Why::kUnknownIdByte ? w.number(r.idByte) : w.null();
    w.field("id_sector_bytes", r.idBytes).field("id_track_in_image", !r.idTrackNotInImage).end();
}

void writeNumberOrNull(JsonWriter& w, const char* key, bool known, long long value) {
    w.key(key);
    known ? w.number(value) : w.null();
}

void writeLayout(JsonWriter& w, const std::vector<TrackLayout>& layouts) {
    w.array();
    for (const TrackLayout& l : layouts) {
        const bool none = l.sectors == 0;
        w.object()
            .field("tracks", l.tracks)
            .field("sectors", l.sectors)
            .field("more_than", l.moreThan);
        writeNumberOrNull(w, "sector_size", !none && l.sectorSize >= 0, l.sectorSize);
        w.field("mixed_sizes", !none && l.sectorSize < 0);
        writeNumberOrNull(w, "r_first", !none, l.lowR);
        writeNumberOrNull(w, "r_last", !none, l.highR);
        w.end();
    }
    w.end();
}

void writeTrack(JsonWriter& w, const TrackList& t) {
    const char* kind = t.kind == TrackList::Kind::kIds       ? "ids"
                       : t.kind == TrackList::Kind::kCounted ? "counted"
                                                             : "same_as";
    w.object().field("kind", kind).field("track", t.track).field("last_track", t.lastTrack);
    if (t.kind == TrackList::Kind::kSameAs) {
        w.field("same_disk", t.sameDisk)
            .field("same_track", t.sameTrack)
            .field("one_track", t.oneTrack);
        w.end();
        return;
    }
    w.field("headers", static_cast<long long>(t.headers)).field("more_than", t.truncated);
    w.key("ids").array();
    for (const d88::SectorId& id : t.ids) {
        w.array().number(id.c).number(id.h).number(id.r).number(id.n).end();
    }
    w.end().end();
}

void writeHeader(JsonWriter& w, const DiskReport& disk) {
    w.textField("name", disk.name, true)
        .field("media", disk.media)
        .field("media_name", d88::mediaName(disk.media))
        .field("write_protect", disk.writeProtect)
        .field("size", static_cast<long long>(disk.size))
        .field("tracks_present", disk.tracksPresent)
        .field("tracks_outside", disk.tracksOutside);
    w.key("header_check");
    writeCheck(w, disk.check);
}

}  // namespace

void writeDisk(JsonWriter& w, const DiskReport& disk, bool listSectors) {
    w.object()
        .field("index", disk.index)
        .field("offset", static_cast<long long>(disk.offset))
        .field("header_read", disk.headerRead);
    if (disk.headerRead) {
        writeHeader(w, disk);
    }
    if (listSectors && disk.headerRead) {
        w.key("sector_lists").array();
        for (const TrackList& t : disk.tracks) {
            writeTrack(w, t);
        }
        w.end();
    }
    w.key("recognition");
    disk.recognitionShown ? writeRecognition(w, disk.recognition) : static_cast<void>(w.null());
    w.key("foreign_layout");
    disk.foreignLayout.empty() ? static_cast<void>(w.null()) : writeLayout(w, disk.foreignLayout);
    w.key("reads").array();
    for (const PlanRead& read : disk.reads) {
        writeRead(w, read);
    }
    w.end().end();
}

}  // namespace d88info::json
