/*
 * Asks for the current directory through the error-code overload, so a failure becomes "." instead
 * of an exception.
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

}  // namespace platform
