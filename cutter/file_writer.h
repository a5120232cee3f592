// d88cut's side of the walk: the console lines, the files themselves, and
// the count of what came of them for the closing word.
#pragma once

#include <cstdint>
#include <string>

#include "cutter/cut_run.h"
#include "cutter/plan_walk.h"
#include "cutter/sector_reader.h"

namespace cutter {

class FileWriter final : public ImageSink {
  public:
    // Reads nothing itself: what it needs of the image comes from `reader`.
    FileWriter(CutRun& run, SectorReader& reader) : run_(run), reader_(reader) {}

    void diskReached(int index, bool selected) override;
    void recognised(int index, const DiskVerdict& verdict) override;
    void file(const FileRead& f) override;
    void piece(const PieceRead& p) override;
    void joined(const JoinedFile& j) override;

    // Writes `length` bytes of `data` as `name`, with its progress line, or
    // says why not; false when the file was not written.
    bool write(const std::string& name, const std::uint8_t* data, int length);

  private:
    void readError(const std::string& consequence);

    CutRun& run_;
    SectorReader& reader_;
};

}  // namespace cutter
