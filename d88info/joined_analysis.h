// What the images of one run would yield joined into one, as `cat` joins
// them, against what each yields alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/image_file.h"
#include "platform/input_file.h"
#include "d88info/report_model.h"

namespace d88info {

// One image, once its own report is done, as the report of the images
// joined needs it. Images are opened one at a time, so that any number of
// them can be given: a file is opened again when the images joined are
// read, a pipe's bytes are kept, since a pipe can be read only once.
struct Reported {
    std::string path;
    std::shared_ptr<d88::ImageFile> held;  // a pipe's bytes; none for a file
    platform::FileSnapshot snapshot;       // the file as it was reported
    cutter::YieldRecord record;            // what it yields alone
    d88::ScanEnd scanEnd = d88::ScanEnd::kNoHeader;
    std::int64_t scanEndOffset = 0;
    std::int64_t size = 0;

    // Keeps what the images joined need of `report`.
    void keep(const ImageReport& report);
};

// An opened image file as the reader reads it; the ImageFile keeps a window
// of its own.
class SharedSource final : public d88::ByteSource {
  public:
    explicit SharedSource(d88::ImageFile& file) : file_(file) {}
    std::int64_t size() const override { return file_.size(); }
    d88::ByteRead readAt(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
        return file_.readAt(offset, out, length);
    }
    std::string failure() const override { return file_.failure(); }
    const platform::InputFile* file() const override { return file_.file(); }
    bool windowed() const override { return false; }

  private:
    d88::ImageFile& file_;
};

class ImageAnalyser;

// The images laid end to end, file by file, against each alone; and how to
// join them when that gives more. `analyser` walks the images joined; it is
// to list no sectors.
JoinedReport analyseJoined(std::vector<Reported>& images, ImageAnalyser& analyser);

// What merging the dumps of one disk among the D88 images would make
// better, and the commands that merge them all. The images are read again,
// one at a time, only when a disk of the set is recognised more than once.
MergeAdvice mergeAdvice(const std::vector<Reported>& images);

}  // namespace d88info
