// The parts of d88info's JSON document, each made as a value of
// nlohmann-json's ordered_json, so that keys keep the order they are put in.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "d88info/report_model.h"

namespace d88info::json {

using Json = nlohmann::ordered_json;

const char* outcomeName(Outcome outcome);
const char* readStatusName(d88::ReadStatus status);
const char* scanEndName(d88::ScanEnd end);

// Text that may hold anything, made valid UTF-8: each byte that is not
// part of valid UTF-8 becomes U+FFFD.
Json textOf(const std::string& raw);
// One of the program's own names, or null for none.
Json nameOrNull(const char* name);
// A list of names of the program's own (files of the set, disk labels).
Json names(const std::vector<std::string>& list);
// Puts `key` with the text of `raw` into `object` and, when that is not
// the raw bytes or `alwaysHex`, `key` + "_hex" with the raw bytes.
void putText(Json& object, const char* key, const std::string& raw, bool alwaysHex = false);
// An object with the path as "path" (and "path_hex").
Json pathOf(const std::string& path);

Json stopOf(const RunStop& stop);
Json sectorsOf(const std::vector<DoubtfulSector>& sectors);
Json joinPlanOf(const JoinPlan& plan);

Json diskOf(const DiskReport& disk, const std::vector<PlanRead>& steps, bool listSectors);
Json imageOf(const ImageReport& image, bool listSectors);
Json joinedOf(const JoinedReport& joined);

}  // namespace d88info::json
