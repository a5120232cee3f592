// The lines of a plan's steps: each file, piece and joined file, and what
// the headers of its sectors say of the dump.
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

using std::to_string;

std::string statusText(const Wording& w, int status) {
    switch (status) {
        case 0xA0:
            return w(Text::kIdCrcError);
        case 0xB0:
            return w(Text::kDataCrcError);
        case 0xE0:
            return w(Text::kNoAddressMark);
        case 0xF0:
            return w(Text::kNoDataMark);
        default:
            return w(Text::kOtherStatus, {hex(status)});
    }
}

// What the header of a sector says of how it was dumped, if anything is
// amiss: the controller's status, a deleted-data mark, a density other
// than the set's.
std::string dumpTrouble(const Wording& w, const DoubtfulSector& s) {
    std::vector<std::string> said;
    if (s.status != 0) {
        said.push_back(statusText(w, s.status));
    }
    if (s.deleted != 0) {
        said.push_back(w(Text::kDeletedMark, {hex(s.deleted)}));
    }
    if (s.density == 0x40) {
        said.push_back(w(Text::kSingleDensity));
    } else if (s.density != d88::kDoubleDensity) {
        said.push_back(w(Text::kOtherDensity, {hex(s.density)}));
    }
    const d88::SectorId& id = s.at.id;
    return w(Text::kDumpTrouble, {to_string(id.c), to_string(id.h), to_string(id.r),
                                  joined(said, w(Text::kDumpSeparator))}) +
           (s.status != 0 ? w(Text::kMayBeWrong) : "");
}

std::string duplicates(const Wording& w, const DoubtfulSector& s) {
    return w(Text::kDuplicates,
             {to_string(s.at.track), to_string(s.laterDuplicates + 1), sectorId(s.at.id)});
}

// Where a short run stopped, in the user's terms.
std::string whereStopped(const Wording& w, const RunStop& stop) {
    const std::string id = sectorId(stop.at.id);
    const std::string track = to_string(stop.at.track);
    if (stop.status == d88::ReadStatus::kTrackNotInImage) {
        return w(Text::kStopTrackNotInImage, {id, track});
    }
    if (stop.status == d88::ReadStatus::kHeadersRunOn) {
        return w(Text::kStopRunOn, {id, track});
    }
    if (stop.stepBytes == 0) {
        return w(Text::kStopMissing, {id, track});
    }
    return w(Text::kStopShort, {id, track, to_string(stop.stepBytes)});
}

// The states of a run that stopped short of its end.
std::string stoppedText(const Wording& w, const PlanRead& read) {
    using State = PlanRead::State;
    const std::string where = whereStopped(w, read.stop);
    if (read.state == State::kNotWritten) {
        return w(Text::kStoppedNotWritten, {where});
    }
    if (read.state == State::kUnreadable) {
        return w(Text::kStoppedUnreadable,
                 {to_string(read.bytes), to_string(read.runBytes), where});
    }
    return w(Text::kStoppedShort, {to_string(read.bytes), where}) +
           (read.state == State::kShortKeptEarlier ? w(Text::kKeptEarlier) : "");
}

std::string stateText(const Wording& w, const PlanRead& read, const std::string& shownPath) {
    using State = PlanRead::State;
    switch (read.state) {
        case State::kReadError:
            return w(Text::kReadError, {read.failure});
        case State::kIsImage:
            return w(Text::kIsImage, {shownPath});
        case State::kComplete:
            return w(read.kind == PlanRead::Kind::kJoined ? Text::kCompleteJoined
                                                          : Text::kComplete);
        case State::kAlreadyHeld:
            return w(Text::kAlreadyHeld, {to_string(read.fromDisk)});
        case State::kSupplied:
            return w(Text::kSupplied);
        case State::kShort:
        case State::kShortKeptEarlier:
        case State::kNotWritten:
        case State::kUnreadable:
            break;
    }
    return stoppedText(w, read);
}

}  // namespace

// The state goes on the file's line; what its sectors' headers say follows
// it: the first thing joins the file's line, each other starts a line of
// its own, under the state.
std::string troublesText(const Wording& w, const std::vector<DoubtfulSector>& sectors,
                         const std::string& head) {
    std::vector<std::string> troubles;
    for (const DoubtfulSector& s : sectors) {
        if (s.dumpedBadly()) {
            troubles.push_back(dumpTrouble(w, s));
        }
        if (s.laterDuplicates > 0) {
            troubles.push_back(duplicates(w, s));
        }
    }
    std::string text;
    const std::string under(w.width(head), ' ');
    for (std::size_t i = 0; i < troubles.size(); ++i) {
        text += (i == 0 ? w(Text::kButFirst) : '\n' + under + w(Text::kButNext)) + troubles[i];
    }
    return text;
}

void readLine(std::ostream& out, const Wording& w, const PlanRead& read,
              const std::string& shownPath) {
    const std::string head = fileHead(
        w, read.name, read.kind == PlanRead::Kind::kPiece ? w(Text::kPiece) : "", read.length);
    out << head << stateText(w, read, shownPath) << troublesText(w, read.sectors, head) << '\n';
}

}  // namespace d88info::text
