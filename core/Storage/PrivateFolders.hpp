#pragma once
// Folders of the user's data, created private from the start: each missing folder of the path is
// made with mode 0700, so no other user ever sees one, even for a moment.
#include <filesystem>
#include <system_error>

namespace kovra::PrivateFolders {

// Creates the folder and its missing parents. False, with the error, when one cannot be created or
// a file stands where a folder must be; folders that exist are left as they are.
bool create(const std::filesystem::path& folder, std::error_code& error);

} // namespace kovra::PrivateFolders
