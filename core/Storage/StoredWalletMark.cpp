/*
 * Keeps the wallet mark as a file whose existence is its whole meaning, and judges from a listing
 * whether a folder can hold a wallet. Failures become return values or are dropped, and doubt
 * counts as not empty.
 */
#include "Storage/StoredWalletMark.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Storage/LegacyStorage.hpp"

namespace kovra::StoredWalletMark {

bool present(const std::filesystem::path& folder) noexcept
{
    std::error_code error;
    return std::filesystem::is_regular_file(folder / fileName, error);
}

bool provablyEmpty(const std::filesystem::path& folder) noexcept
{
    DIR* listing = ::opendir(folder.c_str());
    // Only a folder that is not there at all: any other failure (no permission, a file in its
    // place) says nothing of what it holds.
    if (!listing) return errno == ENOENT;
    bool empty = true;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart, so a listing cut short is not taken for an empty folder.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == LegacyStorage::windowStateFileName
            || name == LegacyStorage::launchAtLoginFileName || name == LegacyStorage::instanceLockFileName
            || name == LegacyStorage::localStorageImportedFileName)
            continue;
        empty = false;
        break;
    }
    if (errno != 0) empty = false;
    ::closedir(listing);
    return empty;
}

void set(const std::filesystem::path& folder, bool stored) noexcept
{
    const std::filesystem::path path = folder / fileName;
    if (!stored) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return;
    }
    // Without O_TRUNC, setting an existing mark again leaves it as it is; O_NOFOLLOW makes the
    // open fail on a symbolic link.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0) ::close(descriptor);
}

} // namespace kovra::StoredWalletMark
