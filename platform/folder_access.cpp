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
    return error ? path : file.lexically_normal().u8string();
}

std::string folderOf(const std::string& path) {
    return std::filesystem::u8path(path).parent_path().u8string();
}

bool enterFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::current_path(std::filesystem::u8path(folder), error);
    return !error;
}

}  // namespace platform
