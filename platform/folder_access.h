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

// The folder part of `path` (UTF-8), "" for a bare name; and its last name,
// "" when it ends in a separator.
std::string folderOf(const std::string& path);
std::string lastNameOf(const std::string& path);
// `name` in `folder`, which may be "".
std::string pathIn(const std::string& folder, const std::string& name);

// Whether anything, a dangling symlink too, has the name `path` (UTF-8).
bool nameTaken(const std::string& path);

}  // namespace platform
