// The text report of one image, up to its summary: the image, each disk,
// and each step of a recognised disk's plan.
#include <cstdio>

#include "cutter/plan_tables.h"
#include "tools/text_printer.h"
#include "tools/text_words.h"

namespace d88info::text {

namespace {

// Each reason uses just the fields that matter to it: the size field for a negative size, the
// failure text for a read error, which is also the one line that gives no byte count.
void ignoredLine(std::ostream& out, const Ignored& ig) {
    const std::string bytes = plural(ig.bytes, "byte", "bytes");
    switch (ig.why) {
        case Ignored::Why::kTrailing:
            wrap(out, 2,
                 "ignored: " + bytes + " after the last disk, from offset " + at(ig.offset) +
                     ": fewer than a disk header (" + std::to_string(d88::kDiskHeaderSize) +
                     " bytes)");
            break;
        case Ignored::Why::kPastMaxDisks:
            wrap(out, 2,
                 "ignored: " + bytes + " after disk " + std::to_string(ig.disk) + ", from offset " +
                     at(ig.offset) + ": d88cut reads no more than " +
                     std::to_string(d88::kMaxDisks) + " disks");
            break;
        case Ignored::Why::kNegativeSize:
            wrap(out, 2,
                 "ignored: " + bytes + " after the header of disk " + std::to_string(ig.disk) +
                     ", whose size field is negative (" + std::to_string(ig.sizeField) +
                     "): d88cut reads no track of it and looks for no disk after it");
            break;
        case Ignored::Why::kPast2GiB:
            wrap(out, 2,
                 "ignored: " + bytes + " from offset " + std::to_string(ig.offset) +
                     " on: a disk there would start past 2 GiB, where d88cut looks for none");
            break;
        case Ignored::Why::kReadError:
            wrap(out, 2,
                 "read error at offset " + at(ig.offset) + ": " + ig.failure +
                     "; no disk after it was looked for");
            break;
    }
}

// What makes a disk's header unlike any D88 disk's, in words: `fatal` for
// what no disk can have, `notes` for damage a real dump may show.
struct HeaderWords {
    std::vector<std::string> fatal;
    std::vector<std::string> notes;
};

// Sorts the findings of a header check into the two lists. The size tests form a chain, so at most
// one thing is said of the size field: too small, else far too large, else cut short. The media
// and write-protect bytes only ever give notes.
HeaderWords describeHeader(const d88::HeaderCheck& check) {
    HeaderWords words;
    const std::string size = std::to_string(check.sizeField);
    if (check.sizeBelowHeader()) {
        words.fatal.push_back("its size field (" + size + ") is smaller than a disk header (" +
                              std::to_string(d88::kDiskHeaderSize) + " bytes)");
    } else if (check.sizeFarPastFile()) {
        words.fatal.push_back("its size field says " + size + " bytes, far more than the " +
                              std::to_string(check.bytesLeft) + " bytes left in the file");
    } else if (check.cutShortBy() > 0) {
        words.notes.push_back("cut short: the file ends " + std::to_string(check.cutShortBy()) +
                              " bytes before the end of the disk (size field " + size + ")");
    }
    // The shared middle of both texts: 3 entries of 164 give "3 of its 164 track offsets point
    // outside the file".
    const std::string of = " of its " + std::to_string(check.trackEntries) + " track offsets";
    std::vector<std::string> offsets;
    if (check.entriesOutside > 0) {
        offsets.push_back(std::to_string(check.entriesOutside) + of + " point outside the file");
    }
    if (check.entriesInHeader > 0) {
        offsets.push_back(std::to_string(check.entriesInHeader) + of + " point into its header");
    }
    // The verdict is on the offsets together, not on one text: both land in fatal or both in
    // notes.
    for (const std::string& text : offsets) {
        (check.offsetsImpossible() ? words.fatal : words.notes).push_back(text);
    }
    if (check.unknownMedia()) {
        words.notes.push_back("its media byte " + hex(check.media) + " is none that D88 defines");
    }
    if (check.oddWriteProtect()) {
        words.notes.push_back("its write-protect byte " + hex(check.writeProtect) +
                              " is neither 0x00 nor 0x10");
    }
    return words;
}

void headerLines(std::ostream& out, const DiskReport& disk) {
    out << "  name " << quoted(disk.name) << '\n';
    out << "  media " << hex(disk.media) << " (" << mediaName(disk.media) << "), write-protect "
        << hex(disk.writeProtect) << ", size " << disk.size << '\n';
    out << "  " << disk.tracksPresent << " of " << d88::kTrackCount << " tracks present";
    if (disk.tracksOutside > 0) {
        out << ", " << disk.tracksOutside << " more pointing outside the disk";
    }
    out << '\n';
    // One fatal finding is enough to call the disk unlike D88; then everything goes into a single
    // sentence, the fatal findings first. Without one, each note stands by itself.
    const HeaderWords check = describeHeader(disk.check);
    if (!check.fatal.empty()) {
        std::vector<std::string> all = check.fatal;
        all.insert(all.end(), check.notes.begin(), check.notes.end());
        wrap(out, 2, "not like a D88 disk: " + joinWith(all, "; "));
    } else {
        for (const std::string& note : check.notes) {
            wrap(out, 2, note);
        }
    }
}

// Lists a track's sector IDs as C/H/R/N, broken into lines of at most 79 columns. A track that was
// merely counted gets its header count instead and returns early.
void idsLine(std::ostream& out, const TrackList& t) {
    // Room for any int: 10 characters before the number, up to 11 for it, the colon and the
    // closing null make 23.
    char head[24];
    std::snprintf(head, sizeof head, "    track %3d:", t.track);
    // As wide as the head, so IDs on later lines stand under those on the first.
    const std::string indent(std::string(head).size(), ' ');
    if (t.kind == TrackList::Kind::kCounted) {
        // A truncated count is a lower bound, hence "more than".
        out << head << ' ' << (t.truncated ? "more than " : "")
            << plural(static_cast<long long>(t.headers), "header", "headers")
            << ", not listed: the listing has reached its limit\n";
        return;
    }
    std::string line = head;
    // No IDs follow in this case, so the line is written as it stands after the loop.
    if (t.headers == 0) {
        line += " no sector header";
    }
    for (const d88::SectorId& id : t.ids) {
        // A long listing is thousands of these: no stream for each.
        char text[64];
        // Four ints of up to 11 characters with their separators take 48, so the text fits and the
        // returned length is what was written.
        const int length = std::snprintf(text, sizeof text, " %d/%d/%d/%d", id.c, id.h, id.r, id.n);
        // Tested before appending, so an ID is not split across lines. After the 14 characters of
        // the head, IDs like " 0/0/1/1" take 8 each: eight of them reach column 78, and the ninth
        // starts a new line.
        if (line.size() + static_cast<std::size_t>(length) > 79) {
            out << line << '\n';
            line = indent;
        }
        line.append(text, static_cast<std::size_t>(length));
    }
    // The loop writes a line only when the next ID does not fit, so the last one is still pending
    // here.
    out << line << '\n';
    // Fewer IDs may be kept than headers were found: 40 headers with 16 IDs give "(and 24 more
    // headers, not listed)". The singular is used for an exact 1 only, not for "more than 1".
    if (t.ids.size() < t.headers) {
        const std::size_t rest = t.headers - t.ids.size();
        out << indent << " (and " << (t.truncated ? "more than " : "") << rest << " more "
            << (rest == 1 && !t.truncated ? "header" : "headers") << ", not listed)\n";
    }
}

// Prints a track, or a run of tracks, that repeats one listed elsewhere as a reference to it;
// other kinds go to idsLine().
void trackLine(std::ostream& out, int disk, const TrackList& t) {
    if (t.kind != TrackList::Kind::kSameAs) {
        idsLine(out, t);
        return;
    }
    // The disk is named only when the matching track is on another one.
    const std::string other = t.sameDisk == disk ? "" : "disk " + std::to_string(t.sameDisk) + " ";
    char head[40];
    if (t.lastTrack == t.track) {
        std::snprintf(head, sizeof head, "    track %3d:", t.track);
        out << head << " same as " << other << "track " << t.sameTrack << '\n';
        return;
    }
    std::snprintf(head, sizeof head, "    tracks %d-%d:", t.track, t.lastTrack);
    out << head << " same as " << other;
    // Either the whole run equals one single track, or it matches a run of the same length: tracks
    // 10-14 that start at sameTrack 3 give "tracks 3-7", as 3 + (14 - 10) is 7.
    if (t.oneTrack) {
        out << "track " << t.sameTrack << '\n';
    } else {
        out << "tracks " << t.sameTrack << '-' << t.sameTrack + (t.lastTrack - t.track) << '\n';
    }
}

void recognitionLine(std::ostream& out, const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    // The place is built from the cutter's own constants, so the message follows them if they
    // change.
    const std::string where = sectorId({cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN}) +
                              " on track " + std::to_string(cutter::kIdTrack);
    switch (r.why) {
        case Why::kNoIdSector:
            // Tells a track that is not in the image from a track that lacks the sector.
            out << "  not recognised: identification sector " << where
                << (r.idTrackNotInImage ? " missing (track not in the image)" : " missing") << '\n';
            break;
        case Why::kIdSectorTooShort:
            out << "  not recognised: identification sector " << where << " has only "
                << plural(r.idBytes, "byte", "bytes") << '\n';
            break;
        case Why::kUnknownIdByte:
            out << "  not recognised: identification byte is " << hex(r.idByte) << " (the set uses";
            // The accepted values come from the table of known disks, so a disk added there shows
            // up in this message.
            for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
                out << ' ' << hex(known.idByte);
            }
            out << ")\n";
            break;
        case Why::kRecognised:
            out << "  recognised: " << r.label << " (identification byte " << hex(r.idByte)
                << ")\n";
            break;
    }
}

// Describes one layout, such as "16 sectors of 256 bytes (R 1-16)". A negative sectorSize marks
// mixed sizes, and equal lowest and highest R are written as one number.
std::string layoutText(const TrackLayout& l) {
    return plural(l.sectors, "sector", "sectors") +
           (l.sectorSize < 0 ? " of mixed sizes"
                             : " of " + std::to_string(l.sectorSize) + " bytes") +
           " (R " + std::to_string(l.lowR) +
           (l.lowR == l.highR ? "" : "-" + std::to_string(l.highR)) + ")";
}

// Says what a disk outside the set looks like, next to what the set's disks hold. The first three
// layouts are spelled out in the order given; the tracks of the rest are added up. Layouts on 40,
// 20, 10, 6 and 4 tracks end in "10 tracks laid out otherwise".
void foreignLine(std::ostream& out, const DiskReport& disk) {
    std::vector<std::string> parts;
    int others = 0;
    for (const TrackLayout& l : disk.foreignLayout) {
        // Tested before a part is added, so the total of the others becomes a fourth part at most.
        if (parts.size() >= 3) {
            others += l.tracks;
        } else if (l.sectors == 0) {
            parts.push_back(plural(l.tracks, "track", "tracks") + " without sectors");
        } else {
            parts.push_back(plural(l.tracks, "track", "tracks") + " of " +
                            (l.moreThan ? "more than " : "") + layoutText(l));
        }
    }
    if (others > 0) {
        parts.push_back(plural(others, "track", "tracks") + " laid out otherwise");
    }
    // For media worded "unknown" the raw byte is shown instead of the name.
    const std::string media = mediaName(disk.media);
    // The N of a sector ID counts doublings of 128 bytes: N 1 is 256 bytes, N 2 is 512.
    wrap(out, 2,
         "not a disk of the set: " +
             (media == "unknown" ? "a disk of media " + hex(disk.media) : "a " + media + " disk") +
             " with " + joinWith(parts, ", ") + "; the set's disks hold sectors " +
             std::to_string(cutter::kFirstSector) + "-" + std::to_string(cutter::kLastSector) +
             " of " + std::to_string(128 << cutter::kIdN) + " bytes on every track");
}

}  // namespace

// Prints a disk from the top down: header, tracks, recognition, then the steps of its plan. An
// unreadable header drops just the header and track lines; the recognition and the steps are still
// printed if the report has them.
void diskText(std::ostream& out, const DiskReport& disk, const std::string& shownPath) {
    out << "\ndisk " << disk.index << " at offset " << at(disk.offset) << '\n';
    if (!disk.headerRead) {
        out << "  its header can no longer be read\n";
    } else {
        headerLines(out, disk);
        for (const TrackList& t : disk.tracks) {
            trackLine(out, disk.index, t);
        }
    }
    if (disk.recognitionShown) {
        recognitionLine(out, disk.recognition);
        // Follows the recognition line and depends on it: a foreign layout is not printed when
        // recognition is not shown.
        if (!disk.foreignLayout.empty()) {
            foreignLine(out, disk);
        }
    }
    for (const PlanRead& read : disk.reads) {
        readLine(out, read, shownPath);
    }
}

// Prints the image's opening lines; the disks follow through diskText(). With no disk, the
// shortness of the file is given as the reason, and the look of the image is not judged.
void imageHead(std::ostream& out, const ImageReport& image, const std::string& shownPath) {
    out << shownPath << ": " << plural(image.diskCount, "disk", "disks") << '\n';
    if (image.diskCount == 0) {
        out << "  no disk: the file is shorter than one disk header (" << d88::kDiskHeaderSize
            << " bytes)\n";
    } else if (!image.looksLikeD88) {
        out << "  this file does not look like a D88 image; below, it is read as d88cut "
               "reads it\n";
    }
    // Outside the chain above, so leftover bytes are also reported for an image without a disk.
    if (image.ignored) {
        ignoredLine(out, *image.ignored);
    }
}

}  // namespace d88info::text
