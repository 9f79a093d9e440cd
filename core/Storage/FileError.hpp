#pragma once
// A file of the data folder could not be read or written. what() names the file and the
// system's reason, never its content.
#include <filesystem>
#include <string>
#include <string_view>

#include "Base/Error.hpp"

namespace kovra {

class FileError : public Error {
public:
    // "<action> <file name>: <reason of errno>"
    FileError(std::string_view action, const std::filesystem::path& file, int errorNumber);

    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

} // namespace kovra
