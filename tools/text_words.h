// The small pieces of d88info's wording, shared by the parts of its text
// report.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "d88/sector.h"
#include "tools/report_model.h"

namespace d88info::text {

std::string hex(long long value, int digits = 2);
// "416688 (0x00065BB0)"
std::string at(long long offset);
std::string plural(long long count, const char* one, const char* many);
// A disk name as it can be shown on any terminal.
std::string quoted(const std::string& name);
// A path in double quotes, as it can be shown.
std::string quotedName(const std::string& name);
std::string mediaName(int media);
std::string sectorId(const d88::SectorId& id);
std::string joinWith(const std::vector<std::string>& parts, const char* separator);
// "a", "a and b", "a, b and c".
std::string joinAnd(const std::vector<std::string>& parts);
// "set.d88 exists already and set-2.d88 is named already".
std::string passedOverText(const std::vector<PassedOver>& names);

// Writes `text` in lines of at most 79 columns, each starting with `indent`
// spaces, breaking at spaces. Runs of spaces within a line stay as they
// are: a name quoted in the text keeps every character it has.
void wrap(std::ostream& out, std::size_t indent, const std::string& text);
// The start of a file's line: "    MA100         1792 bytes  ".
std::string fileHead(const std::string& name, int length);
// Lists `names` after "  what:", in lines of at most 79 columns.
void nameList(std::ostream& out, const char* what, const std::vector<std::string>& names);

// How a file's result reads: "complete", "short, 512 read", "not written".
std::string outcomeText(const FileResult& r);

// The commands of `plan`, each line indented by `indent`: the files that
// pipes are to be saved to, then the commands, or why none is printed.
void joinCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent);

}  // namespace d88info::text
