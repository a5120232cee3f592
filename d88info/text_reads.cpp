// The lines of a plan's steps: each file, piece and joined file, and what
// the headers of its sectors say of the dump.
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

void appendStatus(std::string& text, int status) {
    switch (status) {
        case 0xA0:
            text += "was dumped with an ID CRC error (status 0xA0)";
            return;
        case 0xB0:
            text += "was dumped with a data CRC error (status 0xB0)";
            return;
        case 0xE0:
            text += "was dumped with its address mark missing (status 0xE0)";
            return;
        case 0xF0:
            text += "was dumped with its data mark missing (status 0xF0)";
            return;
        default:
            text += "was dumped with status ";
            appendHex(text, status);
            text += " (not a clean read)";
    }
}

// What the header of a sector says of how it was dumped, if anything is
// amiss: the controller's status, a deleted-data mark, a density other
// than the set's.
void appendDumpTrouble(std::string& text, const DoubtfulSector& s) {
    const d88::SectorId& id = s.at.id;
    text += "C ";
    appendNumber(text, id.c);
    text += " H ";
    appendNumber(text, id.h);
    text += " R ";
    appendNumber(text, id.r);
    text += ' ';
    const char* separator = "";
    if (s.status != 0) {
        appendStatus(text, s.status);
        separator = " and ";
    }
    if (s.deleted != 0) {
        text += separator;
        text += "carries a deleted-data mark (";
        appendHex(text, s.deleted);
        text += ')';
        separator = " and ";
    }
    if (s.density == 0x40) {
        text += separator;
        text += "is recorded as single density (0x40)";
    } else if (s.density != d88::kDoubleDensity) {
        text += separator;
        text += "has the density flag ";
        appendHex(text, s.density);
        text += ", not double density";
    }
    if (s.status != 0) {
        text += ": its bytes may be wrong";
    }
}

void appendDuplicates(std::string& text, const DoubtfulSector& s) {
    text += "track ";
    appendNumber(text, s.at.track);
    text += " holds ";
    appendNumber(text, s.laterDuplicates + 1);
    text += " sectors ";
    appendSectorId(text, s.at.id);
    text += ": d88cut takes the first";
}

// Where a short run stopped, in the user's terms.
void appendWhereStopped(std::string& text, const RunStop& stop) {
    appendSectorId(text, stop.at.id);
    text += stop.status == d88::ReadStatus::kTrackNotInImage ? ": track " : " on track ";
    appendNumber(text, stop.at.track);
    if (stop.status == d88::ReadStatus::kTrackNotInImage) {
        text += " is not in the image";
    } else if (stop.stepBytes == 0) {
        text += " missing";
    } else {
        text += " short (";
        appendNumber(text, stop.stepBytes);
        text += " bytes)";
    }
}

// The states of a run that stopped short of its end.
void appendStopped(std::string& text, const PlanRead& read) {
    using State = PlanRead::State;
    if (read.state == State::kNotWritten) {
        text += "not written: ";
    } else if (read.state == State::kUnreadable) {
        text += "cannot be read, ";
        appendNumber(text, read.bytes);
        text += " of ";
        appendNumber(text, read.runBytes);
        text += ": ";
    } else {
        text += "short, ";
        appendNumber(text, read.bytes);
        text += " read: ";
    }
    appendWhereStopped(text, read.stop);
    if (read.state == State::kShortKeptEarlier) {
        text += "; the complete copy from an earlier disk is kept";
    }
}

void appendState(std::string& text, const PlanRead& read, const std::string& shownPath) {
    using State = PlanRead::State;
    switch (read.state) {
        case State::kReadError:
            text += "not written: error reading the image: ";
            text += read.failure;
            return;
        case State::kIsImage:
            text += "not written: it is the image being read (";
            text += shownPath;
            text += ')';
            return;
        case State::kComplete:
            text += read.kind == PlanRead::Kind::kJoined ? "complete (joined)" : "complete";
            return;
        case State::kAlreadyHeld:
            text += "already taken from disk ";
            appendNumber(text, read.fromDisk);
            return;
        case State::kSupplied:
            text += "supplied by this disk";
            return;
        case State::kShort:
        case State::kShortKeptEarlier:
        case State::kNotWritten:
        case State::kUnreadable:
            appendStopped(text, read);
    }
}

// The first thing said of the sectors joins the file's line; each other
// starts a line of its own, under the state.
void appendTroubleStart(std::string& line, std::size_t headSize, bool first) {
    if (first) {
        line += ", but ";
    } else {
        line += '\n';
        line.append(headSize, ' ');
        line += "and ";
    }
}

}  // namespace

// The state goes on the file's line; what its sectors' headers say follows
// it, one sector a line.
void readLine(std::ostream& out, const PlanRead& read, const std::string& shownPath,
              std::string& line) {
    line.clear();
    appendFileHead(line, read.name, read.kind == PlanRead::Kind::kPiece ? " piece" : "",
                   read.length);
    const std::size_t headSize = line.size();
    appendState(line, read, shownPath);
    bool first = true;
    for (const DoubtfulSector& s : read.sectors) {
        if (s.dumpedBadly()) {
            appendTroubleStart(line, headSize, first);
            appendDumpTrouble(line, s);
            first = false;
        }
        if (s.laterDuplicates > 0) {
            appendTroubleStart(line, headSize, first);
            appendDuplicates(line, s);
            first = false;
        }
    }
    line += '\n';
    out << line;
}

}  // namespace d88info::text
