#include "d88cut/drop_folder.h"

#include "platform/folder_access.h"

namespace d88cut {

DropFolder enterImageFolder(const std::string& image) {
    DropFolder drop;
    drop.imageFolder = platform::folderOf(image);
    // What is dragged out of a zip lands in the temporary folder, which is
    // emptied without asking: the files would vanish with it.
    if (platform::isTemporaryFolder(drop.imageFolder)) {
        drop.kind = DropFolder::Kind::kTemporary;
    } else if (!platform::mayCreateIn(drop.imageFolder.c_str()) ||
               !platform::enterFolder(drop.imageFolder)) {
        drop.kind = DropFolder::Kind::kUnwritable;
    }
    return drop;
}

}  // namespace d88cut
