// The text report of one image, up to its summary: the image, each disk,
// and each step of a recognised disk's plan.
#include "cutter/disk_plans.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"
#include "platform/wording.h"

namespace d88info::text {

namespace {

using std::to_string;

// What is said of the bytes a scan for disks passed over.
std::string ignoredText(const Wording& w, const Ignored& ig) {
    // Worded once for the four reasons that quote the count. A read error leaves the switch
    // instead and is told by its offset and the system's reason, in the report's language.
    const std::string bytes = w.counted(ig.bytes, Text::kByteOne, Text::kByteMany);
    switch (ig.why) {
        case Ignored::Why::kTrailing:
            return w(Text::kIgnoredTrailing,
                     {bytes, offsetText(ig.offset), to_string(d88::kDiskHeaderSize)});
        case Ignored::Why::kPastMaxDisks:
            return w(Text::kIgnoredPastMaxDisks,
                     {bytes, to_string(ig.disk), offsetText(ig.offset), to_string(d88::kMaxDisks)});
        case Ignored::Why::kNegativeSize:
            return w(Text::kIgnoredNegativeSize,
                     {bytes, to_string(ig.disk), to_string(ig.sizeField)});
        // Unlike the trailing and too-many-disks cases, this one passes the offset as a plain
        // decimal number, not through offsetText.
        case Ignored::Why::kPast2GiB:
            return w(Text::kIgnoredPast2GiB, {bytes, to_string(ig.offset)});
        case Ignored::Why::kReadError:
            break;
    }
    return w(Text::kScanReadError,
             {offsetText(ig.offset), platform::systemReason(ig.failure, w.language())});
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
    // The troubles keep the order they were pushed in. Whether `fatal` is empty decides the form
    // of the whole message in troubleLines.
    std::vector<Trouble> fatal, notes;
};

// Sorts what the check found into the two lists. The order of the tests is the order in which the
// reader is told of the troubles.
HeaderTroubles headerTroubles(const d88::HeaderCheck& check) {
    HeaderTroubles found;
    // The three size tests exclude each other, so a disk gets at most one trouble about its size,
    // and a size below the header hides the other two.
    if (check.sizeBelowHeader()) {
        found.fatal.push_back(Trouble::kSizeBelowHeader);
    } else if (check.sizeFarPastFile()) {
        found.fatal.push_back(Trouble::kSizeFarPastFile);
    } else if (check.cutShortBy() > 0) {
        found.notes.push_back(Trouble::kCutShort);
    }
    // Both kinds of bad track offset go to the same list. With 3 entries outside, 1 in the header
    // and offsetsImpossible() false, both land in `notes`; were it true, both would be fatal.
    std::vector<Trouble>& offsets = check.offsetsImpossible() ? found.fatal : found.notes;
    if (check.entriesOutside > 0) {
        offsets.push_back(Trouble::kOffsetsOutside);
    }
    if (check.entriesInHeader > 0) {
        offsets.push_back(Trouble::kOffsetsInHeader);
    }
    // An unknown media byte or an odd write-protect byte is only ever a note, so neither can by
    // itself make the header count as unlike a D88 disk's.
    if (check.unknownMedia()) {
        found.notes.push_back(Trouble::kMedia);
    }
    if (check.oddWriteProtect()) {
        found.notes.push_back(Trouble::kWriteProtect);
    }
    return found;
}

// Numbers are read afresh from `check`, so it must be the same check that headerTroubles sorted.
std::string troubleText(const Wording& w, Trouble t, const d88::HeaderCheck& check) {
    switch (t) {
        case Trouble::kSizeBelowHeader:
            return w(Text::kSizeBelowHeader,
                     {to_string(check.sizeField), to_string(d88::kDiskHeaderSize)});
        case Trouble::kSizeFarPastFile:
            return w(Text::kSizeFarPastFile,
                     {to_string(check.sizeField), to_string(check.bytesLeft)});
        case Trouble::kCutShort:
            return w(Text::kCutShort, {to_string(check.cutShortBy()), to_string(check.sizeField)});
        case Trouble::kOffsetsOutside:
            return w(Text::kOffsetsOutside,
                     {to_string(check.entriesOutside), to_string(check.trackEntries)});
        case Trouble::kOffsetsInHeader:
            return w(Text::kOffsetsInHeader,
                     {to_string(check.entriesInHeader), to_string(check.trackEntries)});
        case Trouble::kMedia:
            return w(Text::kUnknownMedia, {hex(check.media)});
        case Trouble::kWriteProtect:
            break;
    }
    return w(Text::kOddWriteProtect, {hex(check.writeProtect)});
}

// A header that no disk can have is told in one sentence with all it
// shows; else each note has a line of its own.
void troubleLines(std::ostream& out, const Wording& w, const d88::HeaderCheck& check) {
    const HeaderTroubles found = headerTroubles(check);
    if (found.fatal.empty()) {
        for (const Trouble t : found.notes) {
            wrap(out, w, 2, troubleText(w, t, check));
        }
        return;
    }
    // Fatal troubles come first, then the notes, all in one list. A size below the header together
    // with an unknown media byte gives two texts, joined by the separator inside a single wrapped
    // sentence.
    std::vector<std::string> all;
    for (const std::vector<Trouble>* list : {&found.fatal, &found.notes}) {
        for (const Trouble t : *list) {
            all.push_back(troubleText(w, t, check));
        }
    }
    wrap(out, w, 2, w(Text::kNotLikeD88, {joined(all, w(Text::kTroubleSeparator))}));
}

void headerLines(std::ostream& out, const Wording& w, const DiskReport& disk) {
    // Null for a media byte without a name. It has to be tested before it becomes a string, since
    // building a std::string from a null pointer is undefined.
    const char* media = d88::mediaName(disk.media);
    out << w(Text::kName, {quotedDiskName(disk.name)}) << '\n'
        << w(Text::kMedia, {hex(disk.media), media != nullptr ? media : w(Text::kMediaUnknown),
                            hex(disk.writeProtect), to_string(disk.size)})
        << '\n';
    // The line is built whole before it is written, so that the part about tracks outside stays on
    // it and Japanese can wrap both together.
    std::string tracks = w.counted(disk.tracksPresent, Text::kTracksHoldOne, Text::kTracksHoldMany);
    if (disk.tracksOutside > 0) {
        tracks += w(Text::kTracksOutside, {to_string(disk.tracksOutside)});
    }
    writeLine(out, w, tracks);
    troubleLines(out, w, disk.check);
}

// "    track   7:"
std::string trackHead(const Wording& w, int track) {
    return w(Text::kTrackHead, {padded(track, 3)});
}

// Meant for a list with more headers than ids, which idsLine checks first. 40 headers with 32 ids
// listed leave 8. When the list was truncated, the header count is only a lower bound, so the rest
// is told as more than that number.
std::string unlisted(const Wording& w, const TrackList& t) {
    const long long rest = static_cast<long long>(t.headers - t.ids.size());
    if (t.truncated) {
        return w(Text::kUnlistedMoreThan, {to_string(rest)});
    }
    return w.counted(rest, Text::kUnlistedOne, Text::kUnlistedMany);
}

// " 1/0/3/3" a sector, in lines of at most 79 columns.
void idsLine(std::ostream& out, const Wording& w, const TrackList& t) {
    std::string line = trackHead(w, t.track);
    // Measured in columns rather than bytes, because a Japanese head takes fewer columns than
    // bytes. Later lines start with this many spaces and so line up under the first id.
    const std::size_t indent = w.width(line);
    const long long headers = static_cast<long long>(t.headers);
    // A track that is only counted gets its number of headers and no ids, all on the head's line.
    if (t.kind == TrackList::Kind::kCounted) {
        out << line
            << (t.truncated ? w(Text::kCountedMoreThan, {to_string(headers)})
                            : w.counted(headers, Text::kCountedOne, Text::kCountedMany))
            << '\n';
        return;
    }
    if (t.headers == 0) {
        line += w(Text::kNoSectorHeader);
    }
    for (const d88::SectorId& id : t.ids) {
        const std::string one = ' ' + to_string(id.c) + '/' + to_string(id.h) + '/' +
                                to_string(id.r) + '/' + to_string(id.n);
        // An id is plain ASCII, so its size is also its width. After a 14-column head, ids of 8
        // columns such as " 1/0/3/3" fit eight times, up to column 78; the ninth would reach 86
        // and starts a new line. Exactly 79 still fits.
        if (w.width(line) + one.size() > 79) {
            out << line << '\n';
            // No extra space is added here, since each id brings its own leading one.
            line = std::string(indent, ' ');
        }
        line += one;
    }
    out << line << '\n';
    if (t.ids.size() < t.headers) {
        out << std::string(indent, ' ') << unlisted(w, t) << '\n';
    }
}

// `disk` is the index of the disk being listed. It is compared with `sameDisk` to decide whether
// the other disk has to be named.
void trackLine(std::ostream& out, const Wording& w, int disk, const TrackList& t) {
    if (t.kind != TrackList::Kind::kSameAs) {
        idsLine(out, w, t);
        return;
    }
    // One entry can stand for a run of tracks, from `track` to `lastTrack`. A single track has
    // both equal and keeps the padded head of the ordinary lines.
    const bool run = t.lastTrack != t.track;
    const std::string head =
        run ? w(Text::kTracksHead, {to_string(t.track), to_string(t.lastTrack)})
            : trackHead(w, t.track);
    const std::string first = to_string(t.sameTrack);
    // The matching run is as long as this one: if tracks 10 to 14 equal those from track 3 on, the
    // last is 3 + (14 - 10) = 7.
    const std::string last = to_string(t.sameTrack + (t.lastTrack - t.track));
    const std::string other = to_string(t.sameDisk);
    std::string same;
    // With `oneTrack` set, the whole run matches the single track `sameTrack`, so `last` is not
    // used and the wording for one track applies, as it does for an entry that is no run.
    if (run && !t.oneTrack) {
        same = t.sameDisk != disk ? w(Text::kSameAsDiskTracks, {other, first, last})
                                  : w(Text::kSameAsTracks, {first, last});
    } else {
        same = t.sameDisk != disk ? w(Text::kSameAsDiskTrack, {other, first})
                                  : w(Text::kSameAsTrack, {first});
    }
    out << head << same << '\n';
}

std::string recognitionText(const Wording& w, const Recognition& r) {
    using Why = cutter::DiskVerdict::Why;
    // Built from the cutter's own constants, so the text follows them if they change.
    const std::string idSector = sectorOnTrack(
        w, {cutter::kIdTrack, {cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN}});
    switch (r.why) {
        case Why::kNoIdSector:
            return w(r.idTrackNotInImage ? Text::kNoIdSectorTrackMissing : Text::kNoIdSector,
                     {idSector});
        case Why::kIdSectorTooShort:
            return w(Text::kIdSectorTooShort,
                     {idSector, w.counted(r.idBytes, Text::kByteOne, Text::kByteMany)});
        case Why::kUnknownIdByte: {
            // Every known byte is added with a space before it, so the list starts with a space.
            std::string known;
            for (const cutter::KnownDisk& disk : cutter::kKnownDisks) {
                known += ' ' + hex(disk.idByte);
            }
            return w(Text::kUnknownIdByte, {hex(r.idByte), known});
        }
        case Why::kRecognised:
            break;
    }
    return w(Text::kRecognised, {r.label, hex(r.idByte)});
}

// "4 tracks of 16 sectors of 256 bytes (R 1-16)"
std::string layoutText(const Wording& w, const TrackLayout& l) {
    const std::string tracks = w.counted(l.tracks, Text::kLayoutTrackOne, Text::kLayoutTrackMany);
    // These two cases return before the sector numbers are looked at: tracks without sectors or
    // unformatted ones are told by their count alone, with no range of R.
    if (l.sectors == 0) {
        return w(Text::kTracksWithoutSectors, {tracks});
    }
    if (l.zeroFilled) {
        return w(Text::kTracksUnformatted, {tracks});
    }
    std::string sectors = w.counted(l.sectors, Text::kSectorOne, Text::kSectorMany);
    // The sector count is a lower bound here, so the counted phrase is itself put inside the "more
    // than" wording.
    if (l.moreThan) {
        sectors = w(Text::kMoreThan, {sectors});
    }
    // A range only when the ends differ: 1 and 16 give "1-16", 5 and 5 give just "5".
    const std::string r = to_string(l.lowR) + (l.lowR != l.highR ? '-' + to_string(l.highR) : "");
    // A negative size marks sectors of differing sizes, for which no single size can be quoted.
    const std::string layout = l.sectorSize < 0
                                   ? w(Text::kSectorsMixed, {sectors, r})
                                   : w(Text::kSectorsSized, {sectors, to_string(l.sectorSize), r});
    return w(Text::kTracksOfLayout, {tracks, layout});
}

// The three most common layouts, then the tracks of all the others.
std::string layoutsText(const Wording& w, const std::vector<TrackLayout>& layouts) {
    // Nothing is sorted here, so the caller's order decides which three layouts are spelled out.
    // With layouts of 70, 5, 3, 1 and 1 tracks, the first three are told and `others` becomes 2.
    std::vector<std::string> told;
    int others = 0;
    for (const TrackLayout& l : layouts) {
        if (told.size() >= 3) {
            // Adds up tracks, not layouts, because the closing phrase counts tracks.
            others += l.tracks;
        } else {
            told.push_back(layoutText(w, l));
        }
    }
    if (others > 0) {
        told.push_back(w(Text::kTracksOtherwise,
                         {w.counted(others, Text::kLayoutTrackOne, Text::kLayoutTrackMany)}));
    }
    return joined(told, w(Text::kLayoutSeparator));
}

void foreignLine(std::ostream& out, const Wording& w, const DiskReport& disk) {
    const char* media = d88::mediaName(disk.media);
    const std::string what = media == nullptr ? w(Text::kDiskOfMediaByte, {hex(disk.media)})
                                              : w(Text::kDiskOfMedia, {media});
    // The last value is a sector size in bytes worked out from its size code N as 128 << N: code 1
    // means 256 bytes, code 3 means 1024.
    wrap(out, w, 2,
         w(Text::kNotOfTheSet,
           {what, layoutsText(w, disk.foreignLayout), to_string(cutter::kFirstSector),
            to_string(cutter::kLastSector), to_string(128 << cutter::kIdN)}));
}

}  // namespace

void diskText(std::ostream& out, const Wording& w, const DiskReport& disk,
              const std::vector<PlanRead>& steps, const std::string& shownPath) {
    out << '\n' << w(Text::kDiskAt, {to_string(disk.index), offsetText(disk.offset)}) << '\n';
    // An unreadable header costs the disk its name, media and track lines, but the recognition and
    // the plan's steps below are still written if there are any.
    if (disk.headerRead) {
        headerLines(out, w, disk);
        for (const TrackList& t : disk.tracks) {
            trackLine(out, w, disk.index, t);
        }
    } else {
        out << w(Text::kHeaderUnreadable) << '\n';
    }
    // The foreign layout is told only beneath a shown recognition line, and only when there is one
    // to tell.
    if (disk.recognitionShown) {
        writeLine(out, w, recognitionText(w, disk.recognition));
        if (!disk.foreignLayout.empty()) {
            foreignLine(out, w, disk);
        }
    }
    for (const PlanRead& read : steps) {
        readLine(out, w, read, shownPath);
    }
}

void imageHead(std::ostream& out, const Wording& w, const ImageReport& image,
               const std::string& shownPath) {
    out << w(Text::kImageHead,
             {shownPath, w.counted(image.diskCount, Text::kDiskOne, Text::kDiskMany)})
        << '\n';
    // At most one of these two lines appears. An image without disks is told as such and is not
    // also called unlike D88.
    if (image.diskCount == 0) {
        writeLine(out, w, w(Text::kNoDisk, {to_string(d88::kDiskHeaderSize)}));
    } else if (!image.record.looksLikeD88()) {
        writeLine(out, w, w(Text::kNotD88));
    }
    // Tested before it is dereferenced, as an image need not have ignored bytes. It is independent
    // of the lines above, so it can follow either of them or neither.
    if (image.ignored) {
        wrap(out, w, 2, ignoredText(w, *image.ignored));
    }
}

}  // namespace d88info::text
