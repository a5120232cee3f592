#include "tools/info_report.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "cutter/disk_plans.h"
#include "cutter/plan_walk.h"

namespace d88info {

namespace {

using cutter::PlanStep;
using cutter::StepKind;

// Enough IDs for any real track; a track whose counts never stop the
// listing is cut off here.
constexpr std::size_t kMaxListedIds = 1024;

std::string hex(int value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// A disk name as it can be shown on any terminal.
std::string quoted(const char* name) {
    std::string out = "\"";
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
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
    if (run.stepBytes == 0) {
        return id + " on track " + track + " missing";
    }
    return id + " on track " + track + " short (" + std::to_string(run.stepBytes) + " bytes)";
}

std::vector<std::string> namesOf(const PlanStep& s) {
    if (s.kind == StepKind::kWriteJoined) {
        return {cutter::joinedFileName()};
    }
    std::vector<std::string> names;
    for (const cutter::PlannedFile& f : cutter::filesOf(s)) {
        names.push_back(f.name);
    }
    return names;
}

// Turns the walk of one image into the report's lines.
class ImageReport final : public cutter::ImageSink {
  public:
    ImageReport(std::ostream& out, bool listSectors, d88::D88Image& image,
                std::map<std::string, FileResult>& results)
        : out_(out), listSectors_(listSectors), image_(image), results_(results) {}

    void diskReached(int index, bool selected) override {
        selected_ = selected;
        index_ = index;
        out_ << "\ndisk " << index << " at offset " << image_.diskOffset(index) << " ("
             << hex(image_.diskOffset(index), 8) << ")\n";
        if (!selected) {
            out_ << "  its header can no longer be read\n";
            return;
        }
        int present = 0, outside = 0;
        for (int t = 0; t < d88::kTrackCount; ++t) {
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
        if (listSectors_) {
            sectorLists();
        }
    }

    void recognised(int, const cutter::DiskVerdict& verdict) override {
        if (!selected_) {
            return;
        }
        using Why = cutter::DiskVerdict::Why;
        const std::string where = sectorId({cutter::kIdC, cutter::kIdH, cutter::kIdR,
                                            cutter::kIdN}) +
                                  " on track " + std::to_string(cutter::kIdTrack);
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
                break;
        }
    }

    void file(const cutter::FileRead& f) override {
        FileResult& result = results_[f.name];
        if (f.run.status == d88::ReadStatus::kReadError) {
            fileLine(f.name, f.length,
                     "not written: error reading the image: " + image_.readFailure());
        } else if (f.usable >= f.length) {
            fileLine(f.name, f.length, "complete");
            result = FileResult{Outcome::kComplete, f.length};
        } else if (f.usable > 0) {
            std::string state =
                "short, " + std::to_string(f.usable) + " read: " + whereStopped(f.run);
            // d88cut does not replace a complete file with a damaged copy.
            if (result.outcome == Outcome::kComplete) {
                state += "; the complete copy from an earlier disk is kept";
            } else {
                result = FileResult{Outcome::kShort, f.usable};
            }
            fileLine(f.name, f.length, state);
        } else {
            // Not written here; a file of that name from an earlier disk stays.
            fileLine(f.name, f.length, "not written: " + whereStopped(f.run));
        }
    }

    void piece(const cutter::PieceRead& p) override {
        const std::string name = cutter::joinedFileName() + " piece";
        int& from = pieceDisk_[p.piece.part == cutter::JoinPart::kDiskA ? 1 : 0];
        if (p.alreadyHeld) {
            fileLine(name, p.piece.takeBytes, "already taken from disk " + std::to_string(from));
        } else if (p.captured) {
            from = index_;
            fileLine(name, p.piece.takeBytes, "supplied by this disk");
        } else {
            fileLine(name, p.piece.takeBytes,
                     "cannot be read, " + std::to_string(p.run.bytes) + " of " +
                         std::to_string(p.piece.runBytes) + ": " + whereStopped(p.run));
        }
    }

    void joined(const cutter::JoinedFile& j) override {
        fileLine(j.name, j.length, "complete (joined)");
        results_[j.name] = FileResult{Outcome::kComplete, j.length};
    }

  private:
    void fileLine(const std::string& name, int length, const std::string& state) {
        char head[48];
        std::snprintf(head, sizeof head, "    %-12s %5d bytes  ", name.c_str(), length);
        out_ << head << state << '\n';
    }

    void sectorLists() {
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (!image_.trackInImage(t)) {
                continue;
            }
            const d88::TrackListing listing = image_.listSectorHeaders(t, kMaxListedIds);
            char head[24];
            std::snprintf(head, sizeof head, "    track %3d:", t);
            std::string line = head;
            if (listing.headers.empty()) {
                line += " no sector header";
            }
            for (const d88::PlacedHeader& placed : listing.headers) {
                const d88::SectorId& id = placed.header.id;
                std::ostringstream text;
                text << ' ' << id.c << '/' << id.h << '/' << id.r << '/' << id.n;
                if (line.size() + text.str().size() > 79) {
                    out_ << line << '\n';
                    line = std::string(std::strlen(head), ' ');
                }
                line += text.str();
            }
            out_ << line << '\n';
            if (listing.headers.size() == kMaxListedIds) {
                out_ << std::string(std::strlen(head), ' ') << " (listing stopped at "
                     << kMaxListedIds << " sectors)\n";
            }
        }
    }

    std::ostream& out_;
    bool listSectors_;
    d88::D88Image& image_;
    std::map<std::string, FileResult>& results_;
    bool selected_ = false;
    int index_ = 0;
    int pieceDisk_[2] = {-1, -1};  // disk of the Disk C and Disk A pieces
};

}  // namespace

Report::Report(std::ostream& out, bool listSectors) : out_(out), listSectors_(listSectors) {
    for (const cutter::KnownDisk& disk : cutter::kKnownDisks) {
        for (const PlanStep* s = disk.steps; s->kind != StepKind::kEnd; ++s) {
            for (const std::string& name : namesOf(*s)) {
                if (results_.emplace(name, FileResult{}).second) {
                    setNames_.push_back(name);
                }
            }
        }
    }
}

void Report::image(const std::string& path, d88::D88Image& image) {
    const int count = image.diskCount();
    out_ << path << ": " << count << (count == 1 ? " disk" : " disks") << '\n';
    if (count == 0) {
        out_ << "  no disk: the file is shorter than one disk header (" << d88::kDiskHeaderSize
             << " bytes)\n";
    }
    // Each image is reported as d88cut would cut it alone.
    state_.reset();
    cutter::ImageReader reader(image);
    ImageReport sink(out_, listSectors_, image, results_);
    cutter::walkImage(reader, state_, sink);
}

void Report::reset() {
    for (auto& [name, result] : results_) {
        result = FileResult{};
    }
    state_.reset();
}

void Report::summary() {
    int complete = 0, shortFiles = 0;
    std::vector<std::string> missing, incomplete;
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
    }
    out_ << "\nsummary: the image yields " << complete + shortFiles << " of the "
         << setNames_.size() << " files of the set, " << complete << " complete";
    if (shortFiles > 0) {
        out_ << ", " << shortFiles << " short";
    }
    out_ << '\n';
    list("short", incomplete);
    list("missing", missing);
}

void Report::list(const char* what, const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    std::string line = std::string("  ") + what + ":";
    for (const std::string& name : names) {
        if (line.size() + name.size() + 1 > 79) {
            out_ << line << '\n';
            line = "   ";
        }
        line += ' ' + name;
    }
    out_ << line << '\n';
}

}  // namespace d88info
