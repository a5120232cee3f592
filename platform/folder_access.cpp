/*
 * Path helpers over std::filesystem: UTF-8 strings go in through u8path and come out through
 * u8string, and a refused lookup becomes a fallback value through an error_code. enterFolder moves
 * the whole process, so later currentFolder and absolutePath answers follow it.
 */
#include "platform/folder_access.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.u8string();
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::u8path(path), error);
    // Normalised as text, without asking the disk: "/x/a/../b" becomes "/x/b" even where a is a
    // symlink.
    return error ? path : file.lexically_normal().u8string();
}

bool enterFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::current_path(std::filesystem::u8path(folder), error);
    return !error;
}

std::string folderOf(const std::string& path) {
    return std::filesystem::u8path(path).parent_path().u8string();
}

std::string lastNameOf(const std::string& path) {
    return std::filesystem::u8path(path).filename().u8string();
}

std::string pathIn(const std::string& folder, const std::string& name) {
    // An absolute `name` replaces the folder: "/a" and "/b" give "/b".
    return (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).u8string();
}

bool nameTaken(const std::string& path) {
    std::error_code error;
    // `error` goes unread: a lookup that fails otherwise yields type none, which counts as taken.
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(std::filesystem::u8path(path), error);
    // A name that cannot be looked at is no free name to write to.
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace platform
