// Where a dropped image is cut: beside it. Explorer starts a program that an
// image is dropped on in a folder the user never chose (the program's own,
// or a system folder), and the user looks for the files next to the image.
#pragma once

#include <string>

namespace d88cut {

// What came of looking for the image's folder.
struct DropFolder {
    enum class Kind {
        kBesideImage,  // the run now cuts into the image's folder
        kTemporary,    // the image's folder is a temporary one: the current folder stays
        kUnwritable,   // the image's folder cannot be written to: the current folder stays
    };
    Kind kind = Kind::kBesideImage;
    std::string imageFolder;  // absolute
};

// For a run in a console window of its own: makes the folder of `image`
// the current directory when it may be cut into, and says why not when
// the current folder stays. A run at a console or in a script never asks.
DropFolder enterImageFolder(const std::string& image);

}  // namespace d88cut
