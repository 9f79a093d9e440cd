/*
 * Fetches an update into the cache folder, checks it, and later puts it in the executable's place.
 * Both writing steps go through TemporaryFile: bytes go to a temporary name in the target's own
 * folder, and commit renames it into place, so the target name does not show a half-written file.
 * downloadAndStage hashes the bytes as they arrive and commits only when length and hash match the
 * entry. install reads the staged file and checks it again before writing the copy that replaces
 * the executable. Failures leave as UpdateError, and the temporary file is removed while the stack
 * unwinds.
 */
#include "Update/UpdatePackage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Crypto/Hashes.hpp"
#include "Network/URLSession.hpp"
#include "Storage/PrivateFolders.hpp"
#include "Update/UpdateError.hpp"

namespace kovra::UpdatePackage {
namespace {

// Closes the descriptor and removes the file unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path pattern) : path_(pattern.string())
    {
        // mkstemp replaces the trailing XXXXXX in place, so path_ must be a writable string and
        // holds the real name afterwards. On failure fd_ is -1; the constructor does not throw, so
        // users have to test fd().
        fd_ = ::mkstemp(path_.data());
    }
    // Runs on each way out, exceptions included, so an abandoned download or copy leaves no file
    // behind.
    ~TemporaryFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!released_) ::unlink(path_.c_str());
    }
    // A copy would close the same descriptor and unlink the same path a second time.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    std::filesystem::path path() const { return path_; }
    bool write(BytesView bytes)
    {
        std::size_t done = 0;
        // write may take fewer bytes than offered or be interrupted by a signal, so it repeats
        // from `done` until everything is out; other errors, such as a full disk, give false.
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
        // Mode and contents are settled before the rename, so the target name does not come to
        // stand for a file that is not yet executable or not yet on disk. mkstemp creates the file
        // readable and writable by its owner only.
        bool ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
        // close stands on the left of && so that it runs even when an earlier step failed.
        ok = ::close(fd_) == 0 && ok;
        // Keeps the destructor from closing a number the system may have given to another file by
        // then.
        fd_ = -1;
        // rename swaps the name in one step, but only within one file system, so the temporary
        // file has to lie beside its target.
        if (ok) ok = ::rename(path_.c_str(), target.c_str()) == 0;
        if (ok) {
            // The temporary name no longer exists; without this the destructor would unlink a path
            // that is not its own any more.
            released_ = true;
            // Syncing the folder makes the rename itself last through a power loss. The target is
            // already in place, so a failure here does not change the result.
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

// Hands the file's bytes to `piece` in order; false when it cannot be read or exceeds the cap.
template <typename Piece>
bool readPieces(const std::filesystem::path& file, Piece piece)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // Refuses an oversized file before a byte of it is read, which also bounds the memory install
    // needs.
    if (error || size > UpdateFeed::maximumPackageBytes) return false;
    std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) return false;
    uint8_t buffer[65536];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get())) piece(BytesView(buffer, got));
    // fread returns 0 both at the end and on an error, and ferror tells them apart. `piece` may
    // have received data before a false result, so callers must test the result before using what
    // they gathered.
    return !std::ferror(in.get());
}

[[noreturn]] void mismatch()
{
    throw UpdateError(UpdateError::badSignature, "The downloaded update does not match its signed manifest.");
}

[[noreturn]] void notInstallable(const std::string& why)
{
    throw UpdateError(UpdateError::installFailed, "The update could not be installed: " + why + ".");
}

} // namespace

std::filesystem::path stagedFile(const std::filesystem::path& cacheFolder, const std::string& version)
{
    return cacheFolder / ("kovra-" + version);
}

bool matches(const std::filesystem::path& file, uint64_t length, const Hash256& sha256)
{
    Hashes::SHA256 digest;
    uint64_t read = 0;
    bool ok = readPieces(file, [&](BytesView piece) {
        digest.add(piece);
        read += piece.size();
    });
    // The digest is finished and compared only when the file was read completely and has the right
    // length.
    return ok && read == length && digest.finish() == sha256;
}

void checkInstallable(const std::filesystem::path& executable)
{
    // Tries what install will do: a rename changes the folder's entry, so the right to create
    // files in the folder counts, not the right to write the executable. The probe is removed on
    // return.
    TemporaryFile probe(executable.parent_path() / ("." + executable.filename().string() + ".probe.XXXXXX"));
    if (probe.fd() < 0)
        notInstallable("Kovra's folder " + executable.parent_path().string() + " cannot be written to ("
                       + std::strerror(errno) + ")");
}

std::filesystem::path downloadAndStage(URLSession& session, const UpdateFeedEntry& entry,
                                       const std::filesystem::path& cacheFolder)
{
    std::error_code error;
    // The result is not looked at; if the folder is unusable, creating the temporary file fails
    // and reports it.
    PrivateFolders::create(cacheFolder, error);
    // The "kovra-" start matters: a leftover from a run that was killed is swept away by the
    // cleanup after the next successful download.
    TemporaryFile download(cacheFolder / ("kovra-" + entry.version + ".download.XXXXXX"));
    if (download.fd() < 0)
        throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: the cache folder is not writable.");

    HTTPRequest request;
    request.url = entry.url;
    request.maximumResponseBytes = static_cast<std::size_t>(UpdateFeed::maximumPackageBytes);
    // A download is given the time its signed length needs at a slow but working rate.
    request.deadline = HTTPRequest::transferDeadline(entry.length);
    int status = 0;
    bool written = true;
    Hashes::SHA256 digest;
    uint64_t received = 0;
    try {
        session.stream(
            request, [&](const HTTPResponseHead& head) { status = head.status; },
            [&](BytesView data) {
                // The body of an error answer is not written; the status is reported after the
                // stream ends.
                if (status != 200) return false;
                // More than the signed length is never the signed file: stop reading.
                if (data.size() > entry.length - received) {
                    // One more than the signed length makes the later length test fail and reports
                    // a mismatch. With a length of 100 and 90 received, a piece of 11 bytes
                    // exceeds the 10 left. Accepted pieces keep `received` at or below the length,
                    // so the subtraction cannot wrap for them.
                    received = entry.length + 1;
                    return false;
                }
                digest.add(data);
                received += data.size();
                written = download.write(data);
                return written;
            });
    } catch (const std::exception& e) {
        throw UpdateError(UpdateError::downloadFailed, std::string("The update could not be downloaded: ") + e.what());
    }
    // Tested before the length and hash, so a 404 is reported as the server's answer and not as a
    // mismatch.
    if (status != 200)
        throw UpdateError(UpdateError::downloadFailed,
                          "The update could not be downloaded: the server answered " + std::to_string(status) + ".");
    if (!written) throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: the cache folder is full.");

    if (received != entry.length || digest.finish() != entry.sha256) mismatch();
    auto staged = stagedFile(cacheFolder, entry.version);
    // Replaces an earlier staged file of the same version, if there is one.
    if (!download.commit(staged, 0755))
        throw UpdateError(UpdateError::downloadFailed, "The update could not be downloaded: it could not be staged.");
    // Only the newest update stays in the cache.
    for (const auto& item : std::filesystem::directory_iterator(cacheFolder, error)) {
        std::string name = item.path().filename().string();
        // The prefix test spares other files in the folder, such as the record "releases.json".
        // Removal errors are ignored because the staged file is already complete.
        if (item.path() != staged && name.rfind("kovra-", 0) == 0) std::filesystem::remove(item.path(), error);
    }
    return staged;
}

void install(const std::filesystem::path& staged, uint64_t length, const Hash256& sha256,
             const std::filesystem::path& executable)
{
    // The bytes that are checked are the very bytes written below, so a change to the staged file
    // after the check cannot reach the executable. The whole file is held in memory for this.
    Bytes bytes;
    if (!readPieces(staged, [&](BytesView piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); })
        || bytes.size() != length || Hashes::sha256(bytes) != sha256)
        mismatch();
    // Placed beside the executable because the cache folder may lie on another file system, where
    // rename would fail.
    TemporaryFile copy(executable.parent_path() / ("." + executable.filename().string() + ".update.XXXXXX"));
    if (copy.fd() < 0 || !copy.write(bytes) || !copy.commit(executable, 0755)) notInstallable(std::strerror(errno));
}

} // namespace kovra::UpdatePackage
