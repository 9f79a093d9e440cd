/*
 * Creates a folder path from the top down by recursing into the parent before making the folder
 * itself.
 */
#include "Storage/PrivateFolders.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace kovra::PrivateFolders {

bool create(const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    // A bare file name has an empty parent path, so there is nothing to create.
    if (folder.empty()) return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    if (errno != ENOENT) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder && !create(folder.parent_path(), error)) return false;
    // EEXIST is accepted because another process may have made the folder since the stat.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

} // namespace kovra::PrivateFolders
