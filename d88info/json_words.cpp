#include "d88info/json_words.h"

namespace d88info::json {

namespace {

// What the controller's status byte says, as the report words it.
const char* statusMeaning(int status) {
    switch (status) {
        case 0x00:
            return nullptr;
        case 0xA0:
            return "id_crc_error";
        case 0xB0:
            return "data_crc_error";
        case 0xE0:
            return "address_mark_missing";
        case 0xF0:
            return "data_mark_missing";
        default:
            return "not_a_clean_read";
    }
}

void writeId(JsonWriter& w, const d88::SectorAddress& at) {
    w.field("track", at.track)
        .field("c", at.id.c)
        .field("h", at.id.h)
        .field("r", at.id.r)
        .field("n", at.id.n);
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::kComplete:
            return "complete";
        case Outcome::kShort:
            return "short";
        case Outcome::kNotWritten:
            break;
    }
    return "missing";
}

const char* readStatusName(d88::ReadStatus status) {
    switch (status) {
        case d88::ReadStatus::kComplete:
            return "complete";
        case d88::ReadStatus::kTrackNotInImage:
            return "track_not_in_image";
        case d88::ReadStatus::kNotOnTrack:
            return "not_on_track";
        case d88::ReadStatus::kSectorShort:
            return "sector_short";
        case d88::ReadStatus::kImageEnded:
            return "image_ended";
        case d88::ReadStatus::kHeadersRunOn:
            return "headers_run_on";
        case d88::ReadStatus::kReadError:
            break;
    }
    return "read_error";
}

const char* scanEndName(d88::ScanEnd end) {
    switch (end) {
        case d88::ScanEnd::kNoHeader:
            return "no_header";
        case d88::ScanEnd::kMaxDisks:
            return "max_disks";
        case d88::ScanEnd::kBadSize:
            return "bad_size";
        case d88::ScanEnd::kReadError:
            break;
    }
    return "read_error";
}

void writeStop(JsonWriter& w, const RunStop& stop) {
    w.object();
    writeId(w, stop.at);
    w.field("why", readStatusName(stop.status)).field("sector_bytes", stop.stepBytes).end();
}

void writeSectors(JsonWriter& w, const std::vector<DoubtfulSector>& sectors) {
    w.array();
    for (const DoubtfulSector& s : sectors) {
        w.object();
        writeId(w, s.at);
        w.field("status", s.status)
            .field("status_meaning", statusMeaning(s.status))
            .field("deleted", s.deleted)
            .field("deleted_mark", s.deleted != 0)
            .field("density", s.density)
            .field("single_density", s.density == 0x40)
            .field("dumped_cleanly", !s.dumpedBadly())
            .field("later_duplicates", s.laterDuplicates)
            .end();
    }
    w.end();
}

void writePath(JsonWriter& w, const std::string& path) {
    w.object().textField("path", path).end();
}

}  // namespace d88info::json
