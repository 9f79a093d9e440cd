#include "Storage/RecordLog.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Storage/AtomicFile.hpp"
#include "Storage/FileError.hpp"
#include "Storage/PrivateFolders.hpp"
#include "Storage/SafeStorage.hpp"
#include "Storage/StoredJson.hpp"

namespace kovra {

namespace {

// Closes a line that a crash left unfinished. No record's line holds a tab.
constexpr std::string_view unfinished = "\t\n";

std::string line(const SafeStorage& cipher, const Json& record)
{
    std::string text = cipher.encodeValue(asBytes(record.dump()));
    text += '\n';
    return text;
}

void createFolder(const std::filesystem::path& file)
{
    std::error_code error;
    if (!PrivateFolders::create(file.parent_path(), error)) throw FileError("cannot save", file, error.value());
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

RecordLog::RecordLog(std::filesystem::path file, const SafeStorage& cipher)
    : file_(std::move(file))
    , cipher_(cipher)
{
}

bool RecordLog::exists() const
{
    std::error_code error;
    return std::filesystem::symlink_status(file_, error).type() != std::filesystem::file_type::not_found;
}

std::optional<JsonArray> RecordLog::read() const
{
    std::shared_lock lock(mutex_);
    return readLocked();
}

std::optional<JsonArray> RecordLog::readLocked() const
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_.c_str(), "re"));
    if (!file) {
        if (errno == ENOENT) return JsonArray{};
        return std::nullopt;
    }
    JsonArray records;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    bool readable = true;
    for (;;) {
        errno = 0;
        const ssize_t got = ::getline(&buffer, &capacity, file.get());
        if (got < 0) {
            readable = errno == 0;
            break;
        }
        std::string_view text(buffer, static_cast<std::size_t>(got));
        // An append that never finished (its record was never reported as recorded): the last
        // line without its newline, or one closed by a later append.
        if (text.back() != '\n' || text.ends_with(unfinished)) continue;
        text.remove_suffix(1);
        std::optional<Json> record;
        try {
            record = StoredJson::parse(cipher_.decodeValue(text));
        } catch (const std::exception&) {
        }
        if (!record || !record->isObject()) {
            readable = false;
            break;
        }
        records.push_back(std::move(*record));
    }
    std::free(buffer);
    if (!readable) return std::nullopt;
    std::reverse(records.begin(), records.end());
    return records;
}

void RecordLog::append(const Json& record)
{
    const std::string text = line(cipher_, record);
    std::unique_lock lock(mutex_);
    createFolder(file_);
    const bool created = !exists();
    const int fd = ::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError("cannot save", file_, errno);
    auto fail = [&](int reason) {
        ::close(fd);
        throw FileError("cannot save", file_, reason);
    };
    struct stat status{};
    if (::fstat(fd, &status) != 0) fail(errno);
    std::string_view rest = text;
    std::string ended;
    if (status.st_size > 0) {
        // A line that a crash left unfinished is closed first: the new record starts a line of
        // its own instead of joining bytes that no reader takes for a record.
        char last = 0;
        if (::pread(fd, &last, 1, status.st_size - 1) != 1) fail(errno ? errno : EIO);
        if (last != '\n') {
            ended = std::string(unfinished) + text;
            rest = ended;
        }
    }
    while (!rest.empty()) {
        const ssize_t wrote = ::write(fd, rest.data(), rest.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (::fdatasync(fd) != 0) fail(errno);
    if (::close(fd) != 0) throw FileError("cannot save", file_, errno);
    if (created) {
        // The new file's name is made durable too.
        const int folder = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) throw FileError("cannot save", file_, errno);
        const int synced = ::fsync(folder);
        const int reason = errno;
        ::close(folder);
        if (synced != 0) throw FileError("cannot save", file_, reason);
    }
}

void RecordLog::replace(const JsonArray& newestFirst)
{
    std::string text;
    for (auto record = newestFirst.rbegin(); record != newestFirst.rend(); ++record) text += line(cipher_, *record);
    std::unique_lock lock(mutex_);
    createFolder(file_);
    AtomicFile::replace(file_, text, 0600);
}

void RecordLog::remove()
{
    std::unique_lock lock(mutex_);
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throw FileError("cannot remove", file_, errno);
}

} // namespace kovra
