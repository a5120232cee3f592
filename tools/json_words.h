// The pieces of d88info's JSON document: names for the model's values,
// and texts from outside made valid UTF-8.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/report_model.h"

namespace d88info::json {

// Keys in the order they are set, so that "format" leads.
using Json = nlohmann::ordered_json;

// Whether `raw` is valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool validUtf8(const std::string& raw);
// `raw` with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string textForm(const std::string& raw);
// Two lowercase hex digits a byte.
std::string hexOf(const std::string& raw);
// Sets `key` to the text form of `raw` and, when that is not the raw bytes
// or `alwaysHex`, `key` + "_hex" to the raw bytes.
void putText(Json& object, const std::string& key, const std::string& raw, bool alwaysHex = false);

// The document as text: UTF-8 whatever it holds.
std::string dump(const Json& value);

const char* outcomeName(Outcome outcome);
const char* readStatusName(d88::ReadStatus status);
const char* scanEndName(d88::ScanEnd end);
const char* mediaName(int media);  // nullptr for none D88 defines

Json stopJson(const RunStop& stop);
Json sectorsJson(const std::vector<DoubtfulSector>& sectors);
Json joinPlanJson(const JoinPlan& plan);

Json diskJson(const DiskReport& disk, bool listSectors);
Json imageJson(const ImageReport& image, bool listSectors);
Json joinedJson(const JoinedReport& joined);

}  // namespace d88info::json
