// The small pieces of d88info's wording, shared by the parts of its text
// report.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "d88/sector.h"
#include "d88info/report_model.h"
#include "d88info/text_catalogue.h"

namespace d88info::text {

// Right-aligned in `width` columns.
std::string padded(long long value, int width);
// "0x" and at least `digits` uppercase hex digits.
std::string hex(long long value, int digits = 2);
// "416688 (0x00065BB0)"
std::string offsetText(long long offset);
// A disk name as it can be shown on any terminal, in double quotes: one in
// Shift-JIS decoded (platform/shift_jis.h) and escaped as a path is, any
// other with every byte outside printable ASCII as "\xHH".
std::string quotedDiskName(const std::string& name);
// A path in double quotes, as it can be shown.
std::string quotedName(const std::string& name);
// "C 1 H 0 R 3 N 3"
std::string sectorId(const d88::SectorId& id);
// "C 1 H 0 R 3 N 3 on track 6"
std::string sectorOnTrack(const Wording& w, const d88::SectorAddress& at);
// `parts`, with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);

// The start of a file's line, `name` and `more` together in 12 columns:
// "    MA100         1792 bytes  ".
std::string fileHead(const Wording& w, const std::string& name, const std::string& more,
                     int length);
// How a file's result reads: "complete", "short, 512 read", "not written".
std::string outcomeText(const Wording& w, const FileResult& r);
// "30 of the 32 files of the set, 29 complete, 1 short".
std::string yieldText(const Wording& w, const Tally& t, long long setSize);
// "set.d88 exists already and set-2.d88 is named already". A name passed
// over for the image of `disk` that exists holds no such disk.
std::string passedOverText(const Wording& w, const std::vector<PassedOver>& names,
                           const std::string& disk = "");
// `names` after "  what:", in lines of at most 79 columns, each ended by
// a newline; nothing when there are none.
std::string nameList(const Wording& w, Text what, const std::vector<std::string>& names);

// The commands of `plan`, each line indented by `indent`: the files that
// pipes are to be saved to, then the commands of the system the report is
// for, or why none is printed.
void joinCommands(std::ostream& out, const Wording& w, const JoinPlan& plan, std::size_t indent);

}  // namespace d88info::text
