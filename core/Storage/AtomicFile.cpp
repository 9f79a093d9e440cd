#include "Storage/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Storage/PrivateFolders.hpp"

namespace kovra::AtomicFile {

bool write(const std::filesystem::path& file, std::string_view text, mode_t mode)
{
    std::error_code ignored;
    PrivateFolders::create(file.parent_path(), ignored);
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    std::string temporary = (file.parent_path() / name).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) ok = errno == EINTR;
        else written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with its folder: without this, a crash can bring
    // back the old text after the write was reported done.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    ok = ::fsync(directory) == 0;
    ::close(directory);
    return ok;
}

} // namespace kovra::AtomicFile
