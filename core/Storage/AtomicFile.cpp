#include "Storage/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "Storage/FileError.hpp"
#include "Storage/PrivateFolders.hpp"

namespace kovra::AtomicFile {
namespace {

// The whole replacement; 0 when the new text is in place and its folder synced, else the errno of
// the step that failed (the temporary file is then gone).
int writeReplacing(const std::filesystem::path& file, std::string_view text, mode_t mode, bool sync = true)
{
    std::string temporary = temporaryTemplate(file).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return errno;
    int failure = ::fchmod(fd, mode) == 0 ? 0 : errno;
    std::size_t written = 0;
    while (failure == 0 && written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno != EINTR) failure = errno;
        else if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (failure == 0 && sync && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), file.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return failure;
    }
    if (!sync) return 0;
    // The rename itself reaches the disk only with its folder: without this, a crash can bring
    // back the old text after the write was reported done.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return errno;
    failure = ::fsync(directory) == 0 ? 0 : errno;
    ::close(directory);
    return failure;
}

constexpr std::string_view randomPart = "XXXXXX";

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::filesystem::path temporaryTemplate(const std::filesystem::path& file)
{
    return file.parent_path() / ("." + file.filename().string() + "." + std::string(randomPart));
}

bool isTemporaryOf(std::string_view fileName, std::string_view name)
{
    const std::size_t prefix = fileName.size() + 2; // "." + the name + "."
    if (fileName.empty() || name.size() != prefix + randomPart.size()) return false;
    if (name[0] != '.' || name.substr(1, fileName.size()) != fileName || name[prefix - 1] != '.') return false;
    const std::string_view random = name.substr(prefix);
    return std::all_of(random.begin(), random.end(), isLetterOrDigit);
}

bool write(const std::filesystem::path& file, std::string_view text, mode_t mode)
{
    std::error_code ignored;
    PrivateFolders::create(file.parent_path(), ignored);
    return writeReplacing(file, text, mode) == 0;
}

bool writeUnsynced(const std::filesystem::path& file, std::string_view text, mode_t mode)
{
    return writeReplacing(file, text, mode, false) == 0;
}

void replace(const std::filesystem::path& file, std::string_view text, mode_t mode)
{
    if (int failure = writeReplacing(file, text, mode)) throw FileError("Could not save", file, failure);
}

} // namespace kovra::AtomicFile
