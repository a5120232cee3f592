// The lines of a plan's steps: each file, piece and joined file, and what
// the headers of its sectors say of the dump.
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

using std::to_string;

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
std::string dumpTrouble(const DoubtfulSector& s) {
    const d88::SectorId& id = s.at.id;
    std::vector<std::string> said;
    if (s.status != 0) {
        said.push_back(statusText(s.status));
    }
    if (s.deleted != 0) {
        said.push_back("carries a deleted-data mark (" + hex(s.deleted) + ')');
    }
    if (s.density == 0x40) {
        said.push_back("is recorded as single density (0x40)");
    } else if (s.density != d88::kDoubleDensity) {
        said.push_back("has the density flag " + hex(s.density) + ", not double density");
    }
    return "C " + to_string(id.c) + " H " + to_string(id.h) + " R " + to_string(id.r) + ' ' +
           joined(said, " and ") + (s.status != 0 ? ": its bytes may be wrong" : "");
}

std::string duplicates(const DoubtfulSector& s) {
    return "track " + to_string(s.at.track) + " holds " + to_string(s.laterDuplicates + 1) +
           " sectors " + sectorId(s.at.id) + ": d88cut takes the first";
}

// Where a short run stopped, in the user's terms.
std::string whereStopped(const RunStop& stop) {
    const std::string id = sectorId(stop.at.id);
    const std::string track = to_string(stop.at.track);
    if (stop.status == d88::ReadStatus::kTrackNotInImage) {
        return id + ": track " + track + " is not in the image";
    }
    if (stop.status == d88::ReadStatus::kHeadersRunOn) {
        return id + " on track " + track + " not read: d88cut reads no more of this disk";
    }
    if (stop.stepBytes == 0) {
        return id + " on track " + track + " missing";
    }
    return id + " on track " + track + " short (" + to_string(stop.stepBytes) + " bytes)";
}

// The states of a run that stopped short of its end.
std::string stoppedText(const PlanRead& read) {
    using State = PlanRead::State;
    std::string text;
    if (read.state == State::kNotWritten) {
        text = "not written: ";
    } else if (read.state == State::kUnreadable) {
        text =
            "cannot be read, " + to_string(read.bytes) + " of " + to_string(read.runBytes) + ": ";
    } else {
        text = "short, " + to_string(read.bytes) + " read: ";
    }
    text += whereStopped(read.stop);
    if (read.state == State::kShortKeptEarlier) {
        text += "; the complete copy from an earlier disk is kept";
    }
    return text;
}

std::string stateText(const PlanRead& read, const std::string& shownPath) {
    using State = PlanRead::State;
    switch (read.state) {
        case State::kReadError:
            return "not written: error reading the image: " + read.failure;
        case State::kIsImage:
            return "not written: it is the image being read (" + shownPath + ')';
        case State::kComplete:
            return read.kind == PlanRead::Kind::kJoined ? "complete (joined)" : "complete";
        case State::kAlreadyHeld:
            return "already taken from disk " + to_string(read.fromDisk);
        case State::kSupplied:
            return "supplied by this disk";
        case State::kShort:
        case State::kShortKeptEarlier:
        case State::kNotWritten:
        case State::kUnreadable:
            break;
    }
    return stoppedText(read);
}

}  // namespace

// The state goes on the file's line; what its sectors' headers say follows
// it: the first thing joins the file's line, each other starts a line of
// its own, under the state.
void readLine(std::ostream& out, const PlanRead& read, const std::string& shownPath) {
    const std::string head =
        fileHead(read.name, read.kind == PlanRead::Kind::kPiece ? " piece" : "", read.length);
    std::vector<std::string> troubles;
    for (const DoubtfulSector& s : read.sectors) {
        if (s.dumpedBadly()) {
            troubles.push_back(dumpTrouble(s));
        }
        if (s.laterDuplicates > 0) {
            troubles.push_back(duplicates(s));
        }
    }
    out << head << stateText(read, shownPath);
    for (std::size_t i = 0; i < troubles.size(); ++i) {
        out << (i == 0 ? ", but " : '\n' + std::string(head.size(), ' ') + "and ") << troubles[i];
    }
    out << '\n';
}

}  // namespace d88info::text
