#include "Update/UpdatePackage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Crypto/Ed25519.hpp"
#include "Network/URLSession.hpp"
#include "Update/UpdateError.hpp"

namespace kovra::UpdatePackage {
namespace {

// Closes the descriptor and removes the file unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path pattern) : path_(pattern.string())
    {
        fd_ = ::mkstemp(path_.data());
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!released_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    std::filesystem::path path() const { return path_; }
    bool write(BytesView bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Syncs, closes, sets the mode and renames over `target`.
    bool commit(const std::filesystem::path& target, mode_t mode)
    {
        bool ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (ok) ok = ::rename(path_.c_str(), target.c_str()) == 0;
        if (ok) {
            released_ = true;
            if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        return ok;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool released_ = false;
};

std::optional<Bytes> readWhole(const std::filesystem::path& file)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > UpdateFeed::maximumPackageBytes) return std::nullopt;
    std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(size));
    if (size && std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) return std::nullopt;
    return bytes;
}

[[noreturn]] void badSignature(bool missing)
{
    throw UpdateError(UpdateError::badSignature,
                      missing ? "The update has no signature." : "The update's signature is not valid.");
}

} // namespace

bool verify(const std::filesystem::path& file, BytesView signature, BytesView publicKey)
{
    auto bytes = readWhole(file);
    return bytes && Ed25519::verify(*bytes, signature, publicKey);
}

std::filesystem::path downloadAndStage(URLSession& session, const UpdateFeedEntry& entry, BytesView publicKey,
                                       const std::filesystem::path& cacheFolder)
{
    if (entry.signature.empty()) badSignature(true);
    std::error_code error;
    std::filesystem::create_directories(cacheFolder, error);
    TemporaryFile download(cacheFolder / ("kovra-" + entry.version + ".download.XXXXXX"));
    if (download.fd() < 0)
        throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: the cache folder is not writable.");

    HTTPRequest request;
    request.url = entry.url;
    request.maximumResponseBytes = static_cast<std::size_t>(entry.length.value_or(UpdateFeed::maximumPackageBytes));
    int status = 0;
    bool written = true;
    try {
        session.stream(
            request, [&](const HTTPResponseHead& head) { status = head.status; },
            [&](BytesView data) {
                if (status != 200) return false;
                written = download.write(data);
                return written;
            });
    } catch (const std::exception& e) {
        throw UpdateError(UpdateError::downloadFailed, std::string("The update could not be downloaded: ") + e.what());
    }
    if (status != 200)
        throw UpdateError(UpdateError::downloadFailed,
                          "The update could not be downloaded: the server answered " + std::to_string(status) + ".");
    if (!written) throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: the cache folder is full.");

    if (!verify(download.path(), entry.signature, publicKey)) badSignature(false);
    auto staged = cacheFolder / ("kovra-" + entry.version);
    if (!download.commit(staged, 0755))
        throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: it could not be staged.");
    return staged;
}

void install(const std::filesystem::path& staged, BytesView signature, BytesView publicKey,
             const std::filesystem::path& executable)
{
    auto bytes = readWhole(staged);
    if (!bytes || !Ed25519::verify(*bytes, signature, publicKey)) badSignature(signature.empty());
    TemporaryFile copy(executable.parent_path() / ("." + executable.filename().string() + ".update.XXXXXX"));
    if (copy.fd() < 0 || !copy.write(*bytes) || !copy.commit(executable, 0755))
        throw UpdateError(UpdateError::installFailed,
                          "The update could not be installed: " + std::string(std::strerror(errno)) + ".");
}

} // namespace kovra::UpdatePackage
