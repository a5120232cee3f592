// The folder a program writes its files into, as a person is told of it.
#pragma once

#include <string>

namespace platform {

// The current directory as an absolute UTF-8 path, or "." when the system
// cannot say (it was removed, or a parent cannot be read).
std::string currentFolder();

// Whether the running user may create files in `folder` (UTF-8). On
// Windows, where only an attempt tells, a file is created there and removed
// again. When the question cannot be answered, true.
bool mayCreateIn(const char* folder);

// `path` (UTF-8) made absolute against the current directory; as it is
// when the system cannot say.
std::string absolutePath(const std::string& path);

// The folder that holds the file `path` (absolute, UTF-8).
std::string folderOf(const std::string& path);

// Makes `folder` (UTF-8) the current directory; false when it cannot be.
bool enterFolder(const std::string& folder);

// Whether `folder` (absolute, UTF-8) is the user's temporary folder or lies
// under it: where an archive program puts what is dragged out of it, and
// what it and the system empty without asking.
bool isTemporaryFolder(const std::string& folder);

// What a name (UTF-8) is, as the name itself and not what a symlink at it
// leads to: nothing, a regular file, a folder, or anything else (a symlink,
// a device, a FIFO, a socket).
enum class NameKind { kNothing, kRegular, kFolder, kOther };
NameKind kindOf(const char* utf8Path);


}  // namespace platform
