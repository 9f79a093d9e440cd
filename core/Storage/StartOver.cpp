#include "Storage/StartOver.hpp"

#include <cerrno>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Storage/FileError.hpp"
#include "Storage/LeftoverCopies.hpp"

namespace kovra::StartOver {
namespace {

std::string folderName(Clock::WallTime now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return "moved-aside-" + std::string(stamp, length);
}

// A folder of that name that did not exist before: made here, so nothing in it can be replaced.
std::filesystem::path newFolder(const std::filesystem::path& folder, const std::string& name)
{
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path candidate = folder / (attempt == 1 ? name : name + "-" + std::to_string(attempt));
        if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
        if (errno != EEXIST) throw FileError("cannot move aside", candidate, errno);
    }
}

} // namespace

std::optional<std::filesystem::path> moveStoredFilesAside(const std::filesystem::path& folder, Clock::WallTime now)
{
    std::vector<std::string> present;
    for (std::string_view name : storedFileNames) {
        std::error_code error;
        if (std::filesystem::symlink_status(folder / name, error).type() != std::filesystem::file_type::not_found)
            present.emplace_back(name);
    }
    // Copies of those files, made with the same keys: they go along, whatever their age.
    for (std::string& name : LeftoverCopies::find(folder)) present.push_back(std::move(name));
    if (present.empty()) return std::nullopt;

    const std::filesystem::path aside = newFolder(folder, folderName(now));
    std::vector<std::string_view> moved;
    for (const std::string& name : present) {
        if (::rename((folder / name).c_str(), (aside / name).c_str()) == 0) {
            moved.push_back(name);
            continue;
        }
        const int reason = errno;
        // Half moved would leave neither the old wallet nor a fresh start: everything goes back.
        for (std::string_view back : moved) ::rename((aside / back).c_str(), (folder / back).c_str());
        ::rmdir(aside.c_str());
        throw FileError("cannot move aside", folder / name, reason);
    }
    return aside;
}

} // namespace kovra::StartOver
