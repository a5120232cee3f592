// d88info: what is in an image, and why d88cut passes a disk or a file over.
// Reads only; writes no files.
//
//   d88info [--sectors] IMAGE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/driver.h"
#include "d88/d88_image.h"
#include "platform/utf8_path.h"

namespace {

using cutter::PlanStep;
using cutter::StepKind;

const char kUsage[] = "Usage: d88info [--sectors] IMAGE\n";

// Enough IDs for any real track; a track whose counts never stop the
// listing is cut off here.
constexpr int kMaxListedIds = 1024;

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

std::string sectorId(int c, int h, int r, int n) {
    std::ostringstream os;
    os << "C " << c << " H " << h << " R " << r << " N " << n;
    return os.str();
}

enum class Outcome { kComplete, kShort, kNotWritten };

struct FileResult {
    Outcome outcome = Outcome::kNotWritten;
    int bytes = 0;
};

class Inspector {
  public:
    Inspector(std::ostream& out, bool listSectors) : out_(out), listSectors_(listSectors) {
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

    int run(const std::string& path) {
        errno = 0;
        if (!image_.open(path.c_str())) {
            std::cerr << "d88info: cannot open " << path;
            if (errno != 0) {
                std::cerr << ": " << std::strerror(errno);
            }
            std::cerr << '\n';
            return 1;
        }
        const int count = image_.diskCount();
        out_ << path << ": " << count << (count == 1 ? " disk" : " disks") << '\n';
        if (count == 0) {
            out_ << "  no disk: the file is shorter than one disk header (" << d88::kDiskHeaderSize
                 << " bytes)\n";
        }
        for (int index = 0; index < count; ++index) {
            inspectDisk(index);
        }
        summary();
        return 0;
    }

  private:
    static std::vector<std::string> namesOf(const PlanStep& s) {
        if (s.kind == StepKind::kWriteJoined) {
            return {cutter::joinedFileName()};
        }
        std::vector<std::string> names;
        for (const cutter::PlannedFile& f : cutter::filesOf(s)) {
            names.push_back(f.name);
        }
        return names;
    }

    void inspectDisk(int index) {
        out_ << "\ndisk " << index << " at offset " << image_.diskOffset(index) << " ("
             << hex(image_.diskOffset(index), 8) << ")\n";
        if (!image_.selectDisk(index)) {
            out_ << "  its header can no longer be read\n";
            return;
        }
        int present = 0, outside = 0;
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (usableTrack(t)) {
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

        image_.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
        const cutter::KnownDisk* disk = recognise();
        if (disk != nullptr) {
            for (const PlanStep* s = disk->steps; s->kind != StepKind::kEnd; ++s) {
                step(index, *s);
            }
        }
    }

    bool usableTrack(int t) const {
        const int offset = image_.trackOffset(t);
        return offset > 0 && offset <= image_.diskSize();
    }

    void sectorLists() {
        std::vector<std::uint8_t> ids(4 * kMaxListedIds);
        for (int t = 0; t < d88::kTrackCount; ++t) {
            if (!usableTrack(t)) {
                continue;
            }
            const int bytes = image_.listSectorIds(t, ids.data(), static_cast<int>(ids.size()));
            char head[24];
            std::snprintf(head, sizeof head, "    track %3d:", t);
            std::string line = head;
            if (bytes == 0) {
                line += " no sector header";
            }
            for (int i = 0; i < bytes; i += 4) {
                std::ostringstream id;
                id << ' ' << int{ids[i]} << '/' << int{ids[i + 1]} << '/' << int{ids[i + 2]} << '/'
                   << int{ids[i + 3]};
                if (line.size() + id.str().size() > 79) {
                    out_ << line << '\n';
                    line = std::string(std::strlen(head), ' ');
                }
                line += id.str();
            }
            out_ << line << '\n';
            if (bytes == static_cast<int>(ids.size())) {
                out_ << std::string(std::strlen(head), ' ') << " (listing stopped at "
                     << kMaxListedIds << " sectors)\n";
            }
        }
    }

    // Where a short run stopped, in the user's terms.
    std::string whereStopped(const d88::RunStop& stop) const {
        const std::string id = sectorId(stop.c, stop.h, stop.r, stop.n);
        if (stop.track < 0 || stop.track >= d88::kTrackCount || !usableTrack(stop.track)) {
            return id + ": track " + std::to_string(stop.track) + " is not in the image";
        }
        if (stop.got == 0) {
            return id + " on track " + std::to_string(stop.track) + " missing";
        }
        return id + " on track " + std::to_string(stop.track) + " short (" +
               std::to_string(stop.got) + " bytes)";
    }

    const cutter::KnownDisk* recognise() {
        std::vector<std::uint8_t> id(cutter::kIdReadBytes);
        const int got =
            image_.readSector(cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR,
                              cutter::kIdN, id.data(), cutter::kIdReadBytes);
        const std::string where = sectorId(cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN) +
                                  " on track " + std::to_string(cutter::kIdTrack);
        if (got == 0) {
            out_ << "  not recognised: identification sector " << where
                 << (usableTrack(cutter::kIdTrack) ? " missing"
                                                   : " missing (track not in the image)")
                 << '\n';
            return nullptr;
        }
        if (got <= cutter::kIdByteOffset) {
            out_ << "  not recognised: identification sector " << where << " has only " << got
                 << (got == 1 ? " byte" : " bytes") << '\n';
            return nullptr;
        }
        const std::uint8_t byte = id[cutter::kIdByteOffset];
        const cutter::KnownDisk* disk = cutter::recogniseDisk(byte);
        if (disk == nullptr) {
            out_ << "  not recognised: identification byte is " << hex(byte) << " (the set uses";
            for (const cutter::KnownDisk& known : cutter::kKnownDisks) {
                out_ << ' ' << hex(known.idByte);
            }
            out_ << ")\n";
            return nullptr;
        }
        out_ << "  recognised: " << disk->label << " (identification byte " << hex(byte) << ")\n";
        return disk;
    }

    void fileLine(const std::string& name, int length, const std::string& state) {
        char head[48];
        std::snprintf(head, sizeof head, "    %-12s %5d bytes  ", name.c_str(), length);
        out_ << head << state << '\n';
    }

    void cut(const std::string& name, const cutter::CutEntry& row) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(row.skip + row.length));
        d88::RunStop stop;
        const int got =
            image_.readSectors(row.track, row.track >> 1, row.track & 1, row.sector,
                               cutter::kCutSizeCode, buffer.data(), row.skip + row.length, &stop);
        const int usable = got > row.skip ? got - row.skip : 0;
        FileResult& result = results_[name];
        if (usable >= row.length) {
            fileLine(name, row.length, "complete");
            result = FileResult{Outcome::kComplete, row.length};
        } else if (usable > 0) {
            fileLine(name, row.length,
                     "short, " + std::to_string(usable) + " read: " + whereStopped(stop));
            result = FileResult{Outcome::kShort, usable};
        } else {
            // Not written here; a file of that name from an earlier disk stays.
            fileLine(name, row.length, "not written: " + whereStopped(stop));
        }
    }

    void step(int index, const PlanStep& s) {
        switch (s.kind) {
            case StepKind::kCutFile:
            case StepKind::kCutTable:
                for (const cutter::PlannedFile& f : cutter::filesOf(s)) {
                    cut(f.name, f.row);
                }
                break;
            case StepKind::kCapture:
                capture(index, *s.piece);
                break;
            case StepKind::kWriteJoined:
                if (pieceDisk_[0] >= 0 && pieceDisk_[1] >= 0) {
                    fileLine(cutter::joinedFileName(), cutter::kJoinedSize, "complete (joined)");
                    results_[cutter::joinedFileName()] =
                        FileResult{Outcome::kComplete, cutter::kJoinedSize};
                }
                break;
            case StepKind::kEnd:
                break;
        }
    }

    void capture(int index, const cutter::JoinPiece& piece) {
        int& from = pieceDisk_[piece.part == cutter::JoinPart::kDiskA ? 1 : 0];
        const std::string name = cutter::joinedFileName() + " piece";
        if (from >= 0) {
            fileLine(name, piece.takeBytes, "already taken from disk " + std::to_string(from));
            return;
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece.runBytes));
        d88::RunStop stop;
        const int got = image_.readSectors(piece.track, piece.c, piece.h, piece.r, piece.n,
                                           buffer.data(), piece.runBytes, &stop);
        if (got >= piece.runBytes) {
            from = index;
            fileLine(name, piece.takeBytes, "supplied by this disk");
        } else {
            fileLine(name, piece.takeBytes,
                     "cannot be read, " + std::to_string(got) + " of " +
                         std::to_string(piece.runBytes) + ": " + whereStopped(stop));
        }
    }

    void summary() {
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

    void list(const char* what, const std::vector<std::string>& names) {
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

    std::ostream& out_;
    bool listSectors_;
    d88::D88Image image_;
    std::vector<std::string> setNames_;          // every file of the set, in plan order
    std::map<std::string, FileResult> results_;  // what the run leaves of each
    int pieceDisk_[2] = {-1, -1};                // disk of the Disk C and Disk A pieces
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
    bool listSectors = false;
    std::string path;
    bool bad = args.size() < 2;
    for (std::size_t i = 1; i < args.size() && !bad; ++i) {
        if (args[i] == "--sectors" && !listSectors) {
            listSectors = true;
        } else if (path.empty() && (args[i].empty() || args[i][0] != '-')) {
            path = args[i];
        } else {
            bad = true;
        }
    }
    if (bad || path.empty()) {
        std::cerr << kUsage;
        return 1;
    }
    Inspector inspector(std::cout, listSectors);
    return inspector.run(path);
}
