/*
 * Decides whether a picture may be written to a path, and writes it there. The checks run from the
 * folder, through what the name leads to and whether it is one of the images, to the file's first
 * bytes, so a folder or device is turned away before anything is opened. The writer runs the same
 * checks again just before it replaces the file, then picks one image's identity for the cleaning
 * of old temporaries and the replacement to spare.
 */
#include "d88info/svg_file.h"

#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "d88info/image_input.h"
#include "platform/file_identity.h"
#include "platform/folder_access.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/shown_text.h"
#include "platform/temporary_names.h"

namespace d88info {

namespace {

// Where a file is replaced: its folder, and its name there.
struct Place {
    // "." when the path has no folder part, so that it can be checked like any other folder.
    std::string folder;
    // Empty when the path ends in a separator.
    std::string name;
};

// "maps/a.svg" gives "maps" and "a.svg"; "a.svg" gives "." and "a.svg".
Place placeOf(const std::string& path) {
    const std::filesystem::path p = std::filesystem::u8path(path);
    Place place{p.parent_path().u8string(), p.filename().u8string()};
    if (place.folder.empty()) {
        place.folder = ".";
    }
    return place;
}

// Standard input has no path to look up, so its identity comes from the open stream.
platform::FileIdentity identityOfImage(const std::string& image) {
    return image == kStandardInput ? platform::identityOf(stdin)
                                   : platform::identityOf(image.c_str());
}

// How far into a file an SVG picture's start is looked for.
constexpr std::size_t kStartLooked = 4096;

// Only the start of the text is compared, case included: "<SVG" does not pass.
bool startsAnSvg(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        at = 3;
    }
    // strchr also finds the terminating zero of its list, so a zero byte would count as white
    // space without the last test.
    while (at < size && std::strchr(" \t\r\n", bytes[at]) != nullptr && bytes[at] != 0) {
        ++at;
    }
    const auto startsWith = [&](const char* word) {
        const std::size_t length = std::strlen(word);
        // `at` is at most `size` here, so the subtraction cannot wrap round.
        return size - at >= length && std::memcmp(bytes + at, word, length) == 0;
    };
    return startsWith("<?xml") || startsWith("<svg");
}

// Why the regular file `path` is not one the maps may replace.
std::optional<std::string> contentRefusal(const std::string& path) {
    platform::InputFile file;
    std::uint8_t start[kStartLooked];
    platform::InputRead read;
    if (file.open(path.c_str())) {
        // A file of 100 bytes is asked for 100, one of 10000 for 4096; so is one whose size is
        // negative.
        read = file.readAt(0, start, file.size() < 0 || file.size() > std::int64_t{kStartLooked}
                                         ? kStartLooked
                                         : static_cast<std::size_t>(file.size()));
    }
    // A failed open leaves `read` as it was made, so it is caught here before its byte count could
    // pass for an empty file.
    if (!file.isOpen() || read.failed) {
        return "it cannot be read to tell whether it is an SVG picture: " + file.failure();
    }
    if (read.bytes == 0 || startsAnSvg(start, read.bytes)) {
        return std::nullopt;
    }
    return std::string("it holds something else than an SVG picture, and d88info replaces only "
                       "an empty file or an SVG picture");
}

std::optional<std::string> refusal(const std::string& path,
                                   const std::vector<std::string>& images) {
    const Place place = placeOf(path);
    std::error_code unreachable;
    // status() follows symlinks, so a link to a folder is accepted as the folder.
    const std::filesystem::file_status folder =
        std::filesystem::status(std::filesystem::u8path(place.folder), unreachable);
    if (unreachable) {
        return unreachable.message();
    }
    if (!std::filesystem::is_directory(folder)) {
        return std::string(std::strerror(folder.type() == std::filesystem::file_type::not_found
                                              ? ENOENT
                                              : ENOTDIR));
    }
    switch (platform::kindOf(path.c_str())) {
        // With nothing there to replace, neither the images nor the content need a look.
        case platform::NameKind::kNothing:
            return place.name.empty() ? std::optional<std::string>("it names no file")
                                      : std::nullopt;
        case platform::NameKind::kFolder:
            return std::string("it is a folder");
        case platform::NameKind::kOther:
            return std::string("it is no regular file (a symlink, a device, a FIFO), and d88info "
                               "replaces only a regular file");
        case platform::NameKind::kRegular:
            break;
    }
    // Compared by identity and not by spelling, so that another path or a hard link to an image is
    // recognised too.
    const platform::FileIdentity drawn = platform::identityOf(path.c_str());
    for (const std::string& image : images) {
        if (identityOfImage(image) == drawn) {
            return image == kStandardInput
                       ? std::string("it is the image read from standard input")
                       : "it is the image " + platform::escapedForDisplay(image);
        }
    }
    // Last, because it opens the file: by now it is known to be a regular one.
    return contentRefusal(path);
}

}  // namespace

std::optional<std::string> svgRefusal(const std::string& path,
                                      const std::vector<std::string>& images) {
    if (path.empty()) {
        return std::string(kSvgNeedsAName);
    }
    if (const std::optional<std::string> why = refusal(path, images)) {
        return "--svg " + platform::escapedForDisplay(path) + ": " + *why;
    }
    return std::nullopt;
}

bool writeSvg(const std::string& path, const std::string& svg,
              const std::vector<std::string>& images, std::ostream& err) {
    // Looked at again here, since the file may have changed after an earlier check.
    if (const std::optional<std::string> why = svgRefusal(path, images)) {
        err << "d88info: " << *why << '\n';
        return false;
    }
    // The images are refused by name above; the one guarded to the last
    // moment, and the one the cleaner leaves whatever its name, is the
    // first, or the first named as a temporary is.
    platform::FileIdentity keep;
    for (const std::string& image : images) {
        const bool temporaryName = platform::isTemporaryName(placeOf(image).name.c_str());
        // An image whose identity is not known gives way to the next one. The first with a
        // temporary's name replaces whatever was chosen and ends the search, as the cleaning below
        // could otherwise take it for a leftover.
        if (!keep.known || temporaryName) {
            keep = identityOfImage(image);
        }
        if (temporaryName) {
            break;
        }
    }
    platform::removeStaleTemporaries(keep, path.c_str());
    const platform::WriteOutcome outcome = platform::replaceFile(
        path.c_str(), reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size(), keep);
    // Tested ahead of the general failure, so that the message gives this reason and not the text
    // of an error number.
    if (outcome.leadsToKept) {
        err << "d88info: --svg " << platform::escapedForDisplay(path)
            << ": it is an image being read\n";
        return false;
    }
    if (!outcome) {
        err << "d88info: cannot write " << platform::escapedForDisplay(path) << ": "
            << std::strerror(outcome.error) << '\n';
        return false;
    }
    return true;
}

}  // namespace d88info
