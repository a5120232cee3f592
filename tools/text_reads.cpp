// The lines of a plan's steps: each file, piece and joined file, and what
// the headers of its sectors say of the dump.
#include <vector>

#include "tools/text_printer.h"
#include "tools/text_words.h"

namespace d88info::text {

namespace {

// Each text starts with a verb because sectorTrouble puts it straight after the sector's address.
// It is called only for a status other than 0, so the default case speaks of an unlisted error
// code, not of a good read.
std::string statusText(int status) {
    switch (status) {
        case 0xA0:
            return "was dumped with an ID CRC error (status 0xA0)";
        case 0xB0:
            return "was dumped with a data CRC error (status 0xB0)";
        case 0xE0:
            return "was dumped with its address mark missing (status 0xE0)";
        case 0xF0:
            return "was dumped with its data mark missing (status 0xF0)";
        default:
            return "was dumped with status " + hex(status) + " (not a clean read)";
    }
}

// What the header of a sector says of how it was dumped, if anything is
// amiss: the controller's status, a deleted-data mark, a density other
// than the set's.
std::string sectorTrouble(const DoubtfulSector& s) {
    // The three checks are independent, and what they find is joined with "and". Status 0xB0 with
    // deleted 0x10 gives "C 0 H 0 R 1 was dumped with a data CRC error (status 0xB0) and carries a
    // deleted-data mark (0x10): its bytes may be wrong".
    std::vector<std::string> what;
    if (s.status != 0) {
        what.push_back(statusText(s.status));
    }
    if (s.deleted != 0) {
        what.push_back("carries a deleted-data mark (" + hex(s.deleted) + ")");
    }
    // Single density is picked out first so that it gets its name; a value that is neither it nor
    // double density is shown as a number.
    if (s.density == 0x40) {
        what.push_back("is recorded as single density (0x40)");
    } else if (s.density != d88::kDoubleDensity) {
        what.push_back("has the density flag " + hex(s.density) + ", not double density");
    }
    const d88::SectorId& id = s.at.id;
    std::string text = "C " + std::to_string(id.c) + " H " + std::to_string(id.h) + " R " +
                       std::to_string(id.r) + ' ' + joinWith(what, " and ");
    // Only the status casts doubt on the bytes. A deleted-data mark or another density is reported
    // without this warning.
    if (s.status != 0) {
        text += ": its bytes may be wrong";
    }
    return text;
}

// One sector can give two texts, one for its header and one for its duplicates, and a sector with
// neither gives none. The order of the sectors is kept.
std::vector<std::string> troubleTexts(const std::vector<DoubtfulSector>& sectors) {
    std::vector<std::string> texts;
    for (const DoubtfulSector& s : sectors) {
        if (s.dumpedBadly()) {
            texts.push_back(sectorTrouble(s));
        }
        if (s.laterDuplicates > 0) {
            // The count leaves out the first sector, the one d88cut takes, so 1 is added:
            // laterDuplicates of 2 reads "holds 3 sectors".
            texts.push_back("track " + std::to_string(s.at.track) + " holds " +
                            std::to_string(s.laterDuplicates + 1) + " sectors " +
                            sectorId(s.at.id) + ": d88cut takes the first");
        }
    }
    return texts;
}

// Where a short run stopped, in the user's terms.
std::string whereStopped(const RunStop& stop) {
    const std::string id = sectorId(stop.at.id);
    const std::string track = std::to_string(stop.at.track);
    // The absent track is tested before the byte count, so it is named as the reason whatever
    // stepBytes holds. After that, 0 bytes means the sector is missing and any other count means
    // it is short.
    if (stop.status == d88::ReadStatus::kTrackNotInImage) {
        return id + ": track " + track + " is not in the image";
    }
    if (stop.stepBytes == 0) {
        return id + " on track " + track + " missing";
    }
    return id + " on track " + track + " short (" + std::to_string(stop.stepBytes) + " bytes)";
}

// The stop is put into words only in the states where a run ended early; the failure text is used
// only for a read error, and fromDisk only for a file already taken.
std::string stateText(const PlanRead& read, const std::string& shownPath) {
    using State = PlanRead::State;
    switch (read.state) {
        case State::kReadError:
            return "not written: error reading the image: " + read.failure;
        case State::kIsImage:
            return "not written: it is the image being read (" + shownPath + ")";
        case State::kComplete:
            return read.kind == PlanRead::Kind::kJoined ? "complete (joined)" : "complete";
        case State::kShort:
            return "short, " + std::to_string(read.bytes) + " read: " + whereStopped(read.stop);
        case State::kShortKeptEarlier:
            return "short, " + std::to_string(read.bytes) + " read: " + whereStopped(read.stop) +
                   "; the complete copy from an earlier disk is kept";
        case State::kNotWritten:
            return "not written: " + whereStopped(read.stop);
        case State::kAlreadyHeld:
            return "already taken from disk " + std::to_string(read.fromDisk);
        case State::kSupplied:
            return "supplied by this disk";
        // Both counts are given, what was read and what the run should hold, as in "cannot be
        // read, 512 of 1792: ...".
        case State::kUnreadable:
            return "cannot be read, " + std::to_string(read.bytes) + " of " +
                   std::to_string(read.runBytes) + ": " + whereStopped(read.stop);
    }
    return "";
}

}  // namespace

// The state goes on the file's line; what its sectors' headers say follows
// it, one sector a line.
void readLine(std::ostream& out, const PlanRead& read, const std::string& shownPath) {
    // The word "piece" joins the name before fileHead pads it, so the length column stays in line:
    // "MA100 piece" is 11 characters and fits the field of 12.
    const std::string name = read.kind == PlanRead::Kind::kPiece ? read.name + " piece" : read.name;
    const std::string head = fileHead(name, read.length);
    out << head << stateText(read, shownPath);
    const std::vector<std::string> trouble = troubleTexts(read.sectors);
    // The first trouble continues the file's line after ", but". Each later one starts a new line
    // with "and", indented by the head's width so that it stands under the state; a name of up to
    // 12 characters puts it after 30 spaces.
    for (std::size_t i = 0; i < trouble.size(); ++i) {
        if (i > 0) {
            out << '\n' << std::string(head.size(), ' ') << "and";
        } else {
            out << ", but";
        }
        out << ' ' << trouble[i];
    }
    out << '\n';
}

}  // namespace d88info::text
