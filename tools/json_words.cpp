/*
 * Turns the model's enumerators and texts from outside into what the JSON document can hold. Raw
 * bytes enter through putText(), which stores a valid text form and, where that loses something,
 * the bytes in hex. validUtf8() and textForm() walk a string with the same sequenceAt(), so they
 * agree on which bytes are bad. dump() is the last step and replaces bad bytes in strings that did
 * not come through putText(). No function here keeps state between calls.
 */
#include "tools/json_words.h"

namespace d88info::json {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t sequenceAt(const std::string& s, std::size_t at) {
    // char may be signed, and then a byte such as 0xE3 would compare as negative in the range
    // tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    // 0xC0 and 0xC1 are left out because they could start only overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would be a surrogate, from U+D800 on.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so the second byte is read only if it exists. A string that ends
    // after E3 81 fails here, as three bytes are needed.
    if (at + length > s.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    // Only the second byte has special bounds; the third and fourth may be any continuation byte.
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// An empty string is valid, as the loop finds nothing to reject.
bool validUtf8(const std::string& raw) {
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = sequenceAt(raw, at);
        if (n == 0) {
            return false;
        }
        at += n;
    }
    return true;
}

std::string textForm(const std::string& raw) {
    std::string text;
    // A starting size only: each replaced byte grows to three.
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = sequenceAt(raw, at);
        if (n == 0) {
            text += "\xEF\xBF\xBD";
            // Goes on by a single byte, so a valid sequence right after a bad byte is still found.
            // E3 81 at the end of a string gives two replacement characters, one for each byte.
            ++at;
        } else {
            text.append(raw, at, n);
            at += n;
        }
    }
    return text;
}

std::string hexOf(const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(raw.size() * 2);
    for (const char c : raw) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The high half comes first: byte 0xE3 gives "e3".
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

void putText(Json& object, const std::string& key, const std::string& raw, bool alwaysHex) {
    // Without alwaysHex, a missing "_hex" key means that the text is the raw bytes exactly. The
    // path 'a' followed by byte 0xFF becomes 'a' and U+FFFD, with "path_hex" set to "61ff".
    const bool valid = validUtf8(raw);
    object[key] = valid ? raw : textForm(raw);
    if (alwaysHex || !valid) {
        object[key + "_hex"] = hexOf(raw);
    }
}

std::string dump(const Json& value) {
    // The -1 keeps the text on one line and false leaves characters beyond ASCII unescaped. With
    // the replace handler a bad string is written with U+FFFD; the library's default would throw
    // instead.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// kNotWritten leaves the switch and is worded "missing", as is any value outside the enumerators.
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

// A caller must test the result for nullptr before building a std::string from it.
const char* mediaName(int media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return nullptr;
    }
}

Json stopJson(const RunStop& stop) {
    const d88::SectorId& id = stop.at.id;
    return Json{{"track", stop.at.track}, {"c", id.c},
                {"h", id.h},              {"r", id.r},
                {"n", id.n},              {"why", readStatusName(stop.status)},
                {"sector_bytes", stop.stepBytes}};
}

namespace {

// What the controller's status byte says, as the report words it.
Json statusMeaning(int status) {
    // A clean status becomes null, so "status_meaning" is a word just when something is wrong;
    // codes without a word of their own share the last one.
    switch (status) {
        case 0x00:
            return Json();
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

}  // namespace

// Gives the raw header values next to their readings, so a reader can use either: any nonzero
// "deleted" makes "deleted_mark" true, while "single_density" needs exactly 0x40.
Json sectorsJson(const std::vector<DoubtfulSector>& sectors) {
    Json list = Json::array();
    for (const DoubtfulSector& s : sectors) {
        const d88::SectorId& id = s.at.id;
        list.push_back(Json{{"track", s.at.track},
                            {"c", id.c},
                            {"h", id.h},
                            {"r", id.r},
                            {"n", id.n},
                            {"status", s.status},
                            {"status_meaning", statusMeaning(s.status)},
                            {"deleted", s.deleted},
                            {"deleted_mark", s.deleted != 0},
                            {"density", s.density},
                            {"single_density", s.density == 0x40},
                            {"dumped_cleanly", !s.dumpedBadly()},
                            {"later_duplicates", s.laterDuplicates}});
    }
    return list;
}

}  // namespace d88info::json
