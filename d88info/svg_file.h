// The file d88info draws its maps into: which one it may replace, and how.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace d88info {

// What d88info says of --svg without a file's name.
inline const char kSvgNeedsAName[] = "--svg needs the name of the file to draw the maps into";

// Why the maps of `images` (kStandardInput: standard input) may not be
// drawn into `path`, in words that follow "d88info: "; nothing when they
// may. They may go into a new file, or replace a regular file that is
// empty or holds an SVG picture (after an optional byte-order mark and
// white space, "<?xml" or "<svg"), never one of the images, whatever name
// leads to it, nor a symlink, a folder, a device or a FIFO. Nothing is
// written, and no image is read.
std::optional<std::string> svgRefusal(const std::string& path,
                                      const std::vector<std::string>& images);

// Replaces `path` with `svg` as d88cut replaces its files: whole or not at
// all, through a temporary in the file's folder, keeping the old file's
// rights; it looks again first whether `path` may be replaced. Says on
// `err` why it cannot.
bool writeSvg(const std::string& path, const std::string& svg,
              const std::vector<std::string>& images, std::ostream& err);

}  // namespace d88info
