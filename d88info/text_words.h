// The small pieces of d88info's wording, shared by the parts of its text
// report.
//
// A report is thousands of small pieces, and the fuzzer words one for every
// input: so the pieces are appended in place to a line the caller keeps,
// and numbers are written with to_chars. A string built for each piece, a
// stream's locale machinery or snprintf would cost many times what the
// characters do.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "d88/sector.h"
#include "d88info/report_model.h"

namespace d88info::text {

// As "%lld" writes it.
void appendNumber(std::string& to, long long value);
// Right-aligned in `width` columns, as "%*lld" writes it.
void appendPadded(std::string& to, long long value, int width);
// "0x" and at least `digits` uppercase digits, as "0x%0*llX" writes it.
void appendHex(std::string& to, long long value, int digits = 2);
// "416688 (0x00065BB0)"
void appendAt(std::string& to, long long offset);
// "1 byte", "2 bytes"
void appendPlural(std::string& to, long long count, const char* one, const char* many);
// A disk name as it can be shown on any terminal, in double quotes.
void appendQuoted(std::string& to, const std::string& name);
// "C 1 H 0 R 3 N 3"
void appendSectorId(std::string& to, const d88::SectorId& id);
// `parts`, with `separator` before each that follows some text.
void appendJoined(std::string& to, const std::vector<std::string>& parts, const char* separator);
// The start of a file's line, `name` and `more` together in 12 columns:
// "    MA100         1792 bytes  ".
void appendFileHead(std::string& to, std::string_view name, std::string_view more, int length);
// How a file's result reads: "complete", "short, 512 read", "not written".
void appendOutcome(std::string& to, const FileResult& r);
// "30 of the 32 files of the set, 29 complete, 1 short".
void appendYield(std::string& to, const Tally& t, long long setSize);
// "set.d88 exists already and set-2.d88 is named already".
void appendPassedOver(std::string& to, const std::vector<PassedOver>& names);

// A path in double quotes, as it can be shown.
std::string quotedName(const std::string& name);

// Writes `text` in lines of at most 79 columns, each starting with `indent`
// spaces, breaking at spaces. Runs of spaces within a line stay as they
// are: a name quoted in the text keeps every character it has.
void wrap(std::ostream& out, std::size_t indent, std::string_view text);
// Lists `names` after "  what:", in lines of at most 79 columns, each
// ended by a newline; nothing when there are none.
void appendNameList(std::string& to, const char* what, const std::vector<std::string>& names);

// The commands of `plan`, each line indented by `indent`: the files that
// pipes are to be saved to, then the commands, or why none is printed.
void joinCommands(std::ostream& out, const JoinPlan& plan, std::size_t indent);

}  // namespace d88info::text
