// The text report of one image, up to its summary: the image, each disk,
// and each step of a recognised disk's plan.
#include "cutter/disk_plans.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

using std::to_string;

// What is said of the bytes a scan for disks passed over.
std::string ignoredWords(const Ignored& ig) {
    const std::string bytes = "ignored: " + plural(ig.bytes, "byte", "bytes");
    switch (ig.why) {
        case Ignored::Why::kTrailing:
            return bytes + " after the last disk, from offset " + offsetText(ig.offset) +
                   ": fewer than a disk header (" + to_string(d88::kDiskHeaderSize) + " bytes)";
        case Ignored::Why::kPastMaxDisks:
            return bytes + " after disk " + to_string(ig.disk) + ", from offset " +
                   offsetText(ig.offset) + ": d88cut reads no more than " +
                   to_string(d88::kMaxDisks) + " disks";
        case Ignored::Why::kNegativeSize:
            return bytes + " after the header of disk " + to_string(ig.disk) +
                   ", whose size field is negative (" + to_string(ig.sizeField) +
                   "): d88cut reads no track of it and looks for no disk after it";
        case Ignored::Why::kPast2GiB:
            return bytes + " from offset " + to_string(ig.offset) +
                   " on: a disk there would start past 2 GiB, where d88cut looks for none";
        case Ignored::Why::kReadError:
            break;
    }
    return "read error at offset " + offsetText(ig.offset) + ": " + ig.failure +
           "; no disk after it was looked for";
}

// What makes a disk's header unlike any D88 disk's, in the order it is
// told.
enum class Trouble {
    kSizeBelowHeader,
    kSizeFarPastFile,
    kCutShort,
    kOffsetsOutside,
    kOffsetsInHeader,
    kMedia,
    kWriteProtect,
};

// `fatal` for what no disk can have, `notes` for damage a real dump may
// show.
struct HeaderTroubles {
    std::vector<Trouble> fatal, notes;
};

HeaderTroubles headerTroubles(const d88::HeaderCheck& check) {
    HeaderTroubles found;
    if (check.sizeBelowHeader()) {
        found.fatal.push_back(Trouble::kSizeBelowHeader);
    } else if (check.sizeFarPastFile()) {
        found.fatal.push_back(Trouble::kSizeFarPastFile);
    } else if (check.cutShortBy() > 0) {
        found.notes.push_back(Trouble::kCutShort);
    }
    std::vector<Trouble>& offsets = check.offsetsImpossible() ? found.fatal : found.notes;
    if (check.entriesOutside > 0) {
        offsets.push_back(Trouble::kOffsetsOutside);
    }
    if (check.entriesInHeader > 0) {
        offsets.push_back(Trouble::kOffsetsInHeader);
    }
    if (check.unknownMedia()) {
        found.notes.push_back(Trouble::kMedia);
    }
    if (check.oddWriteProtect()) {
        found.notes.push_back(Trouble::kWriteProtect);
    }
    return found;
}

std::string troubleText(Trouble t, const d88::HeaderCheck& check) {
    switch (t) {
        case Trouble::kSizeBelowHeader:
            return "its size field (" + to_string(check.sizeField) +
                   ") is smaller than a disk header (" + to_string(d88::kDiskHeaderSize) +
                   " bytes)";
        case Trouble::kSizeFarPastFile:
            return "its size field says " + to_string(check.sizeField) +
                   " bytes, far more than the " + to_string(check.bytesLeft) +
                   " bytes left in the file";
        case Trouble::kCutShort:
            return "cut short: the file ends " + to_string(check.cutShortBy()) +
                   " bytes before the end of the disk (size field " + to_string(check.sizeField) +
                   ')';
        case Trouble::kOffsetsOutside:
            return to_string(check.entriesOutside) + " of its " + to_string(check.trackEntries) +
                   " track offsets point outside the file";
        case Trouble::kOffsetsInHeader:
            return to_string(check.entriesInHeader) + " of its " + to_string(check.trackEntries) +
                   " track offsets point into its header";
        case Trouble::kMedia:
            return "its media byte " + hex(check.media) + " is none that D88 defines";
        case Trouble::kWriteProtect:
            break;
    }
    return "its write-protect byte " + hex(check.writeProtect) + " is neither 0x00 nor 0x10";
}

// A header that no disk can have is told in one sentence with all it
// shows; else each note has a line of its own.
void troubleLines(std::ostream& out, const d88::HeaderCheck& check) {
    const HeaderTroubles found = headerTroubles(check);
    if (found.fatal.empty()) {
        for (const Trouble t : found.notes) {
            wrap(out, 2, troubleText(t, check));
        }
        return;
    }
    std::vector<std::string> all;
    for (const std::vector<Trouble>* list : {&found.fatal, &found.notes}) {
        for (const Trouble t : *list) {
            all.push_back(troubleText(t, check));
        }
    }
    wrap(out, 2, "not like a D88 disk: " + joined(all, "; "));
}

void headerLines(std::ostream& out, const DiskReport& disk) {
    const char* media = d88::mediaName(disk.media);
    out << "  name " << quotedDiskName(disk.name) << '\n'
        << "  media " << hex(disk.media) << " (" << (media != nullptr ? media : "unknown")
        << "), write-protect " << hex(disk.writeProtect) << ", size " << disk.size << '\n'
        << "  " << disk.tracksPresent << " of " << d88::kTrackCount << " tracks present";
    if (disk.tracksOutside > 0) {
        out << ", " << disk.tracksOutside << " more pointing outside the disk";
    }
    out << '\n';
    troubleLines(out, disk.check);
}

// "    track   7:"
std::string trackHead(int track) {
    return "    track " + padded(track, 3) + ':';
}

std::string unlistedLine(const TrackList& t, std::size_t indent) {
    const std::size_t rest = t.headers - t.ids.size();
    return std::string(indent, ' ') + " (and " + (t.truncated ? "more than " : "") +
           to_string(rest) + (rest == 1 && !t.truncated ? " more header" : " more headers") +
           ", not listed)\n";
}

// " 1/0/3/3" a sector, in lines of at most 79 columns.
void idsLine(std::ostream& out, const TrackList& t) {
    std::string line = trackHead(t.track);
    const std::size_t indent = line.size();
    if (t.kind == TrackList::Kind::kCounted) {
        out << line << (t.truncated ? " more than " : " ")
            << plural(static_cast<long long>(t.headers), "header", "headers")
            << ", not listed: the listing has reached its limit\n";
        return;
    }
    if (t.headers == 0) {
        line += " no sector header";
    }
    for (const d88::SectorId& id : t.ids) {
        const std::string one = ' ' + to_string(id.c) + '/' + to_string(id.h) + '/' +
                                to_string(id.r) + '/' + to_string(id.n);
        if (line.size() + one.size() > 79) {
            out << line << '\n';
            line = std::string(indent, ' ');
        }
        line += one;
    }
    out << line << '\n';
    if (t.ids.size() < t.headers) {
        out << unlistedLine(t, indent);
    }
}

void trackLine(std::ostream& out, int disk, const TrackList& t) {
    if (t.kind != TrackList::Kind::kSameAs) {
        idsLine(out, t);
        return;
    }
    const bool run = t.lastTrack != t.track;
    const bool tracks = run && !t.oneTrack;
    out << (run ? "    tracks " + to_string(t.track) + '-' + to_string(t.lastTrack) + ':'
                : trackHead(t.track))
        << " same as " << (t.sameDisk != disk ? "disk " + to_string(t.sameDisk) + ' ' : "")
        << (tracks ? "tracks " : "track ") << t.sameTrack
        << (tracks ? '-' + to_string(t.sameTrack + (t.lastTrack - t.track)) : "") << '\n';
}

// "C 0 H 0 R 1 N 1 on track 0", where the set keeps its identification.
std::string idSector() {
    return sectorId({cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN}) + " on track " +
           to_string(cutter::kIdTrack);
}

std::string recognitionText(const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    switch (r.why) {
        case Why::kNoIdSector:
            return "not recognised: identification sector " + idSector() +
                   (r.idTrackNotInImage ? " missing (track not in the image)" : " missing");
        case Why::kIdSectorTooShort:
            return "not recognised: identification sector " + idSector() + " has only " +
                   plural(r.idBytes, "byte", "bytes");
        case Why::kUnknownIdByte: {
            std::string text =
                "not recognised: identification byte is " + hex(r.idByte) + " (the set uses";
            for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
                text += ' ' + hex(known.idByte);
            }
            return text + ')';
        }
        case Why::kRecognised:
            break;
    }
    return "recognised: " + r.label + " (identification byte " + hex(r.idByte) + ')';
}

// "5 sectors of 1024 bytes (R 1-5)"
std::string layoutText(const TrackLayout& l) {
    return plural(l.sectors, "sector", "sectors") +
           (l.sectorSize < 0 ? " of mixed sizes" : " of " + to_string(l.sectorSize) + " bytes") +
           " (R " + to_string(l.lowR) + (l.lowR != l.highR ? '-' + to_string(l.highR) : "") + ')';
}

// The three most common layouts, then the tracks of all the others.
std::string layoutsText(const std::vector<TrackLayout>& layouts) {
    std::vector<std::string> told;
    int others = 0;
    for (const TrackLayout& l : layouts) {
        if (told.size() >= 3) {
            others += l.tracks;
            continue;
        }
        const std::string tracks = plural(l.tracks, "track", "tracks");
        told.push_back(l.sectors == 0
                           ? tracks + " without sectors"
                           : tracks + (l.moreThan ? " of more than " : " of ") + layoutText(l));
    }
    if (others > 0) {
        told.push_back(plural(others, "track", "tracks") + " laid out otherwise");
    }
    return joined(told, ", ");
}

void foreignLine(std::ostream& out, const DiskReport& disk) {
    const char* media = d88::mediaName(disk.media);
    wrap(out, 2,
         "not a disk of the set: " +
             (media == nullptr ? "a disk of media " + hex(disk.media)
                               : std::string("a ") + media + " disk") +
             " with " + layoutsText(disk.foreignLayout) + "; the set's disks hold sectors " +
             to_string(cutter::kFirstSector) + '-' + to_string(cutter::kLastSector) + " of " +
             to_string(128 << cutter::kIdN) + " bytes on every track");
}

}  // namespace

void diskText(std::ostream& out, const DiskReport& disk, const std::string& shownPath) {
    out << "\ndisk " << disk.index << " at offset " << offsetText(disk.offset) << '\n';
    if (disk.headerRead) {
        headerLines(out, disk);
        for (const TrackList& t : disk.tracks) {
            trackLine(out, disk.index, t);
        }
    } else {
        out << "  its header can no longer be read\n";
    }
    if (disk.recognitionShown) {
        out << "  " << recognitionText(disk.recognition) << '\n';
        if (!disk.foreignLayout.empty()) {
            foreignLine(out, disk);
        }
    }
    for (const PlanRead& read : disk.reads) {
        readLine(out, read, shownPath);
    }
}

void imageHead(std::ostream& out, const ImageReport& image, const std::string& shownPath) {
    out << shownPath << ": " << plural(image.diskCount, "disk", "disks") << '\n';
    if (image.diskCount == 0) {
        out << "  no disk: the file is shorter than one disk header (" << d88::kDiskHeaderSize
            << " bytes)\n";
    } else if (!image.looksLikeD88) {
        out << "  this file does not look like a D88 image; below, it is read as d88cut reads "
               "it\n";
    }
    if (image.ignored) {
        wrap(out, 2, ignoredWords(*image.ignored));
    }
}

}  // namespace d88info::text
