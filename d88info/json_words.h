// The parts of d88info's JSON document, each written by a JsonWriter.
#pragma once

#include <string>
#include <vector>

#include "d88info/json_writer.h"
#include "d88info/report_model.h"

namespace d88info::json {

const char* outcomeName(Outcome outcome);
const char* readStatusName(d88::ReadStatus status);
const char* scanEndName(d88::ScanEnd end);

void writeStop(JsonWriter& w, const RunStop& stop);
void writeSectors(JsonWriter& w, const std::vector<DoubtfulSector>& sectors);
void writeJoinPlan(JsonWriter& w, const JoinPlan& plan);
// An object with the path as "path" (and "path_hex").
void writePath(JsonWriter& w, const std::string& path);

void writeDisk(JsonWriter& w, const DiskReport& disk, bool listSectors);
void writeImage(JsonWriter& w, const ImageReport& image, bool listSectors);
void writeJoined(JsonWriter& w, const JoinedReport& joined);

}  // namespace d88info::json
