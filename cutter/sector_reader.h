// What the walk reads from, and the real reader behind it: the one seam
// between the cutter and an image, so that another source (a reference
// reader in the checks, an image of another kind) needs no logic of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "d88/d88_image.h"
#include "d88/disk_header_check.h"
#include "d88/sector.h"

namespace cutter {

class SectorReader {
  public:
    virtual ~SectorReader() = default;
    virtual int diskCount() = 0;
    virtual bool selectDisk(int index) = 0;
    virtual void setSectorRange(int first, int last) = 0;
    virtual d88::ReadResult read(const d88::SectorAddress& at, std::uint8_t* buffer,
                                 int maxBytes) = 0;
    virtual d88::RunResult readRun(const d88::SectorAddress& at, std::uint8_t* buffer,
                                   int totalBytes) = 0;
    // Why the image could not be read, once any read of it has failed; ""
    // while none has.
    virtual std::string readFailure() const { return ""; }
    // What the selected disk's header says of being a D88 disk's, where the
    // reader can tell.
    virtual std::optional<d88::HeaderCheck> headerCheck() const { return std::nullopt; }
};

// The real reader.
class ImageReader final : public SectorReader {
  public:
    explicit ImageReader(d88::D88Image& image) : image_(image) {}
    int diskCount() override { return image_.diskCount(); }
    bool selectDisk(int index) override { return image_.selectDisk(index); }
    void setSectorRange(int first, int last) override { image_.setSectorRange(first, last); }
    d88::ReadResult read(const d88::SectorAddress& at, std::uint8_t* buffer,
                         int maxBytes) override {
        return image_.read(at, buffer, maxBytes);
    }
    d88::RunResult readRun(const d88::SectorAddress& at, std::uint8_t* buffer,
                           int totalBytes) override {
        return image_.readRun(at, buffer, totalBytes);
    }
    std::string readFailure() const override {
        return image_.readFailed() ? image_.readFailure() : std::string();
    }
    std::optional<d88::HeaderCheck> headerCheck() const override {
        return d88::checkHeader(image_);
    }

  private:
    d88::D88Image& image_;
};

}  // namespace cutter
