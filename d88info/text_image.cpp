// The text report of one image, up to its summary: the image, each disk,
// and each step of a recognised disk's plan.
#include <charconv>
#include <string_view>

#include "cutter/disk_plans.h"
#include "d88info/text_printer.h"
#include "d88info/text_words.h"

namespace d88info::text {

namespace {

// What is said of the bytes a scan for disks passed over.
void ignoredWords(std::string& text, const Ignored& ig) {
    text = "ignored: ";
    appendPlural(text, ig.bytes, "byte", "bytes");
    switch (ig.why) {
        case Ignored::Why::kTrailing:
            text += " after the last disk, from offset ";
            appendAt(text, ig.offset);
            text += ": fewer than a disk header (";
            appendNumber(text, d88::kDiskHeaderSize);
            text += " bytes)";
            break;
        case Ignored::Why::kPastMaxDisks:
            text += " after disk ";
            appendNumber(text, ig.disk);
            text += ", from offset ";
            appendAt(text, ig.offset);
            text += ": d88cut reads no more than ";
            appendNumber(text, d88::kMaxDisks);
            text += " disks";
            break;
        case Ignored::Why::kNegativeSize:
            text += " after the header of disk ";
            appendNumber(text, ig.disk);
            text += ", whose size field is negative (";
            appendNumber(text, ig.sizeField);
            text += "): d88cut reads no track of it and looks for no disk after it";
            break;
        case Ignored::Why::kPast2GiB:
            text += " from offset ";
            appendNumber(text, ig.offset);
            text += " on: a disk there would start past 2 GiB, where d88cut looks for none";
            break;
        case Ignored::Why::kReadError:
            break;
    }
}

void ignoredLine(std::ostream& out, const Ignored& ig, std::string& line) {
    if (ig.why == Ignored::Why::kReadError) {
        line = "read error at offset ";
        appendAt(line, ig.offset);
        line += ": ";
        line += ig.failure;
        line += "; no disk after it was looked for";
    } else {
        ignoredWords(line, ig);
    }
    wrap(out, 2, line);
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

// A header's troubles, at most one of each: kept on the stack, since every
// disk has its header checked.
struct TroubleList {
    Trouble items[7] = {};
    std::size_t count = 0;

    void add(Trouble t) { items[count++] = t; }
    const Trouble* begin() const { return items; }
    const Trouble* end() const { return items + count; }
};

// `fatal` for what no disk can have, `notes` for damage a real dump may
// show.
struct HeaderTroubles {
    TroubleList fatal, notes;
};

HeaderTroubles headerTroubles(const d88::HeaderCheck& check) {
    HeaderTroubles found;
    if (check.sizeBelowHeader()) {
        found.fatal.add(Trouble::kSizeBelowHeader);
    } else if (check.sizeFarPastFile()) {
        found.fatal.add(Trouble::kSizeFarPastFile);
    } else if (check.cutShortBy() > 0) {
        found.notes.add(Trouble::kCutShort);
    }
    TroubleList& offsets = check.offsetsImpossible() ? found.fatal : found.notes;
    if (check.entriesOutside > 0) {
        offsets.add(Trouble::kOffsetsOutside);
    }
    if (check.entriesInHeader > 0) {
        offsets.add(Trouble::kOffsetsInHeader);
    }
    if (check.unknownMedia()) {
        found.notes.add(Trouble::kMedia);
    }
    if (check.oddWriteProtect()) {
        found.notes.add(Trouble::kWriteProtect);
    }
    return found;
}

void appendSizeTrouble(std::string& text, Trouble t, const d88::HeaderCheck& check) {
    if (t == Trouble::kSizeBelowHeader) {
        text += "its size field (";
        appendNumber(text, check.sizeField);
        text += ") is smaller than a disk header (";
        appendNumber(text, d88::kDiskHeaderSize);
        text += " bytes)";
    } else if (t == Trouble::kSizeFarPastFile) {
        text += "its size field says ";
        appendNumber(text, check.sizeField);
        text += " bytes, far more than the ";
        appendNumber(text, check.bytesLeft);
        text += " bytes left in the file";
    } else {
        text += "cut short: the file ends ";
        appendNumber(text, check.cutShortBy());
        text += " bytes before the end of the disk (size field ";
        appendNumber(text, check.sizeField);
        text += ')';
    }
}

void appendTrouble(std::string& text, Trouble t, const d88::HeaderCheck& check) {
    switch (t) {
        case Trouble::kOffsetsOutside:
        case Trouble::kOffsetsInHeader:
            appendNumber(
                text, t == Trouble::kOffsetsOutside ? check.entriesOutside : check.entriesInHeader);
            text += " of its ";
            appendNumber(text, check.trackEntries);
            text += t == Trouble::kOffsetsOutside ? " track offsets point outside the file"
                                                  : " track offsets point into its header";
            break;
        case Trouble::kMedia:
            text += "its media byte ";
            appendHex(text, check.media);
            text += " is none that D88 defines";
            break;
        case Trouble::kWriteProtect:
            text += "its write-protect byte ";
            appendHex(text, check.writeProtect);
            text += " is neither 0x00 nor 0x10";
            break;
        default:
            appendSizeTrouble(text, t, check);
    }
}

// A header that no disk can have is told in one sentence with all it
// shows; else each note has a line of its own.
void troubleLines(std::ostream& out, const d88::HeaderCheck& check, std::string& line) {
    const HeaderTroubles found = headerTroubles(check);
    if (found.fatal.count == 0) {
        for (const Trouble t : found.notes) {
            line.clear();
            appendTrouble(line, t, check);
            wrap(out, 2, line);
        }
        return;
    }
    line = "not like a D88 disk: ";
    const char* separator = "";
    for (const TroubleList* list : {&found.fatal, &found.notes}) {
        for (const Trouble t : *list) {
            line += separator;
            appendTrouble(line, t, check);
            separator = "; ";
        }
    }
    wrap(out, 2, line);
}

void headerLines(std::ostream& out, const DiskReport& disk, std::string& line) {
    line = "  name ";
    appendQuoted(line, disk.name);
    line += "\n  media ";
    appendHex(line, disk.media);
    const char* media = d88::mediaName(disk.media);
    line += " (";
    line += media != nullptr ? media : "unknown";
    line += "), write-protect ";
    appendHex(line, disk.writeProtect);
    line += ", size ";
    appendNumber(line, disk.size);
    line += "\n  ";
    appendNumber(line, disk.tracksPresent);
    line += " of ";
    appendNumber(line, d88::kTrackCount);
    line += " tracks present";
    if (disk.tracksOutside > 0) {
        line += ", ";
        appendNumber(line, disk.tracksOutside);
        line += " more pointing outside the disk";
    }
    line += '\n';
    out << line;
    troubleLines(out, disk.check, line);
}

// "    track   7:"
void trackHead(std::string& line, int track) {
    line = "    track ";
    appendPadded(line, track, 3);
    line += ':';
}

// One ID as the listing shows it, " 1/0/3/3": a long listing is thousands
// of them, so each is written straight into `text`.
std::string_view idText(char (&text)[64], const d88::SectorId& id) {
    const int values[] = {id.c, id.h, id.r, id.n};
    char* at = text;
    for (const int value : values) {
        *at = at == text ? ' ' : '/';
        at = std::to_chars(at + 1, text + sizeof text, value).ptr;
    }
    return {text, static_cast<std::size_t>(at - text)};
}

void unlistedLine(std::string& line, const TrackList& t, std::size_t indent) {
    const std::size_t rest = t.headers - t.ids.size();
    line.append(indent, ' ');
    line += " (and ";
    if (t.truncated) {
        line += "more than ";
    }
    appendNumber(line, static_cast<long long>(rest));
    line += rest == 1 && !t.truncated ? " more header" : " more headers";
    line += ", not listed)\n";
}

// The lines of a track are put together whole and written at once.
void idsLine(std::ostream& out, const TrackList& t, std::string& line) {
    trackHead(line, t.track);
    const std::size_t indent = line.size();
    if (t.kind == TrackList::Kind::kCounted) {
        line += t.truncated ? " more than " : " ";
        appendPlural(line, static_cast<long long>(t.headers), "header", "headers");
        line += ", not listed: the listing has reached its limit\n";
        out << line;
        return;
    }
    if (t.headers == 0) {
        line += " no sector header";
    }
    std::size_t lineStart = 0;
    for (const d88::SectorId& id : t.ids) {
        char text[64];
        const std::string_view one = idText(text, id);
        if (line.size() - lineStart + one.size() > 79) {
            line += '\n';
            lineStart = line.size();
            line.append(indent, ' ');
        }
        line += one;
    }
    line += '\n';
    if (t.ids.size() < t.headers) {
        unlistedLine(line, t, indent);
    }
    out << line;
}

void trackLine(std::ostream& out, int disk, const TrackList& t, std::string& line) {
    if (t.kind != TrackList::Kind::kSameAs) {
        idsLine(out, t, line);
        return;
    }
    const bool run = t.lastTrack != t.track;
    if (run) {
        line = "    tracks ";
        appendNumber(line, t.track);
        line += '-';
        appendNumber(line, t.lastTrack);
        line += ':';
    } else {
        trackHead(line, t.track);
    }
    line += " same as ";
    if (t.sameDisk != disk) {
        line += "disk ";
        appendNumber(line, t.sameDisk);
        line += ' ';
    }
    line += run && !t.oneTrack ? "tracks " : "track ";
    appendNumber(line, t.sameTrack);
    if (run && !t.oneTrack) {
        line += '-';
        appendNumber(line, t.sameTrack + (t.lastTrack - t.track));
    }
    line += '\n';
    out << line;
}

// "C 0 H 0 R 1 N 1 on track 0", where the set keeps its identification.
void appendIdSector(std::string& line) {
    appendSectorId(line, {cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN});
    line += " on track ";
    appendNumber(line, cutter::kIdTrack);
}

void recognitionLine(std::ostream& out, const Recognition& r, std::string& line) {
    using Why = cutter::DiskVerdict::Why;
    line = "  ";
    switch (r.why) {
        case Why::kNoIdSector:
            line += "not recognised: identification sector ";
            appendIdSector(line);
            line += r.idTrackNotInImage ? " missing (track not in the image)" : " missing";
            break;
        case Why::kIdSectorTooShort:
            line += "not recognised: identification sector ";
            appendIdSector(line);
            line += " has only ";
            appendPlural(line, r.idBytes, "byte", "bytes");
            break;
        case Why::kUnknownIdByte:
            line += "not recognised: identification byte is ";
            appendHex(line, r.idByte);
            line += " (the set uses";
            for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
                line += ' ';
                appendHex(line, known.idByte);
            }
            line += ')';
            break;
        case Why::kRecognised:
            line += "recognised: ";
            line += r.label;
            line += " (identification byte ";
            appendHex(line, r.idByte);
            line += ')';
            break;
    }
    line += '\n';
    out << line;
}

// "5 sectors of 1024 bytes (R 1-5)"
void appendLayout(std::string& text, const TrackLayout& l) {
    appendPlural(text, l.sectors, "sector", "sectors");
    if (l.sectorSize < 0) {
        text += " of mixed sizes";
    } else {
        text += " of ";
        appendNumber(text, l.sectorSize);
        text += " bytes";
    }
    text += " (R ";
    appendNumber(text, l.lowR);
    if (l.lowR != l.highR) {
        text += '-';
        appendNumber(text, l.highR);
    }
    text += ')';
}

// The three most common layouts, then the tracks of all the others.
void appendLayouts(std::string& text, const std::vector<TrackLayout>& layouts) {
    int others = 0;
    std::size_t told = 0;
    for (const TrackLayout& l : layouts) {
        if (told >= 3) {
            others += l.tracks;
            continue;
        }
        if (told++ > 0) {
            text += ", ";
        }
        appendPlural(text, l.tracks, "track", "tracks");
        if (l.sectors == 0) {
            text += " without sectors";
        } else {
            text += l.moreThan ? " of more than " : " of ";
            appendLayout(text, l);
        }
    }
    if (others > 0) {
        text += ", ";
        appendPlural(text, others, "track", "tracks");
        text += " laid out otherwise";
    }
}

void foreignLine(std::ostream& out, const DiskReport& disk, std::string& line) {
    line = "not a disk of the set: ";
    const char* media = d88::mediaName(disk.media);
    if (media == nullptr) {
        line += "a disk of media ";
        appendHex(line, disk.media);
    } else {
        line += "a ";
        line += media;
        line += " disk";
    }
    line += " with ";
    appendLayouts(line, disk.foreignLayout);
    line += "; the set's disks hold sectors ";
    appendNumber(line, cutter::kFirstSector);
    line += '-';
    appendNumber(line, cutter::kLastSector);
    line += " of ";
    appendNumber(line, 128 << cutter::kIdN);
    line += " bytes on every track";
    wrap(out, 2, line);
}

}  // namespace

void diskText(std::ostream& out, const DiskReport& disk, const std::string& shownPath,
              std::string& line) {
    line = "\ndisk ";
    appendNumber(line, disk.index);
    line += " at offset ";
    appendAt(line, disk.offset);
    line += disk.headerRead ? "\n" : "\n  its header can no longer be read\n";
    out << line;
    if (disk.headerRead) {
        headerLines(out, disk, line);
        for (const TrackList& t : disk.tracks) {
            trackLine(out, disk.index, t, line);
        }
    }
    if (disk.recognitionShown) {
        recognitionLine(out, disk.recognition, line);
        if (!disk.foreignLayout.empty()) {
            foreignLine(out, disk, line);
        }
    }
    for (const PlanRead& read : disk.reads) {
        readLine(out, read, shownPath, line);
    }
}

void imageHead(std::ostream& out, const ImageReport& image, const std::string& shownPath,
               std::string& line) {
    line = shownPath;
    line += ": ";
    appendPlural(line, image.diskCount, "disk", "disks");
    line += '\n';
    if (image.diskCount == 0) {
        line += "  no disk: the file is shorter than one disk header (";
        appendNumber(line, d88::kDiskHeaderSize);
        line += " bytes)\n";
    } else if (!image.looksLikeD88) {
        line +=
            "  this file does not look like a D88 image; below, it is read as d88cut "
            "reads it\n";
    }
    out << line;
    if (image.ignored) {
        ignoredLine(out, *image.ignored, line);
    }
}

}  // namespace d88info::text
