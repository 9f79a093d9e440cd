#include "Storage/LeftoverCopies.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "Storage/AtomicFile.hpp"

namespace kovra::LeftoverCopies {
namespace {

// When this process started, read once as the program loads (before main). A temporary's time is
// that of its last write, so one written before then belongs to a process that has ended, or to
// one whose save has stalled since before this process began; a save under way now writes later.
timespec readStart()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}
const timespec processStart = readStart();

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool isLeftoverName(std::string_view name)
{
    return std::any_of(storeFileNames.begin(), storeFileNames.end(),
                       [name](std::string_view file) { return AtomicFile::isTemporaryOf(file, name); });
}

struct Found {
    std::string name;
    timespec modified;
};

// Every leftover of the open folder, with its time; the folder's descriptor stays the caller's.
std::vector<Found> scan(int folder)
{
    std::vector<Found> found;
    const int listing = ::dup(folder);
    if (listing < 0) return found;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return found;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (!isLeftoverName(name)) continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        found.push_back({std::string(name), status.st_mtim});
    }
    ::closedir(entries);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return found;
}

int openFolder(const std::filesystem::path& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

std::vector<std::string> find(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    const int descriptor = openFolder(folder);
    if (descriptor < 0) return names;
    for (Found& leftover : scan(descriptor)) names.push_back(std::move(leftover.name));
    ::close(descriptor);
    return names;
}

std::size_t removeOld(const std::filesystem::path& folder)
{
    const int descriptor = openFolder(folder);
    if (descriptor < 0) return 0;
    std::size_t removed = 0;
    for (const Found& leftover : scan(descriptor))
        if (before(leftover.modified, processStart) && ::unlinkat(descriptor, leftover.name.c_str(), 0) == 0) ++removed;
    ::close(descriptor);
    return removed;
}

} // namespace kovra::LeftoverCopies
