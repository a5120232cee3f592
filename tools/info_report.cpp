/*
 * Prints what d88cut would take from each image, and what several images would yield as one. run()
 * opens the images and calls Report::image and then Report::summary for each; image() must come
 * first, as it clears the state that summary() reads. Report::image has cutter::walkImage call
 * back an ImageReport, which prints lines and fills the shared results and facts. For more than
 * one image, JoinedSource presents them as a single source, a second Report walks it with its
 * output discarded, and joinedSummary compares that outcome with the copies kept of each image's
 * own.
 */
#include "tools/info_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "cutter/disk_plans.h"
#include "cutter/plan_walk.h"
#include "d88/header_check.h"
#include "d88cut_version.h"
#include "platform/command_words.h"
#include "platform/file_snapshot.h"
#include "platform/output_file.h"
#include "platform/shown_text.h"

namespace d88info {

namespace {

using cutter::PlanStep;
using cutter::StepKind;

// A real track holds a few dozen sectors at most; past these, a track's
// headers are counted rather than listed, and the walk that counts them
// stops, so that no image can make the listing grow without bound.
constexpr std::size_t kListedHeaders = 32;
constexpr std::size_t kCountedHeaders = 1024;
// Over a whole image, at most this many IDs are listed (about 2 MB of text);
// later tracks say how many headers they have.
constexpr std::size_t kListedPerImage = 1u << 17;
// Enough to tell a track's layout: no real track holds more than about 60
// sectors, even of 128 bytes on a high-density disk.
constexpr std::size_t kLayoutHeaders = 128;

// Follows an error message on its own; --help prints it in front of kHelp, which therefore does
// not repeat the syntax.
const char kUsage[] =
    "Usage: d88info [--sectors] IMAGE...\n"
    "       d88info --help | --version\n";

const char kHelp[] =
    "Tells what d88cut would cut from each D88 image, why files are missing, and\n"
    "what the images would yield joined into one; writes no files.\n"
    "\n"
    "  --sectors  also list the sector IDs (C/H/R/N) of every track\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the report was printed, 1 on an error (a bad argument,\n"
    "an image that cannot be opened or read, output that cannot be written).\n";

// `digits` is a minimum: hex(688, 8) gives 0x000002B0. A negative value prints as its 64-bit two's
// complement, 16 digits, for which the buffer has room.
std::string hex(long long value, int digits = 2) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Offset 688 reads "688 (0x000002B0)": decimal to compare with file sizes, hexadecimal to find the
// place in a hex editor.
std::string at(long long offset) {
    return std::to_string(offset) + " (" + hex(offset, 8) + ")";
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// A disk name as it can be shown on any terminal.
std::string quoted(const char* name) {
    std::string out = "\"";
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        // The quote and the backslash are escaped as well, so the end of the name and the start of
        // an escape cannot be mistaken; a quote within the name shows as \x22.
        if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", ch);
            out += esc;
        }
    }
    return out + "\"";
}

// ImageReport::recognised compares the result with "unknown" to word its line, so that text may
// not be changed here alone.
std::string mediaName(int media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return "unknown";
    }
}

std::string sectorId(const d88::SectorId& id) {
    std::ostringstream os;
    os << "C " << id.c << " H " << id.h << " R " << id.r << " N " << id.n;
    return os.str();
}

// Where a short run stopped, in the user's terms.
std::string whereStopped(const d88::RunResult& run) {
    const std::string id = sectorId(run.stoppedAt.id);
    const std::string track = std::to_string(run.stoppedAt.track);
    if (run.status == d88::ReadStatus::kTrackNotInImage) {
        return id + ": track " + track + " is not in the image";
    }
    // No byte from the sector where the run stopped means that it was not found; some bytes mean
    // that it was there but held fewer than the step needed.
    if (run.stepBytes == 0) {
        return id + " on track " + track + " missing";
    }
    return id + " on track " + track + " short (" + std::to_string(run.stepBytes) + " bytes)";
}

std::vector<std::string> namesOf(const PlanStep& s) {
    // The step that writes the joined file yields that one name; every other step yields the names
    // of the files planned for it, which may be none.
    if (s.kind == StepKind::kWriteJoined) {
        return {cutter::joinedFileName()};
    }
    std::vector<std::string> names;
    for (const cutter::PlannedFile& f : cutter::filesOf(s)) {
        names.push_back(f.name);
    }
    return names;
}

// Writes `text` in lines of at most 79 columns, each starting with `indent`
// spaces, breaking at spaces. Runs of spaces within a line stay as they
// are: a name quoted in the text keeps every character it has.
void wrap(std::ostream& out, std::size_t indent, const std::string& text) {
    std::string line(indent, ' ');
    bool first = true;
    std::size_t at = 0;
    // With <= the loop makes one more turn for a space at the very end, and an empty text still
    // prints one line.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Two spaces in a row give an empty word between them, which adds just its space to the
        // line and so keeps the run of spaces as it was.
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        // A line of 70 columns takes a word of 8, for 79, but not one of 9. A word is never split:
        // one too long for a line gets a line of its own and runs past the limit. Continuation
        // lines are indented by two more.
        if (!first && !word.empty() && line.size() + 1 + word.size() > 79) {
            out << line << '\n';
            line = std::string(indent + 2, ' ');
            first = true;
        }
        if (!first) {
            line += ' ';
        }
        line += word;
        // `first` stays true until the line has a word that is not empty, so a line does not begin
        // with a separating space.
        first = first && word.empty();
    }
    out << line << '\n';
}

std::string joinWith(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) {
        // Whether anything has been written yet decides about the separator, so a single part
        // comes out bare and no parts give "".
        out += (out.empty() ? "" : separator) + p;
    }
    return out;
}

// What the header of a sector says of how it was dumped, if anything is
// amiss: the controller's status, a deleted-data mark, a density other
// than the set's.
std::string sectorTrouble(const d88::SectorHeader& h) {
    std::vector<std::string> what;
    switch (h.status) {
        case 0x00:
            break;
        case 0xA0:
            what.push_back("was dumped with an ID CRC error (status 0xA0)");
            break;
        case 0xB0:
            what.push_back("was dumped with a data CRC error (status 0xB0)");
            break;
        case 0xE0:
            what.push_back("was dumped with its address mark missing (status 0xE0)");
            break;
        case 0xF0:
            what.push_back("was dumped with its data mark missing (status 0xF0)");
            break;
        default:
            what.push_back("was dumped with status " + hex(h.status) + " (not a clean read)");
            break;
    }
    if (h.deleted != 0) {
        what.push_back("carries a deleted-data mark (" + hex(h.deleted) + ")");
    }
    // 0x40 gets its own words; any other value that is not kDoubleDensity is shown as a number,
    // without a meaning given to it.
    if (h.density == 0x40) {
        what.push_back("is recorded as single density (0x40)");
    } else if (h.density != d88::kDoubleDensity) {
        what.push_back("has the density flag " + hex(h.density) + ", not double density");
    }
    // An empty string means that nothing is amiss. runTrouble leaves such sectors out, and a file
    // counts as doubtful only when something remains.
    if (what.empty()) {
        return "";
    }
    const d88::SectorId& id = h.id;
    std::string text = "C " + std::to_string(id.c) + " H " + std::to_string(id.h) + " R " +
                       std::to_string(id.r) + ' ' + joinWith(what, " and ");
    // Only a status other than 0 casts doubt on the bytes themselves. A sector with status 0xB0
    // and a deleted mark gets both phrases joined by "and", then this warning; one with just the
    // mark goes without it.
    if (h.status != 0) {
        text += ": its bytes may be wrong";
    }
    return text;
}

// What the headers of the sectors a run took say of the dump, as the run
// itself noted them.
std::vector<std::string> runTrouble(const d88::RunResult& run) {
    std::vector<std::string> notes;
    for (const d88::SectorNote& note : run.notes) {
        const std::string trouble = sectorTrouble(note.header);
        if (!trouble.empty()) {
            notes.push_back(trouble);
        }
        // The sector used is not among its later duplicates, hence the one added: with two later
        // ones the line says that the track holds 3. A sector can give both this note and the one
        // above.
        if (note.laterDuplicates > 0) {
            notes.push_back("track " + std::to_string(note.at.track) + " holds " +
                            std::to_string(note.laterDuplicates + 1) + " sectors " +
                            sectorId(note.at.id) + ": d88cut takes the first");
        }
    }
    return notes;
}

// How the selected disk's tracks are laid out, when that is not the set's
// layout: "80 tracks of 16 sectors of 256 bytes (R 1-16)".
std::string foreignLayout(d88::D88Image& image) {
    std::map<std::string, int> tracksOf;
    std::map<std::int64_t, std::string> layoutAt;
    for (int t = 0; t < d88::kTrackCount; ++t) {
        if (!image.trackInImage(t)) {
            continue;
        }
        // Track offsets count from the start of their disk, so the disk's own offset is added to
        // get a place in the file.
        const std::int64_t position =
            static_cast<std::int64_t>(image.diskBase()) + image.trackOffset(t);
        // Entries that point at the same data share one layout text, so its headers are read once
        // however many entries lead there. Each entry still counts as a track below.
        auto known = layoutAt.find(position);
        if (known == layoutAt.end()) {
            const d88::TrackListing listing = image.listSectorHeaders(t, kLayoutHeaders);
            std::string layout;
            if (listing.headers.empty()) {
                layout = "no sector";
            } else {
                int size = listing.headers.front().header.dataSize;
                // Low and high start at the wrong ends of the range of a byte, so the first header
                // sets both.
                int low = 255, high = 0;
                for (const d88::PlacedHeader& placed : listing.headers) {
                    // -1 stands for mixed sizes; once it is set, no later header brings a size
                    // back.
                    if (placed.header.dataSize != size) {
                        size = -1;
                    }
                    low = std::min(low, placed.header.id.r);
                    high = std::max(high, placed.header.id.r);
                }
                const std::size_t count = listing.headers.size();
                // For 16 sectors of 256 bytes numbered 1 to 16 the text is "16 sectors of 256
                // bytes (R 1-16)". A single sector number is printed without a range.
                layout = (listing.truncated ? "more than " : "") +
                         plural(static_cast<long long>(count), "sector", "sectors") +
                         (size < 0 ? " of mixed sizes" : " of " + std::to_string(size) + " bytes") +
                         " (R " + std::to_string(low) +
                         (low == high ? "" : "-" + std::to_string(high)) + ")";
            }
            known = layoutAt.emplace(position, layout).first;
        }
        ++tracksOf[known->second];
    }
    // This text is compared with the layouts above as a string, so both must be worded alike to
    // the last character. The size code N stands for 128 << N bytes: 1 is 256, 2 is 512, 3 is
    // 1024.
    const std::string setLayout =
        plural(cutter::kLastSector - cutter::kFirstSector + 1, "sector", "sectors") + " of " +
        std::to_string(128 << cutter::kIdN) + " bytes (R " + std::to_string(cutter::kFirstSector) +
        "-" + std::to_string(cutter::kLastSector) + ")";
    std::vector<std::pair<int, std::string>> layouts;
    for (const auto& [layout, count] : tracksOf) {
        layouts.emplace_back(count, layout);
    }
    // Most frequent first. The map delivered the layouts in alphabetical order and the stable sort
    // keeps that among equal counts, so the same image gives the same text each time.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only the most frequent layout decides: a disk laid out mostly like the set's is not called
    // foreign for a few odd tracks. A disk with no track present returns "" as well.
    if (layouts.empty() || layouts.front().second == setLayout) {
        return "";
    }
    std::vector<std::string> parts;
    int others = 0;
    for (const auto& [count, layout] : layouts) {
        // Three layouts are spelled out and the rest summed: counts of 70, 5, 3, 1 and 1 end in "2
        // tracks laid out otherwise".
        if (parts.size() < 3) {
            parts.push_back(plural(count, "track", "tracks") +
                            (layout == "no sector" ? " without sectors" : " of " + layout));
        } else {
            others += count;
        }
    }
    if (others > 0) {
        parts.push_back(plural(others, "track", "tracks") + " laid out otherwise");
    }
    return joinWith(parts, ", ");
}

// What makes a disk's header unlike any D88 disk's, in words: `fatal` for
// what no disk can have, `notes` for damage a real dump may show.
struct HeaderWords {
    std::vector<std::string> fatal;
    std::vector<std::string> notes;
};

// Puts the findings of checkHeader into words and sorts them by weight. diskReached prints one
// combined line when `fatal` has an entry, and otherwise a line for each note.
HeaderWords describeHeader(const d88::HeaderCheck& check) {
    HeaderWords words;
    const std::string size = std::to_string(check.sizeField);
    // The three findings about the size field exclude each other here: the first that holds is the
    // one reported, so a size too small for a header is not also called cut short.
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
    const std::string of = " of its " + std::to_string(check.trackEntries) + " track offsets";
    std::vector<std::string> offsets;
    if (check.entriesOutside > 0) {
        offsets.push_back(std::to_string(check.entriesOutside) + of + " point outside the file");
    }
    if (check.entriesInHeader > 0) {
        offsets.push_back(std::to_string(check.entriesInHeader) + of + " point into its header");
    }
    // Bad track offsets go into one list or the other together: offsetsImpossible() judges the
    // table as a whole, not each kind of bad entry.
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

// Turns the walk of one image into the report's lines.
class ImageReport final : public cutter::ImageSink {
  public:
    ImageReport(std::ostream& out, bool listSectors, const std::string& path, d88::D88Image& image,
                std::map<std::string, FileResult>& results, ImageFacts& facts)
        : out_(out),
          listSectors_(listSectors),
          path_(path),
          image_(image),
          results_(results),
          facts_(facts) {}

    // Sets selected_, index_ and noDiskHeader_, which the other callbacks read for the disk at
    // hand; those would speak of the wrong disk if they were called before this one.
    void diskReached(int index, bool selected) override {
        selected_ = selected;
        index_ = index;
        out_ << "\ndisk " << index << " at offset " << at(image_.diskOffset(index)) << '\n';
        // noDiskHeader_ is not updated on this way out; recognised() returns early on the same
        // flag and does not look at it.
        if (!selected) {
            out_ << "  its header can no longer be read\n";
            return;
        }
        int present = 0, outside = 0;
        for (int t = 0; t < d88::kTrackCount; ++t) {
            // A track entry of 0 means no track and is not counted as a fault; any other entry
            // that is not in the image counts as pointing outside.
            if (image_.trackInImage(t)) {
                ++present;
            } else if (image_.trackOffset(t) != 0) {
                ++outside;
            }
        }
        out_ << "  name " << quoted(image_.diskName()) << '\n';
        out_ << "  media " << hex(image_.mediaType()) << " (" << mediaName(image_.mediaType())
             << "), write-protect " << hex(image_.writeProtect()) << ", size " << image_.diskSize()
             << '\n';
        out_ << "  " << present << " of " << d88::kTrackCount << " tracks present";
        if (outside > 0) {
            out_ << ", " << outside << " more pointing outside the disk";
        }
        out_ << '\n';
        const HeaderWords check = describeHeader(d88::checkHeader(image_));
        noDiskHeader_ = !check.fatal.empty();
        // With a fatal finding the notes follow in the same sentence, since they then speak of the
        // same broken header and not of separate damage.
        if (!check.fatal.empty()) {
            std::vector<std::string> all = check.fatal;
            all.insert(all.end(), check.notes.begin(), check.notes.end());
            wrap(out_, 2, "not like a D88 disk: " + joinWith(all, "; "));
        } else {
            for (const std::string& note : check.notes) {
                wrap(out_, 2, note);
            }
        }
        if (listSectors_) {
            sectorLists();
        }
    }

    void recognised(int, const cutter::DiskVerdict& verdict) override {
        if (!selected_) {
            return;
        }
        using Why = cutter::DiskVerdict::Why;
        const std::string where =
            sectorId({cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN}) + " on track " +
            std::to_string(cutter::kIdTrack);
        switch (verdict.why) {
            case Why::kNoIdSector:
                out_ << "  not recognised: identification sector " << where
                     << (verdict.idRead.status == d88::ReadStatus::kTrackNotInImage
                             ? " missing (track not in the image)"
                             : " missing")
                     << '\n';
                break;
            case Why::kIdSectorTooShort:
                out_ << "  not recognised: identification sector " << where << " has only "
                     << verdict.idRead.bytes << (verdict.idRead.bytes == 1 ? " byte" : " bytes")
                     << '\n';
                break;
            case Why::kUnknownIdByte:
                out_ << "  not recognised: identification byte is " << hex(verdict.idByte)
                     << " (the set uses";
                for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
                    out_ << ' ' << hex(known.idByte);
                }
                out_ << ")\n";
                break;
            case Why::kRecognised:
                out_ << "  recognised: " << verdict.disk->label << " (identification byte "
                     << hex(verdict.idByte) << ")\n";
                // The label is remembered even when none of the disk's files can be read, so that
                // joinedSummary can tell a disk that is absent from one that yields nothing.
                facts_.disksSeen.insert(verdict.disk->label);
                break;
        }
        // A header that is no disk's has said so already; for a disk of
        // another system, what it holds tells that it is not damage.
        if (verdict.disk == nullptr && !noDiskHeader_) {
            const std::string layout = foreignLayout(image_);
            const int media = image_.mediaType();
            // An empty layout means that the tracks look like the set's or that there are none;
            // neither shows a disk of another system, so nothing is added.
            if (!layout.empty()) {
                wrap(out_, 2,
                     "not a disk of the set: " +
                         (mediaName(media) == "unknown" ? "a disk of media " + hex(media)
                                                        : "a " + mediaName(media) + " disk") +
                         " with " + layout + "; the set's disks hold sectors " +
                         std::to_string(cutter::kFirstSector) + "-" +
                         std::to_string(cutter::kLastSector) + " of " +
                         std::to_string(128 << cutter::kIdN) + " bytes on every track");
            }
        }
    }

    void file(const cutter::FileRead& f) override {
        // A reference into the map: what is assigned to it below is what summary() and the joined
        // comparison see. The branches that leave it alone keep the outcome of an earlier disk.
        FileResult& result = results_[f.name];
        if (f.run.status == d88::ReadStatus::kReadError) {
            fileLine(f.name, f.length,
                     "not written: error reading the image: " + image_.readFailure());
            return;
        }
        const std::vector<std::string> trouble = runTrouble(f.run);
        // Tested before completeness, because d88cut refuses this name however good the data is.
        // With no usable byte there is nothing to write, and the reason printed is where the run
        // stopped.
        if (f.usable > 0 && isImage(f.name)) {
            fileLine(f.name, f.length, "not written: it is the image being read (" + path_ + ")");
        } else if (f.usable >= f.length) {
            fileLine(f.name, f.length, "complete", trouble);
            // A later complete copy takes the place of an earlier one, so the disk number kept is
            // that of the last disk to supply the file whole.
            result = FileResult{Outcome::kComplete, f.length, index_, -1, !trouble.empty()};
        } else if (f.usable > 0) {
            std::string state =
                "short, " + std::to_string(f.usable) + " read: " + whereStopped(f.run);
            // d88cut does not replace a complete file with a damaged copy.
            if (result.outcome == Outcome::kComplete) {
                state += "; the complete copy from an earlier disk is kept";
            } else {
                // Between two short copies the later one counts, even if it has fewer bytes: 512
                // bytes from disk 0 give way to 256 from disk 1.
                result = FileResult{Outcome::kShort, f.usable, index_, -1, !trouble.empty()};
            }
            fileLine(f.name, f.length, state, trouble);
        } else {
            // Not written here; a file of that name from an earlier disk stays.
            fileLine(f.name, f.length, "not written: " + whereStopped(f.run), trouble);
        }
    }

    void piece(const cutter::PieceRead& p) override {
        const std::string name = cutter::joinedFileName() + " piece";
        // Slot 1 is Disk A's piece and slot 0 Disk C's, in pieceDisk_ and pieceDoubtful_ alike;
        // joined() relies on the same order.
        const std::size_t which = p.piece.part == cutter::JoinPart::kDiskA ? 1 : 0;
        // The piece held from an earlier disk stays, and the line names that disk from pieceDisk_,
        // which was set when the piece was captured.
        if (p.alreadyHeld) {
            fileLine(name, p.piece.takeBytes,
                     "already taken from disk " + std::to_string(pieceDisk_[which]));
            return;
        }
        const std::vector<std::string> trouble = runTrouble(p.run);
        if (p.captured) {
            pieceDisk_[which] = index_;
            // Kept until the joined file is made, as that file is doubtful when either of its
            // pieces is.
            pieceDoubtful_[which] = !trouble.empty();
            (which == 1 ? facts_.diskAPiece : facts_.diskCPiece) = true;
            fileLine(name, p.piece.takeBytes, "supplied by this disk", trouble);
        } else {
            // The line is headed by the bytes to be taken, while the count here is against the
            // bytes the whole run reads, so the two figures may differ.
            fileLine(name, p.piece.takeBytes,
                     "cannot be read, " + std::to_string(p.run.bytes) + " of " +
                         std::to_string(p.piece.runBytes) + ": " + whereStopped(p.run),
                     trouble);
        }
    }

    void joined(const cutter::JoinedFile& j) override {
        if (isImage(j.name)) {
            fileLine(j.name, j.length, "not written: it is the image being read (" + path_ + ")");
            return;
        }
        fileLine(j.name, j.length, "complete (joined)");
        // The joined file comes from two disks: Disk C's number goes in the first place and Disk
        // A's in the second, which is -1 for other files.
        results_[j.name] = FileResult{Outcome::kComplete, j.length, pieceDisk_[0], pieceDisk_[1],
                                      pieceDoubtful_[0] || pieceDoubtful_[1]};
    }

  private:
    // Compares names only: Report::image has already put into namesOfImage those names of the set
    // that lead to the very file being read.
    bool isImage(const std::string& name) const {
        const auto& names = facts_.namesOfImage;
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // The state goes on the file's line; what its sectors' headers say
    // follows it, one sector a line.
    void fileLine(const std::string& name, int length, const std::string& state,
                  const std::vector<std::string>& trouble = {}) {
        char head[48];
        // The name is padded to 12 columns and the length to 5, so the states line up under each
        // other, as they do in joinedSummary, which uses the same format.
        std::snprintf(head, sizeof head, "    %-12s %5d bytes  ", name.c_str(), length);
        out_ << head << state;
        for (std::size_t i = 0; i < trouble.size(); ++i) {
            // The first remark follows the state after ", but"; each further one starts a line of
            // its own with "and", below the place where the state began.
            if (i > 0) {
                out_ << '\n' << std::string(std::strlen(head), ' ') << "and";
            } else {
                out_ << ", but";
            }
            out_ << ' ' << trouble[i];
        }
        out_ << '\n';
    }

    void sectorLists() {
        // Tracks are known by where their data is, so that entries pointing
        // at one track, on this disk or an earlier one, list it once.
        std::vector<Alias> alias(d88::kTrackCount);
        // The first pass fills `alias` before anything is printed, since the second looks ahead to
        // the tracks that follow.
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (!image_.trackInImage(t)) {
                continue;
            }
            const std::int64_t position =
                static_cast<std::int64_t>(image_.diskBase()) + image_.trackOffset(t);
            // emplace keeps the entry already there, so a position stays tied to the first disk
            // and track found at it. The map lasts for the whole image, which is how a track of an
            // earlier disk is recognised.
            const auto seen = listedAt_.emplace(position, Alias{index_, t});
            if (!seen.second) {
                alias[static_cast<std::size_t>(t)] =
                    Alias{seen.first->second.disk, seen.first->second.track};
            }
        }
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (!image_.trackInImage(t)) {
                continue;
            }
            const Alias first = alias[static_cast<std::size_t>(t)];
            // A track of -1 means that this entry is the first to lead to its position, so its
            // headers are listed in full.
            if (first.track < 0) {
                listTrack(t);
                continue;
            }
            // A run of tracks that are all one earlier track, or each the
            // one after the last, is one line.
            int last = t;
            bool same = true, shifted = true;
            while (last + 1 < d88::kTrackCount && image_.trackInImage(last + 1)) {
                const Alias next = alias[static_cast<std::size_t>(last + 1)];
                const int step = last + 1 - t;
                same = same && next.disk == first.disk && next.track == first.track;
                shifted = shifted && next.disk == first.disk && next.track == first.track + step;
                if (next.track < 0 || (!same && !shifted)) {
                    break;
                }
                ++last;
            }
            const std::string disk =
                first.disk == index_ ? "" : "disk " + std::to_string(first.disk) + " ";
            char head[40];
            if (last == t) {
                std::snprintf(head, sizeof head, "    track %3d:", t);
                out_ << head << " same as " << disk << "track " << first.track << '\n';
            } else {
                std::snprintf(head, sizeof head, "    tracks %d-%d:", t, last);
                out_ << head << " same as " << disk;
                if (same) {
                    out_ << "track " << first.track << '\n';
                } else {
                    out_ << "tracks " << first.track << '-' << first.track + (last - t) << '\n';
                }
            }
            // Takes the loop past the tracks just covered, so none of them gets a second line.
            t = last;
        }
    }

    void listTrack(int t) {
        char head[24];
        std::snprintf(head, sizeof head, "    track %3d:", t);
        const std::string indent(std::strlen(head), ' ');
        // The limit is tested before a track and not within it, so a track once begun still lists
        // up to kListedHeaders IDs. Past the limit the headers are read only to be counted.
        if (listed_ >= kListedPerImage) {
            const d88::TrackListing count = image_.listSectorHeaders(t, kCountedHeaders);
            out_ << head << ' ' << (count.truncated ? "more than " : "")
                 << plural(static_cast<long long>(count.headers.size()), "header", "headers")
                 << ", not listed: the listing has reached its limit\n";
            return;
        }
        // More headers are read than are shown, so that the rest can be counted: of 40 headers, 32
        // are listed and "and 8 more headers" follows.
        const d88::TrackListing listing = image_.listSectorHeaders(t, kCountedHeaders);
        std::string line = head;
        if (listing.headers.empty()) {
            line += " no sector header";
        }
        const std::size_t shown = std::min(listing.headers.size(), kListedHeaders);
        for (std::size_t i = 0; i < shown; ++i) {
            const d88::SectorId& id = listing.headers[i].header.id;
            std::ostringstream text;
            text << ' ' << id.c << '/' << id.h << '/' << id.r << '/' << id.n;
            // Each ID carries its leading space, and a continuation line starts with the blanks of
            // `indent`, so the IDs stay in line under the first row.
            if (line.size() + text.str().size() > 79) {
                out_ << line << '\n';
                line = indent;
            }
            line += text.str();
        }
        listed_ += shown;
        out_ << line << '\n';
        if (shown < listing.headers.size()) {
            // When the count itself stopped at 1024 headers, the remainder of 992 is just a lower
            // bound and is printed as "more than 992 more headers".
            const std::size_t rest = listing.headers.size() - shown;
            out_ << indent << " (and " << (listing.truncated ? "more than " : "") << rest
                 << " more " << (rest == 1 && !listing.truncated ? "header" : "headers")
                 << ", not listed)\n";
        }
    }

    // The defaults mean that the track is no alias; sectorLists tests `track` for this.
    struct Alias {
        int disk = -1, track = -1;
    };

    std::ostream& out_;
    bool listSectors_;
    // A reference, not a copy: Report::image passes its member shown_, which outlives the walk. A
    // temporary string here would dangle.
    const std::string& path_;
    d88::D88Image& image_;
    std::map<std::string, FileResult>& results_;
    ImageFacts& facts_;
    bool selected_ = false;
    int index_ = 0;
    bool noDiskHeader_ = false;    // the header of the disk reached can be no disk's
    int pieceDisk_[2] = {-1, -1};  // disk of the Disk C and Disk A pieces
    bool pieceDoubtful_[2] = {false, false};
    std::map<std::int64_t, Alias> listedAt_;  // tracks listed, by file offset
    std::size_t listed_ = 0;
};

// What a scan left out, one line each.
void ignoredData(std::ostream& out, d88::D88Image& image) {
    const int count = image.diskCount();
    const std::int64_t size = image.imageSize();
    const std::int64_t end = image.scanEndOffset();
    switch (image.scanEnd()) {
        case d88::ScanEnd::kNoHeader:
            // Bytes left over matter only after a disk; an image with no disk at all gets its own
            // message from Report::image.
            if (count > 0 && end < size) {
                wrap(out, 2,
                     "ignored: " + plural(size - end, "byte", "bytes") +
                         " after the last disk, from offset " + at(end) +
                         ": fewer than a disk header (" + std::to_string(d88::kDiskHeaderSize) +
                         " bytes)");
            }
            break;
        case d88::ScanEnd::kMaxDisks:
            if (end < size) {
                wrap(out, 2,
                     "ignored: " + plural(size - end, "byte", "bytes") + " after disk " +
                         std::to_string(count - 1) + ", from offset " + at(end) +
                         ": d88cut reads no more than " + std::to_string(d88::kMaxDisks) +
                         " disks");
            }
            break;
        // The size field is not kept by the scan, so the last disk is selected again to read it.
        // This changes the image's selected disk, and the caller cannot count on the earlier
        // choice afterwards.
        case d88::ScanEnd::kBadSize: {
            const int last = count - 1;
            const std::int64_t base = image.diskOffset(last);
            image.selectDisk(last);
            const std::int64_t field = image.diskSize();
            if (field < 0) {
                const std::int64_t from = base + static_cast<std::int64_t>(d88::kDiskHeaderSize);
                // The last header may itself reach to the end of the file, so the remainder is
                // kept from going below zero.
                wrap(out, 2,
                     "ignored: " + plural(std::max<std::int64_t>(size - from, 0), "byte", "bytes") +
                         " after the header of disk " + std::to_string(last) +
                         ", whose size field is negative (" + std::to_string(field) +
                         "): d88cut reads no track of it and looks for no disk after it");
            } else if (base + field < size) {
                wrap(out, 2,
                     "ignored: " + plural(size - (base + field), "byte", "bytes") +
                         " from offset " + std::to_string(base + field) +
                         " on: a disk there would start past 2 GiB, where d88cut looks for "
                         "none");
            }
            break;
        }
        case d88::ScanEnd::kReadError:
            wrap(out, 2,
                 "read error at offset " + at(end) + ": " + image.readFailure() +
                     "; no disk after it was looked for");
            break;
    }
}

// A stream that keeps nothing: the walk of the joined images is summed up,
// not reported disk by disk.
class NullBuffer : public std::streambuf {
  protected:
    // Returning anything but end-of-file, and all of `n` below, tells the stream that the output
    // was taken; otherwise it would go into a failed state.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// One image, once its own report is done, as the report of the images
// joined needs it. Images are opened one at a time, so that any number of
// them can be given: a file is opened again when the images joined are
// read, a pipe's bytes are kept, since a pipe can be read only once.
struct Reported {
    std::string path;
    std::unique_ptr<d88::ImageFile> held;  // a pipe's bytes; none for a file
    platform::FileSnapshot snapshot;       // the file as it was reported
    // Copies, not references: the one Report clears its own results and facts when it starts on
    // the next image.
    std::map<std::string, FileResult> results;
    ImageFacts facts;
    d88::ScanEnd scanEnd = d88::ScanEnd::kNoHeader;
    std::int64_t scanEndOffset = 0;
    // The length as reported; JoinedSource derives from it where the next image starts.
    std::int64_t size = 0;
};

// An opened image file as the reader reads it; the ImageFile keeps a window
// of its own.
class SharedSource final : public d88::ByteSource {
  public:
    // Holds a reference only, so the ImageFile has to outlive the reader that owns this source;
    // run() declares the file first for that reason.
    explicit SharedSource(d88::ImageFile& file) : file_(file) {}
    std::int64_t size() const override { return file_.size(); }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        return file_.readAt(offset, out, length);
    }
    std::string failure() const override { return file_.failure(); }
    std::FILE* stream() const override { return file_.stream(); }
    bool windowed() const override { return false; }

  private:
    d88::ImageFile& file_;
};

// The images laid end to end, as `cat` would join them. At most one of the
// files is open at a time; each is checked to be the file reported, as it
// was, when it is opened again.
class JoinedSource final : public d88::ByteSource {
  public:
    explicit JoinedSource(std::vector<Reported>& parts) : parts_(parts) {
        for (const Reported& part : parts_) {
            // Running total of the sizes: images of 1000, 500 and 200 bytes start at 0, 1000 and
            // 1500, and the whole is 1700 long.
            starts_.push_back(size_);
            size_ += part.size;
        }
    }
    std::int64_t size() const override { return size_; }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        d88::ByteRead total;
        // A read may cross from one image into the next: with images of 1000 and 500 bytes, 300
        // bytes from offset 900 take 100 from the first and 200 from the second. Past the last
        // image the loop ends with fewer bytes and no failure.
        for (std::size_t i = 0; i < parts_.size() && total.bytes < length; ++i) {
            const std::int64_t from = offset + static_cast<std::int64_t>(total.bytes);
            const std::int64_t end = starts_[i] + parts_[i].size;
            if (from < starts_[i] || from >= end) {
                continue;
            }
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
                end - from, static_cast<std::int64_t>(length - total.bytes)));
            d88::ImageFile* file = partFile(i);
            const d88::ByteRead got = file != nullptr
                                          ? file->readAt(from - starts_[i], out + total.bytes, want)
                                          : d88::ByteRead{0, true};
            total.bytes += got.bytes;
            // `want` never reaches past the size reported for the part, so fewer bytes than that
            // mean that the file failed or changed, not that the data ended.
            if (got.failed || got.bytes < want) {
                total.failed = true;
                // The first failure is kept, as the reads after it may fail only in its wake.
                if (failure_.empty()) {
                    failure_ = platform::escapedForDisplay(parts_[i].path) +
                               (file != nullptr ? ": " + file->failure() : " " + reopenFailure_);
                }
                break;
            }
        }
        return total;
    }
    std::string failure() const override { return failure_; }
    // Index of the part that holds `offset`.
    std::size_t partAt(std::int64_t offset) const {
        std::size_t part = 0;
        // A start equal to `offset` belongs to the later part, so with starts 0 and 1000 the
        // offset 1000 gives part 1. An empty image is passed over in the same way.
        while (part + 1 < starts_.size() && starts_[part + 1] <= offset) {
            ++part;
        }
        return part;
    }

  private:
    // The open file of part `i`, opening it in place of the one open
    // before; nullptr when it cannot be opened or is no longer what it was.
    d88::ImageFile* partFile(std::size_t i) {
        Reported& part = parts_[i];
        // A pipe's ImageFile is kept for the whole run, so it is neither opened again nor compared
        // with a snapshot.
        if (part.held != nullptr) {
            return part.held.get();
        }
        // A part that failed to open has its index in openPart_ too, with open_ closed: repeated
        // reads fail at once instead of trying the file each time.
        if (openPart_ == i) {
            return open_.isOpen() ? &open_ : nullptr;
        }
        openPart_ = i;
        if (open_.open(part.path.c_str()) != d88::OpenStatus::kOpened) {
            reopenFailure_ = "cannot be opened again: " + open_.failure();
            open_.close();
            return nullptr;
        }
        // The starts of all later parts rest on the recorded sizes, and the comparison on the
        // recorded results; a file changed since then would make both wrong, so it is refused.
        if (!platform::sameContents(platform::snapshotOf(open_.stream()), part.snapshot)) {
            reopenFailure_ = "is no longer the file reported above";
            open_.close();
            return nullptr;
        }
        return &open_;
    }

    std::vector<Reported>& parts_;
    std::vector<std::int64_t> starts_;
    std::int64_t size_ = 0;
    d88::ImageFile open_;
    // The largest index, which no part has, stands for none opened yet.
    std::size_t openPart_ = static_cast<std::size_t>(-1);
    std::string reopenFailure_;
    std::string failure_;
};

// "a", "a and b", "a, b and c".
std::string joinAnd(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A part's place decides what goes before it: nothing before the first, " and " before the
        // last, a comma otherwise.
        out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return out;
}

std::string quotedName(const std::string& name) {
    return '"' + platform::escapedForDisplay(name) + '"';
}

// A name the printed commands may write, and the names passed over for it.
struct ChosenName {
    std::string name;
    std::vector<std::string> passedOver;  // "set.d88 exists already", …
};

// Names for the files the commands write: none of the images, by name or
// by identity (so ./x, an absolute path, a symlink or a hard link to an
// image all count), none that exists in the current directory, and none
// chosen before, so that no printed command overwrites anything.
class NameChooser {
  public:
    NameChooser(std::vector<std::string> inputs, std::vector<platform::FileIdentity> identities)
        : inputs_(std::move(inputs)), identities_(std::move(identities)) {}

    // The first free name of `stem` + ".d88", `stem` + "-2.d88", …
    ChosenName choose(const std::string& stem) {
        ChosenName chosen;
        // For the stem "set" the names tried are set.d88, set-2.d88, set-3.d88 and so on. Those
        // refused are kept with their reason, so the user learns why the plain name was not used.
        for (int n = 1;; ++n) {
            const std::string name =
                n == 1 ? stem + ".d88" : stem + "-" + std::to_string(n) + ".d88";
            const char* why = whyTaken(name);
            if (why == nullptr) {
                chosen.name = name;
                taken_.push_back(name);
                return chosen;
            }
            // The reasons start with a space, so name and reason join into a phrase such as
            // "set.d88 exists already".
            chosen.passedOver.push_back(name + why);
        }
    }

  private:
    const char* whyTaken(const std::string& name) const {
        if (std::find(taken_.begin(), taken_.end(), name) != taken_.end()) {
            return " is named already";
        }
        const platform::FileIdentity identity = platform::identityOf(name.c_str());
        const bool input =
            std::find(inputs_.begin(), inputs_.end(), name) != inputs_.end() ||
            std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
        // Asked before mere existence, since an image being joined exists as well and this reason
        // tells the user more.
        if (input) {
            return " is an image being joined";
        }
        std::error_code error;
        // Anything of that name, a dangling symlink too: a redirection would
        // write through it.
        const bool exists = std::filesystem::exists(std::filesystem::symlink_status(
                                std::filesystem::u8path(name), error)) ||
                            (error && error != std::errc::no_such_file_or_directory);
        // An error other than a missing file, such as a directory that may not be searched, counts
        // as existing: if it cannot be found out, another name is used.
        return exists ? " exists already" : nullptr;
    }

    std::vector<std::string> inputs_;
    std::vector<platform::FileIdentity> identities_;
    std::vector<std::string> taken_;
};

// A pipe gives its bytes once: the commands name a file that the user saves
// them to first, and a line says so.
std::string pathForCommands(std::ostream& out, const std::string& path, bool fromPipe,
                            NameChooser& names, const std::string& stem) {
    if (!fromPipe) {
        return path;
    }
    // The name comes from the same chooser as the target's, so the file the pipe is saved to and
    // the joined image cannot be one file.
    const ChosenName standIn = names.choose(stem);
    std::string text = platform::escapedForDisplay(path) +
                       " is a pipe: save what it gives to a file first, here " + standIn.name;
    if (!standIn.passedOver.empty()) {
        text += " (" + joinAnd(standIn.passedOver) + ")";
    }
    wrap(out, 4, text + ".");
    // The caller puts the returned name in the pipe's place, so the commands printed afterwards
    // read the saved file.
    return standIn.name;
}

// The commands that join `paths` into `target`, where they can be printed
// so that what shows on the screen is what runs.
void joinCommands(std::ostream& out, const std::vector<std::string>& paths,
                  const ChosenName& target, std::size_t indent) {
    std::vector<std::string> unshowable;
    for (const std::string& path : paths) {
        if (!platform::showsAsIs(path)) {
            unshowable.push_back(path);
        }
    }
    const std::string pad(indent, ' ');
    // One name that cannot be shown stops all the commands, since a join without that image would
    // give a different result.
    if (!unshowable.empty()) {
        const bool one = unshowable.size() == 1;
        wrap(out, indent,
             std::string("no command to join them is printed: ") +
                 (one ? "this name holds" : "these names hold") +
                 " control characters or bytes that are not UTF-8 (shown escaped), which a "
                 "command on the screen would not show as they are:");
        // One name a line, never broken: the user is to find it by it.
        for (const std::string& path : unshowable) {
            out << pad << "  " << quotedName(path) << '\n';
        }
        wrap(out, indent,
             std::string("Rename ") + (one ? "it" : "them") + " and run d88info again.");
        return;
    }
    if (!target.passedOver.empty()) {
        wrap(out, indent,
             joinAnd(target.passedOver) + ", so the joined image is named " + target.name + ":");
    }
    // Both command lines grow in one loop. For a.d88 and b.d88 into set.d88, quoting aside, they
    // read "cat a.d88 b.d88 > set.d88" and "copy /b a.d88+b.d88 set.d88".
    std::string sh = "cat";
    std::string cmd = "copy /b ";
    std::string cmdRefused;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        sh += ' ' + platform::shellWord(paths[i]);
        cmd += (i > 0 ? "+" : "") + platform::cmdWord(paths[i]);
        const char* trouble = platform::cmdTrouble(paths[i]);
        // The first path that cmd cannot take is the one explained; the Windows line is then left
        // out, while the shell command is printed all the same.
        if (trouble != nullptr && cmdRefused.empty()) {
            cmdRefused = "no copy /b command for Windows: " + quotedName(paths[i]) + ' ' + trouble;
        }
    }
    out << pad << sh << " > " << platform::shellWord(target.name) << '\n';
    if (cmdRefused.empty()) {
        out << pad << cmd << ' ' << platform::cmdWord(target.name) << "    (Windows)\n";
    } else {
        wrap(out, indent, "(" + cmdRefused + ")");
    }
    out << pad << "d88cut " << platform::shellWord(target.name) << '\n';
}

// A number for the order complete, short, not written, independent of how the enum is declared.
int rank(const FileResult& r) {
    switch (r.outcome) {
        case Outcome::kComplete:
            return 2;
        case Outcome::kShort:
            return 1;
        case Outcome::kNotWritten:
            break;
    }
    return 0;
}

// Strictly better: the outcome decides first, and bytes only between equals, so short with 512
// beats short with 256. Equal results are better neither way, which keeps them out of both gains
// and losses.
bool better(const FileResult& a, const FileResult& b) {
    return rank(a) != rank(b) ? rank(a) > rank(b) : a.bytes > b.bytes;
}

std::string outcomeText(const FileResult& r) {
    switch (r.outcome) {
        case Outcome::kComplete:
            return "complete";
        case Outcome::kShort:
            return "short, " + std::to_string(r.bytes) + " read";
        case Outcome::kNotWritten:
            break;
    }
    return "not written";
}

// What the images give joined into one, file by file, against what each
// gives alone; and the commands that join them when that gives more.
// Returns why the joined image could not be read in full, or nothing.
std::string joinedSummary(std::ostream& out, std::vector<Reported>& images, Report& report) {
    std::vector<std::string> paths;
    // Identities are gathered beside the names, so that NameChooser also knows an image when it is
    // reached by another path.
    std::vector<platform::FileIdentity> identities;
    for (const Reported& image : images) {
        paths.push_back(image.path);
        identities.push_back(image.snapshot.identity);
    }
    auto owned = std::make_unique<JoinedSource>(images);
    // `joined` takes over the source below and lives to the end of this function, so the reference
    // stays valid after the move.
    const JoinedSource& source = *owned;
    d88::D88Image joined;
    joined.open(std::move(owned));
    // This report's stream keeps nothing; what counts is the results and facts it leaves, read
    // through `report` from here on.
    report.image("joined", joined);

    // A disk number of the joined image is turned into the path of the image in which that disk
    // starts, escaped for the screen.
    auto from = [&](int disk) {
        return platform::escapedForDisplay(images[source.partAt(joined.diskOffset(disk))].path);
    };
    const std::map<std::string, FileResult>& results = report.results();
    int complete = 0, shortFiles = 0;
    for (const auto& [name, result] : results) {
        // A comparison counts as 0 or 1, so each file adds to at most one of the two sums.
        complete += result.outcome == Outcome::kComplete;
        shortFiles += result.outcome == Outcome::kShort;
    }
    out << '\n';
    wrap(out, 0,
         "joined summary: the " + std::to_string(images.size()) +
             " images, joined in the order given into one image, would yield " +
             std::to_string(complete + shortFiles) + " of the " +
             std::to_string(report.setNames().size()) + " files of the set, " +
             std::to_string(complete) + " complete" +
             (shortFiles > 0 ? ", " + std::to_string(shortFiles) + " short" : ""));
    std::vector<std::string> gains, losses;
    const ImageFacts& facts = report.facts();
    // Whether any image holds a disk of the set, found alone.
    auto anyHolds = [&](const std::string& label) {
        return std::any_of(images.begin(), images.end(), [&](const Reported& image) {
            return image.facts.disksSeen.count(label) != 0;
        });
    };
    // Two causes are told apart: a disk that some image shows alone was lost by the joining, while
    // one that no image shows has to be found elsewhere.
    auto notFound = [&](const std::string& label) {
        return anyHolds(label) ? label + " is not found in the images joined"
                               : "no image holds " + label;
    };
    for (const std::string& name : report.setNames()) {
        // at() finds every name, because each Report enters the whole set in its constructor and
        // reset() keeps the keys.
        const FileResult& result = results.at(name);
        // The best any image gives alone.
        const Reported* best = nullptr;
        for (const Reported& image : images) {
            // Being strictly better is required, so among equal images the first given is the one
            // named.
            if (best == nullptr || better(image.results.at(name), best->results.at(name))) {
                best = &image;
            }
        }
        const FileResult& alone = best->results.at(name);
        std::string state;
        if (result.outcome == Outcome::kNotWritten) {
            const char* disk = report.diskOf(name);
            // diskOf gives nullptr for the joined file, which needs pieces from two disks and is
            // not tied to one.
            if (disk == nullptr && !anyHolds("Disk A") && !anyHolds("Disk C")) {
                state = "missing: no image holds Disk A or Disk C";
            } else if (disk == nullptr) {
                std::vector<std::string> why;
                for (const char* label : {"Disk A", "Disk C"}) {
                    // The flags come from the walk of the joined image, so a piece readable in an
                    // image alone still counts as absent when joining loses its disk.
                    const bool have =
                        std::strcmp(label, "Disk A") == 0 ? facts.diskAPiece : facts.diskCPiece;
                    if (!have) {
                        why.push_back(facts.disksSeen.count(label) != 0
                                          ? std::string(label) + "'s piece cannot be read"
                                          : notFound(label));
                    }
                }
                state = "missing: " + joinWith(why, "; ");
            } else if (facts.disksSeen.count(disk) == 0) {
                state = "missing: " + notFound(disk);
            } else {
                state = std::string("missing: ") + disk + " does not yield it";
            }
        } else {
            state = outcomeText(result) + ", from " + from(result.disk);
            // The second image is named only when it is another one; both pieces from a single
            // image give one name.
            if (result.otherDisk >= 0 && from(result.otherDisk) != from(result.disk)) {
                state += " and " + from(result.otherDisk);
            }
        }
        // Gains lead to the join commands at the end, losses to the explanation of what goes wrong
        // at the seams; one run can have both.
        if (better(result, alone)) {
            gains.push_back(name);
            state += alone.outcome == Outcome::kNotWritten ? "; no image yields it alone"
                                                           : "; more than any image alone";
        } else if (better(alone, result)) {
            losses.push_back(name);
            state += "; " + platform::escapedForDisplay(best->path) + " alone yields it " +
                     outcomeText(alone);
        }
        char head[48];
        std::snprintf(head, sizeof head, "    %-12s %5d bytes  ", name.c_str(),
                      report.lengthOf(name));
        out << head << state << '\n';
    }
    if (!losses.empty()) {
        wrap(out, 0, "joined, the images yield less than alone: " + joinWith(losses, " "));
        // The last image is left out: whatever it ends in, no image follows that could be misread
        // because of it.
        for (std::size_t i = 0; i + 1 < images.size(); ++i) {
            const Reported& image = images[i];
            const std::string shown = platform::escapedForDisplay(image.path);
            // Trailing bytes shift all that follows: an image of 1000 bytes whose disks end at 900
            // leaves 100 bytes, and the search in the joined image goes on from there and not from
            // the next image's start.
            if (image.scanEnd == d88::ScanEnd::kNoHeader && image.scanEndOffset < image.size) {
                wrap(out, 2,
                     shown + " ends in " +
                         plural(image.size - image.scanEndOffset, "byte", "bytes") +
                         " that are no disk: joined, they are taken for the start of the "
                         "next disk, and every disk after them is misread");
            } else if (image.scanEnd == d88::ScanEnd::kNoHeader &&
                       image.scanEndOffset > image.size) {
                wrap(out, 2,
                     shown + " is cut short: its last disk's size field reaches " +
                         plural(image.scanEndOffset - image.size, "byte", "bytes") +
                         " past its end, so joined, the next image's first disk is taken "
                         "for part of it");
            } else if (image.scanEnd != d88::ScanEnd::kNoHeader) {
                wrap(out, 2,
                     shown +
                         " ends the search for disks (see its report), so the images after "
                         "it are not read");
            }
        }
        if (joined.scanEnd() == d88::ScanEnd::kMaxDisks &&
            joined.scanEndOffset() < joined.imageSize()) {
            wrap(out, 2,
                 "together the images hold more than " + std::to_string(d88::kMaxDisks) +
                     " disks, and d88cut reads only the first " + std::to_string(d88::kMaxDisks));
        }
    }
    if (!gains.empty()) {
        wrap(out, 0,
             "joining yields " + joinWith(gains, " ") +
                 ", more than any image alone. To join the images and cut the result:");
        NameChooser names(paths, identities);
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Only a pipe's bytes are held, so `held` tells here whether the path can be used in a
            // command a second time.
            paths[i] = pathForCommands(out, paths[i], images[i].held != nullptr, names,
                                       "image-" + std::to_string(i + 1));
        }
        joinCommands(out, paths, names.choose("set"), 4);
    } else {
        wrap(out, 0,
             "joining yields nothing more than the images do alone: run d88cut on each "
             "image.");
    }
    // The text is returned rather than printed: run() writes it to the error stream and sets the
    // exit status.
    return joined.readFailed() ? joined.readFailure() : std::string();
}

// Opens `path`, or says on `err` why it cannot.
bool openImage(d88::ImageFile& file, const std::string& path, std::ostream& err) {
    const d88::OpenStatus opened = file.open(path.c_str());
    if (opened == d88::OpenStatus::kCannotOpen) {
        // The two wordings part a path that could not be opened from one that opened but could not
        // be used; both carry the file's own reason.
        err << "d88info: cannot open " << platform::escapedForDisplay(path) << ": "
            << file.failure() << '\n';
    } else if (opened != d88::OpenStatus::kOpened) {
        err << "d88info: " << platform::escapedForDisplay(path) << ": " << file.failure() << '\n';
    }
    return opened == d88::OpenStatus::kOpened;
}

}  // namespace

Report::Report(std::ostream& out, bool listSectors) : out_(out), listSectors_(listSectors) {
    for (const cutter::KnownDisk& disk : cutter::kKnownDisks) {
        // Each disk's steps end in a kEnd entry, which is what stops this loop; the tables carry
        // no length.
        for (const PlanStep* s = disk.steps; s->kind != StepKind::kEnd; ++s) {
            if (s->kind == StepKind::kWriteJoined) {
                lengths_[cutter::joinedFileName()] = cutter::kJoinedSize;
            }
            for (const cutter::PlannedFile& f : cutter::filesOf(*s)) {
                lengths_[f.name] = f.row.length;
                disks_[f.name] = disk.label;
            }
            for (const std::string& name : namesOf(*s)) {
                // emplace reports whether the name is new, so a file planned more than once is
                // listed once, at its first place. setNames_ keeps the order of the plans, which
                // the map would not.
                if (results_.emplace(name, FileResult{}).second) {
                    setNames_.push_back(name);
                }
            }
        }
    }
}

int Report::lengthOf(const std::string& name) const {
    const auto it = lengths_.find(name);
    return it != lengths_.end() ? it->second : 0;
}

// Gives nullptr for a name the plans tie to no single disk, which joinedSummary uses to recognise
// the joined file.
const char* Report::diskOf(const std::string& name) const {
    const auto it = disks_.find(name);
    return it != disks_.end() ? it->second : nullptr;
}

void Report::image(const std::string& path, d88::D88Image& image) {
    // One Report serves several images in turn, so what the last one left is cleared before
    // anything is recorded.
    reset();
    path_ = path;
    shown_ = platform::escapedForDisplay(path);
    const int count = image.diskCount();
    out_ << shown_ << ": " << count << (count == 1 ? " disk" : " disks") << '\n';
    if (count == 0) {
        out_ << "  no disk: the file is shorter than one disk header (" << d88::kDiskHeaderSize
             << " bytes)\n";
    } else if (image.selectDisk(0) && !d88::checkHeader(image).likeADisk()) {
        out_ << "  this file does not look like a D88 image; below, it is read as d88cut "
                "reads it\n";
    }
    // Comes before the walk, since it may select another disk of the image.
    ignoredData(out_, image);
    // d88cut does not write over the image it reads, whatever the name it
    // is reached by.
    facts_.fromPipe = image.stream() == nullptr;
    if (image.stream() != nullptr) {
        const platform::FileIdentity self = platform::identityOf(image.stream());
        facts_.identity = self;
        // The names are relative, so they are looked up in the current directory, where d88cut
        // would write them. One that leads to the image itself, by whatever link, is noted for
        // ImageReport and summary().
        for (const std::string& name : setNames_) {
            if (platform::identityOf(name.c_str()) == self) {
                facts_.namesOfImage.push_back(name);
            }
        }
    }
    cutter::ImageReader reader(image);
    // A new sink for each image: the tracks already listed and the pieces' disks do not carry over
    // from one image to the next.
    ImageReport sink(out_, listSectors_, shown_, image, results_, facts_);
    cutter::walkImage(reader, state_, sink);
}

void Report::reset() {
    // The entries are set back but not removed, so every name of the set stays in the map.
    for (auto& [name, result] : results_) {
        result = FileResult{};
    }
    facts_ = ImageFacts{};
    state_.reset();
}

void Report::summary(bool otherImages) {
    int complete = 0, shortFiles = 0;
    std::vector<std::string> missing, incomplete, doubtful;
    for (const std::string& name : setNames_) {
        const FileResult& r = results_[name];
        if (r.outcome == Outcome::kComplete) {
            ++complete;
        } else if (r.outcome == Outcome::kShort) {
            ++shortFiles;
            incomplete.push_back(name);
        } else {
            missing.push_back(name);
        }
        // A doubtful file also stands in its other group: it can be complete in length and still
        // come from sectors with a bad status. A file not written has no bytes to doubt.
        if (r.outcome != Outcome::kNotWritten && r.doubtful) {
            doubtful.push_back(name);
        }
    }
    out_ << "\nsummary: the image yields " << complete + shortFiles << " of the "
         << setNames_.size() << " files of the set, " << complete << " complete";
    if (shortFiles > 0) {
        out_ << ", " << shortFiles << " short";
    }
    out_ << '\n';
    list("short", incomplete);
    list("missing", missing);
    list("doubtful", doubtful);
    if (!facts_.namesOfImage.empty()) {
        wrap(out_, 2,
             "d88cut would not write " + joinWith(facts_.namesOfImage, " ") +
                 ": it is the image being read (" + shown_ +
                 "); it says so and ends with status 1. Rename the image, or run d88cut "
                 "in another directory.");
    }
    // Unequal flags mean that exactly one piece is there. With both the file can be joined, and
    // with neither the list of missing files says enough.
    if (facts_.diskAPiece != facts_.diskCPiece) {
        const std::string have = facts_.diskAPiece ? "Disk A" : "Disk C";
        const std::string need = facts_.diskAPiece ? "Disk C" : "Disk A";
        const std::string text = cutter::joinedFileName() +
                                 " needs Disk A and Disk C in one image; this image holds only " +
                                 have + "'s piece of it";
        // When other images were given, one of them may hold the other piece, and the joined
        // summary answers that; commands here would be premature.
        if (otherImages) {
            wrap(out_, 2, text + ": see the images joined, below");
        } else {
            // A placeholder for an image the user has yet to find, which is why the text says
            // "here" before it.
            const std::string other = need == "Disk C" ? "disk-c.d88" : "disk-a.d88";
            wrap(out_, 2,
                 text + ". Join it with an image of " + need + " (here " + other +
                     ") and cut the result:");
            NameChooser names({path_}, {facts_.identity});
            // Uses the same chooser as the target below, so the file saved from a pipe and the
            // joined image get different names.
            const std::string self = pathForCommands(out_, path_, facts_.fromPipe, names, "image");
            joinCommands(out_, {self, other}, names.choose("set"), 4);
        }
    }
}

void Report::list(const char* what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    std::string line = std::string("  ") + what + ":";
    for (const std::string& name : names) {
        // The 1 is for the space before the name. Names go on in a new line indented by three,
        // where that space makes it four.
        if (line.size() + name.size() + 1 > 79) {
            out_ << line << '\n';
            line = "   ";
        }
        line += ' ' + name;
    }
    out_ << line << '\n';
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool listSectors = false;
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help and --version act as soon as they are reached: whatever follows is not looked at,
        // while an unknown option before them ends the run first.
        if (arg == "--help") {
            out << kUsage << '\n' << kHelp;
            return 0;
        }
        if (arg == "--version") {
            out << "d88info (d88cut) " D88CUT_VERSION "\n";
            return 0;
        }
        if (arg == "--sectors") {
            listSectors = true;
        } else if (!arg.empty() && arg[0] == '-') {
            err << "d88info: unknown option " << platform::escapedForDisplay(arg) << '\n' << kUsage;
            return 1;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        err << kUsage;
        return 1;
    }
    int status = 0;
    // Every image is opened once first, so that the report of each knows
    // whether others follow; a file is closed again at once, and opened
    // again for its report, so that no more than one is open at a time.
    std::vector<Reported> images;
    for (const std::string& path : paths) {
        Reported image;
        image.path = path;
        auto file = std::make_unique<d88::ImageFile>();
        if (openImage(*file, path, err)) {
            // Without a stream the source is a pipe, whose bytes would be lost if the file object
            // went away here. An ordinary file is closed when `file` goes out of scope.
            if (file->stream() == nullptr) {
                image.held = std::move(file);
            }
            images.push_back(std::move(image));
        } else {
            // An image that cannot be opened is left out and the others are still reported; the
            // exit status alone keeps the failure.
            status = 1;
        }
    }
    Report report(out, listSectors);
    for (std::size_t i = 0; i < images.size(); ++i) {
        Reported& image = images[i];
        d88::ImageFile file;
        d88::ImageFile* source = image.held.get();
        if (source == nullptr) {
            if (!openImage(file, image.path, err)) {
                status = 1;
                // Erasing moves the next image to index i, so i steps back and the loop's ++i
                // returns to it: at 1 it goes to 0 and back to 1. At 0 the unsigned index wraps
                // round and returns to 0, which is well defined.
                images.erase(images.begin() + static_cast<std::ptrdiff_t>(i--));
                continue;
            }
            // Taken from the stream just opened and before it is read, so that it describes the
            // file this report is made from.
            image.snapshot = platform::snapshotOf(file.stream());
            source = &file;
        }
        d88::D88Image reader;
        // `reader` is declared after `file` and so destroyed before it, which the reference in
        // SharedSource needs.
        reader.open(std::make_unique<SharedSource>(*source));
        if (i > 0) {
            out << '\n';
        }
        report.image(image.path, reader);
        report.summary(images.size() > 1);
        // Copied before the next turn of the loop, whose call of image() clears the report.
        image.results = report.results();
        image.facts = report.facts();
        image.scanEnd = reader.scanEnd();
        image.scanEndOffset = reader.scanEndOffset();
        image.size = reader.imageSize();
        // A read error does not stop the run: what could be read has been reported, and the
        // message says that the report is not complete.
        if (reader.readFailed()) {
            err << "d88info: " << platform::escapedForDisplay(image.path)
                << ": read error: " << reader.readFailure()
                << "; the report of it is not complete\n";
            status = 1;
        }
    }
    // Counts the images left after those that could not be opened; a single one has nothing to be
    // joined with.
    if (images.size() > 1) {
        NullBuffer discard;
        std::ostream quiet(&discard);
        // The joined images get a Report of their own that prints nowhere; joinedSummary writes
        // its text to `out` itself.
        Report joined(quiet, false);
        const std::string failure = joinedSummary(out, images, joined);
        if (!failure.empty()) {
            err << "d88info: the images joined: read error: " << failure
                << "; the summary of them is not complete\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace d88info
