/*
 * Judges and counts what a run leaves of each file: better compares two results through rank,
 * tally sorts files into counts and lists of names, and ImageReport::file finds one by name,
 * searching from the front.
 */
#include "d88info/report_model.h"

namespace d88info {

namespace {

int rank(Outcome outcome) {
    switch (outcome) {
        case Outcome::kComplete:
            return 2;
        case Outcome::kShort:
            return 1;
        case Outcome::kNotWritten:
            break;
    }
    return 0;
}

}  // namespace

bool better(const FileResult& a, const FileResult& b) {
    const int ra = rank(a.outcome), rb = rank(b.outcome);
    return ra != rb ? ra > rb : a.bytes > b.bytes;
}

Tally tally(const std::vector<SetFileReport>& files) {
    Tally t;
    for (const SetFileReport& file : files) {
        const FileResult& r = file.result;
        if (r.outcome == Outcome::kComplete) {
            ++t.complete;
        } else if (r.outcome == Outcome::kShort) {
            ++t.shortFiles;
            t.incomplete.push_back(file.name);
        } else {
            t.missing.push_back(file.name);
        }
        // Tested apart from the chain above, so a short file that is doubtful is named in both
        // incomplete and doubtful.
        if (r.outcome != Outcome::kNotWritten && r.doubtful) {
            t.doubtful.push_back(file.name);
        }
    }
    return t;
}

const SetFileReport* ImageReport::file(const std::string& name) const {
    for (const SetFileReport& f : files) {
        if (f.name == name) {
            // Points into the vector, so it holds only until files changes.
            return &f;
        }
    }
    return nullptr;
}

}  // namespace d88info
