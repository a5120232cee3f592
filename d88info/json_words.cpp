/*
 * Makes the small values that the rest of the document is built from: words for enumerations,
 * text, paths, stops and doubtful sectors. Text from outside goes through textOf, which makes it
 * valid UTF-8, and putText adds the raw bytes in hex when that changed something. Stops and
 * sectors share putId, so an address has the same keys in both. The functions keep no state
 * between calls.
 */
#include "d88info/json_words.h"

#include "platform/shown_text.h"

namespace d88info::json {

namespace {

// What the controller's status byte says, as the report words it.
const char* statusMeaning(int status) {
    switch (status) {
        // A status of zero has no word: the null pointer becomes a JSON null through nameOrNull. A
        // value not listed still gets a word, and sectorsOf writes the number beside it.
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

// The address goes straight into the caller's object, not into one of its own, so the caller must
// not use these five keys for anything else.
void putId(Json& object, const d88::SectorAddress& at) {
    object["track"] = at.track;
    object["c"] = at.id.c;
    object["h"] = at.id.h;
    object["r"] = at.id.r;
    object["n"] = at.id.n;
}

bool validUtf8(const std::string& raw) {
    for (std::size_t at = 0; at < raw.size();) {
        // A length of zero means that no valid sequence starts here. It has to end the loop, which
        // would otherwise never move on. An empty string is valid.
        const std::size_t n = platform::utf8SequenceAt(raw, at);
        if (n == 0) {
            return false;
        }
        at += n;
    }
    return true;
}

// Two lowercase hex digits a byte.
std::string hexOf(const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : raw) {
        // Where char is signed, a byte such as 0xE5 would be negative and give an index before the
        // table. As unsigned it splits into 14 and 5, written "e5".
        const unsigned char u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

}  // namespace

// The word for a file that was not written is "missing", which is also what falls out for a value
// outside the enumeration.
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

Json textOf(const std::string& raw) {
    std::string valid;
    valid.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = platform::utf8SequenceAt(raw, at);
        if (n == 0) {
            valid += "\xEF\xBF\xBD";
            // Moves on by one byte only, so that a valid sequence right after a bad byte is kept:
            // the bytes 41 FF 42 become "A", U+FFFD, "B".
            ++at;
        } else {
            valid.append(raw, at, n);
            at += n;
        }
    }
    return valid;
}

Json nameOrNull(const char* name) {
    return name != nullptr ? Json(name) : Json();
}

Json names(const std::vector<std::string>& list) {
    Json array = Json::array();
    for (const std::string& name : list) {
        array.push_back(textOf(name));
    }
    return array;
}

void putText(Json& object, const char* key, const std::string& raw, bool alwaysHex) {
    object[key] = textOf(raw);
    // Replaced bytes cannot be got back from the text, so the hex form keeps them. Both validUtf8
    // and textOf go by utf8SequenceAt, so without alwaysHex the second key appears exactly when a
    // byte was replaced.
    if (alwaysHex || !validUtf8(raw)) {
        object[std::string(key) + "_hex"] = hexOf(raw);
    }
}

Json pathOf(const std::string& path) {
    Json object = Json::object();
    putText(object, "path", path);
    return object;
}

Json stopOf(const RunStop& stop) {
    Json object = Json::object();
    putId(object, stop.at);
    object["why"] = readStatusName(stop.status);
    object["sector_bytes"] = stop.stepBytes;
    return object;
}

Json sectorsOf(const std::vector<DoubtfulSector>& sectors) {
    Json array = Json::array();
    for (const DoubtfulSector& s : sectors) {
        // The new element is filled in place. The reference holds only until the next one is
        // added, which may move the array's elements.
        Json& sector = array.emplace_back(Json::object());
        putId(sector, s.at);
        sector["status"] = s.status;
        sector["status_meaning"] = nameOrNull(statusMeaning(s.status));
        sector["deleted"] = s.deleted;
        // The raw numbers are written next to what is read from them: any nonzero value counts as
        // a deleted mark, while only exactly 0x40 counts as single density.
        sector["deleted_mark"] = s.deleted != 0;
        sector["density"] = s.density;
        sector["single_density"] = s.density == 0x40;
        sector["dumped_cleanly"] = !s.dumpedBadly();
        sector["later_duplicates"] = s.laterDuplicates;
    }
    return array;
}

}  // namespace d88info::json
