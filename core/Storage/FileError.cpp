/*
 * Builds the message from the last component of the path, so the folders above it never appear
 * there.
 */
#include "Storage/FileError.hpp"

#include <system_error>

namespace kovra {

FileError::FileError(std::string_view action, const std::filesystem::path& file, int errorNumber)
    : Error(std::string(action) + " " + file.filename().string() + ": " +
            std::generic_category().message(errorNumber))
    , errorNumber_(errorNumber)
{
}

} // namespace kovra
