/*
 * Appends time-stamped lines to a private log file and gives up silently when that fails. Logger
 * builds each line from its clock and version source, then opens, writes and closes the file under
 * a lock. The functions in Log wrap one shared Logger, created on first use, for the whole
 * process.
 */
#include "App/Log.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "App/AppInfo.hpp"
#include "Storage/PlatformPaths.hpp"
#include "Storage/PrivateFolders.hpp"

namespace kovra {

namespace {

// Meant for 0 to 99: 7 gives "07", 60 gives "60".
void appendTwoDigits(std::string& out, int value)
{
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// ISO 8601 in UTC to the second, e.g. 2025-01-31T08:15:00Z.
std::string isoTime(Clock::WallTime time)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900, so 125 gives 2025; tm_mon below counts from 0.
    std::string out = std::to_string(utc.tm_year + 1900);
    while (out.size() < 4) out.insert(out.begin(), '0');
    out.push_back('-');
    appendTwoDigits(out, utc.tm_mon + 1);
    out.push_back('-');
    appendTwoDigits(out, utc.tm_mday);
    out.push_back('T');
    appendTwoDigits(out, utc.tm_hour);
    out.push_back(':');
    appendTwoDigits(out, utc.tm_min);
    out.push_back(':');
    appendTwoDigits(out, utc.tm_sec);
    out.push_back('Z');
    return out;
}

} // namespace

Logger::Logger(std::filesystem::path file, const Clock& clock, VersionSource version)
    : file_(std::move(file))
    , clock_(clock)
    , version_(std::move(version))
{
    std::error_code ignored;
    // A failure shows up later: info cannot open the file and drops its lines.
    PrivateFolders::create(file_.parent_path(), ignored);
}

std::string Logger::line(std::string_view message, Clock::WallTime time, std::string_view version)
{
    std::string text;
    // The fixed parts take 34 bytes (the time alone 20), so 40 spares a second allocation.
    text.reserve(message.size() + version.size() + 40);
    text += '[';
    text += isoTime(time);
    text += "] [native ";
    text += version;
    text += "] ";
    text += message;
    text += '\n';
    return text;
}

void Logger::info(std::string_view message) noexcept
{
    try {
        std::string text = line(message, clock_.now(), version_());
        // Held over the whole loop, so lines from several threads do not mix when a write is
        // split.
        std::lock_guard lock(mutex_);
        // Lines name wallets and what they did: for the user's eyes only, also in a file an
        // earlier version created readable to others.
        int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        ::fchmod(fd, 0600);
        const char* data = text.data();
        std::size_t left = text.size();
        // A write may take just part of the line; the rest follows. An interrupted call is
        // repeated, while another error or zero bytes ends the loop.
        while (left > 0) {
            ssize_t written = ::write(fd, data, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::close(fd);
    } catch (...) {
        // The log must never take the program down; the line is lost.
    }
}

namespace Log {

std::filesystem::path url()
{
    return PlatformPaths::userFolder(PlatformPaths::UserFolder::logs) / "kovra-desktop" / "native.log";
}

const std::filesystem::path& file()
{
    // Worked out once; later changes to the environment have no effect.
    static const std::filesystem::path path = url();
    return path;
}

void info(std::string_view message) noexcept
{
    try {
        // Built inside the try: if construction throws, this line is lost and the next call tries
        // again.
        static Logger logger(file(), Clock::system(), [] { return AppInfo::version(); });
        logger.info(message);
    } catch (...) {
    }
}

} // namespace Log
} // namespace kovra
