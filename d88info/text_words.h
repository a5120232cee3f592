// The small pieces of d88info's wording, shared by the parts of its text
// report.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "d88/sector.h"
#include "d88info/report_model.h"

namespace d88info::text {

// Right-aligned in `width` columns.
std::string padded(long long value, int width);
// "0x" and at least `digits` uppercase hex digits.
std::string hex(long long value, int digits = 2);
// "416688 (0x00065BB0)"
std::string offsetText(long long offset);
// "1 byte", "2 bytes"
std::string plural(long long count, const char* one, const char* many);
// A disk name as it can be shown on any terminal, in double quotes.
std::string quotedDiskName(const std::string& name);
// "C 1 H 0 R 3 N 3"
std::string sectorId(const d88::SectorId& id);
// `parts`, with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const char* separator);
// The start of a file's line, `name` and `more` together in 12 columns:
// "    MA100         1792 bytes  ".
std::string fileHead(const std::string& name, const std::string& more, int length);
// How a file's result reads: "complete", "short, 512 read", "not written".
std::string outcomeText(const FileResult& r);
// "30 of the 32 files of the set, 29 complete, 1 short".
std::string yieldText(const Tally& t, long long setSize);
// "set.d88 exists already and set-2.d88 is named already".
std::string passedOverText(const std::vector<PassedOver>& names);

// A path in double quotes, as it can be shown.
std::string quotedName(const std::string& name);

// Writes `text` in lines of at most 79 columns, each starting with `indent`
// spaces, breaking at spaces; lines after the first are indented two more.
// Runs of spaces within a line stay as they are: a name quoted in the text
// keeps every character it has.
void wrap(std::ostream& out, std::size_t indent, const std::string& text);
// `names` after "  what:", in lines of at most 79 columns, each ended by
// a newline; nothing when there are none.
std::string nameList(const char* what, const std::vector<std::string>& names);

// The commands of `plan`, each line indented by `indent`: the files that
// pipes are to be saved to, then the commands, or why none is printed.
void joinCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent);

}  // namespace d88info::text
