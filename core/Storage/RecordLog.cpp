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
// The index file is written again once this many records were indexed since it last was, or a
// share of the index's lines when that is more: up to that many are decoded again at the next
// start, and a record appended causes a bounded share of the index's writes (each of which the
// disk must take in beside the log's own syncs) however long the history.
constexpr std::size_t indexSaveEvery = 64;
constexpr std::size_t indexSaveShare = 32;

bool saveDue(std::size_t unsaved, const HistoryIndex& index)
{
    return unsaved >= std::max(indexSaveEvery, index.entries().size() / indexSaveShare);
}

constexpr std::size_t chunkSize = std::size_t{1} << 20;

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool readAt(int fd, char* into, std::size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Read into memory that is wiped when freed: the file is decrypted where it lies.
std::optional<SecretBytes> wholeFile(const std::filesystem::path& path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status{};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || status.st_size < 0) return std::nullopt;
    SecretBytes bytes(static_cast<std::size_t>(status.st_size));
    if (!readAt(fd.get(), reinterpret_cast<char*>(bytes.data()), bytes.size(), 0)) return std::nullopt;
    return bytes;
}

} // namespace

RecordLog::RecordLog(std::filesystem::path file, const SafeStorage& cipher, std::filesystem::path indexFile, IndexWrite writeIndex)
    : file_(std::move(file))
    , cipher_(cipher)
    , indexFile_(std::move(indexFile))
    , writeIndex_(writeIndex ? std::move(writeIndex) : [](const std::filesystem::path& path, std::string_view sealed) {
        return AtomicFile::writeUnsynced(path, sealed, 0600);
    })
{
}

RecordLog::~RecordLog()
{
    // Lines indexed since the last save are saved now: the next start reads the index whole
    // instead of decoding them again. The saver finishes that save before it stops.
    {
        std::unique_lock lock(mutex_);
        std::lock_guard indexLock(indexMutex_);
        if (uncopied_ > 0) saveIndexLocked();
    }
    {
        std::lock_guard lock(saverMutex_);
        stopping_ = true;
    }
    saverWake_.notify_all();
    if (saver_.joinable()) saver_.join();
}

std::optional<Json> RecordLog::decode(std::string_view line) const
{
    std::optional<Json> record;
    try {
        record = StoredJson::parse(cipher_.decodeValue(line));
    } catch (const std::exception&) {
    }
    if (!record || !record->isObject()) return std::nullopt;
    return record;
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
        std::optional<Json> record = decode(text);
        if (!record) {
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

std::optional<JsonArray> RecordLog::readChosen(const Choose& choose) const
{
    std::shared_lock lock(mutex_);
    // A line that is not where the index says: the index is built again from the file, once.
    for (const bool fromFile : {false, true}) {
        std::vector<HistoryIndex::Entry> lines;
        {
            std::lock_guard indexLock(indexMutex_);
            if (fromFile) index_.reset();
            if (!indexLocked(fromFile)) return std::nullopt;
            for (const std::size_t place : choose(*index_)) lines.push_back(index_->entries().at(place));
        }
        if (auto records = readLines(lines)) return records;
    }
    return std::nullopt;
}

std::optional<JsonArray> RecordLog::readLines(const std::vector<HistoryIndex::Entry>& lines) const
{
    JsonArray records;
    if (lines.empty()) return records;
    const Descriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    records.reserve(lines.size());
    std::string text;
    for (const auto& line : lines) {
        // The byte before the line too: a line starts the file or follows a newline.
        const uint64_t start = line.offset == 0 ? 0 : line.offset - 1;
        text.resize(static_cast<std::size_t>(line.offset - start) + line.length + 1);
        if (!readAt(fd.get(), text.data(), text.size(), start)) return std::nullopt;
        if (text.back() != '\n' || (line.offset > 0 && text.front() != '\n')) return std::nullopt;
        auto record = decode(std::string_view(text).substr(static_cast<std::size_t>(line.offset - start), line.length));
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

bool RecordLog::indexLocked(bool fromFile) const
{
    const Descriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) return false;
        index_ = HistoryIndex{};
        return true;
    }
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0) return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    auto describes = [&](const HistoryIndex& index) {
        if (index.covered == 0) return index.entries().empty();
        if (index.device != status.st_dev || index.inode != status.st_ino || index.covered > size) return false;
        std::string tail(index.tail.size(), '\0');
        return readAt(fd.get(), tail.data(), tail.size(), index.covered - tail.size()) && tail == index.tail;
    };
    if (index_ && !describes(*index_)) index_.reset();
    if (!index_ && !fromFile && !indexFile_.empty()) {
        if (auto saved = wholeFile(indexFile_)) {
            // Decrypted where it was read: the index is never held beside two copies of its file.
            try {
                index_ = HistoryIndex::parse(cipher_.decryptInPlace(*saved));
            } catch (const std::exception&) {
            }
            saved.reset();
            if (index_ && !describes(*index_)) index_.reset();
            if (index_) unsaved_ = uncopied_ = 0;
        }
    }
    const bool rebuilt = !index_;
    if (rebuilt) {
        index_ = HistoryIndex{};
        unsaved_ = uncopied_ = 0;
    }
    index_->device = status.st_dev;
    index_->inode = status.st_ino;
    // What was appended since: its lines are read and indexed (every line, for a rebuilt index).
    std::size_t added = 0;
    std::string pending; // an incomplete line read so far
    std::vector<char> chunk;
    uint64_t at = index_->covered;
    if (at < size) chunk.resize(chunkSize);
    while (at < size) {
        const ssize_t got = ::pread(fd.get(), chunk.data(), chunk.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            index_.reset();
            return false;
        }
        if (got == 0) break;
        std::string_view rest(chunk.data(), static_cast<std::size_t>(got));
        at += static_cast<uint64_t>(got);
        for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
            pending.append(rest.substr(0, newline + 1));
            rest.remove_prefix(newline + 1);
            const uint64_t offset = index_->covered;
            // A line closed after an unfinished append holds no record (as read() skips it).
            if (!pending.ends_with(unfinished)) {
                auto record = decode(std::string_view(pending).substr(0, pending.size() - 1));
                if (!record) {
                    index_.reset();
                    return false;
                }
                index_->add(offset, static_cast<uint32_t>(pending.size() - 1), *record);
                ++added;
            }
            index_->cover(offset + pending.size(), pending);
            pending.clear();
        }
        pending.append(rest);
    }
    unsaved_ += added;
    uncopied_ += added;
    if ((rebuilt && added > 0) || saveDue(unsaved_, *index_)) saveIndexLocked();
    return true;
}

void RecordLog::saveIndexLocked() const
{
    if (indexFile_.empty() || !index_) return;
    unsaved_ = 0;
    {
        std::lock_guard lock(saverMutex_);
        if (!saver_.joinable()) {
            try {
                saver_ = std::thread([this] { saveIndexes(); });
            } catch (const std::exception&) {
                return; // no thread to write it: the index is built again at the next start
            }
        }
        saveWanted_ = true;
    }
    saverWake_.notify_one();
}

void RecordLog::saveIndexes() const
{
    // Kept from one save to the next: the copy then reuses its room instead of fresh pages.
    HistoryIndex::Image image;
    for (;;) {
        {
            std::unique_lock lock(saverMutex_);
            saverWake_.wait(lock, [&] { return saveWanted_ || stopping_; });
            if (!saveWanted_) return;
            saveWanted_ = false;
        }
        // From the copy to the rename: remove() comes wholly before or after.
        std::lock_guard writeLock(indexWriteMutex_);
        // Copied as it is now (it may have taken lines since the save was asked for), then
        // serialised, sealed and written without holding up the log.
        {
            std::lock_guard indexLock(indexMutex_);
            if (!index_) continue;
            index_->copyTo(image);
            uncopied_ = 0;
        }
        // Only a shortcut: a failed write leaves the index to be built again at the next start.
        // Not synced: the checksum turns away what a crash may leave, and the index is built again.
        try {
            const Bytes sealed = cipher_.encrypt(image.serialise());
            writeIndex_(indexFile_, std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
        } catch (const std::exception&) {
        }
    }
}

void RecordLog::append(const Json& record)
{
    append(std::vector<Json>{record});
}

void RecordLog::append(const std::vector<Json>& records)
{
    if (records.empty()) return;
    std::vector<std::size_t> ends; // of each record's line in `text`
    std::string text;
    for (const Json& record : records) {
        text += line(cipher_, record);
        ends.push_back(text.size());
    }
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
    {
        // An index of every line before this one takes it in; any other is brought up to the
        // file by its next reader.
        std::lock_guard indexLock(indexMutex_);
        const auto before = static_cast<uint64_t>(status.st_size);
        const bool sameFile = before == 0 || (index_ && index_->device == status.st_dev && index_->inode == status.st_ino);
        if (index_ && sameFile && ended.empty() && index_->covered == before) {
            index_->device = status.st_dev;
            index_->inode = status.st_ino;
            std::size_t start = 0;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const std::string_view one = std::string_view(text).substr(start, ends[i] - start);
                index_->add(before + start, static_cast<uint32_t>(one.size() - 1), records[i]);
                index_->cover(before + ends[i], one);
                start = ends[i];
            }
            unsaved_ += records.size();
            uncopied_ += records.size();
            if (saveDue(unsaved_, *index_)) saveIndexLocked();
        }
    }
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
    HistoryIndex index;
    for (auto record = newestFirst.rbegin(); record != newestFirst.rend(); ++record) {
        const std::string one = line(cipher_, *record);
        index.add(text.size(), static_cast<uint32_t>(one.size() - 1), *record);
        index.cover(text.size() + one.size(), one);
        text += one;
    }
    std::unique_lock lock(mutex_);
    createFolder(file_);
    AtomicFile::replace(file_, text, 0600);
    std::lock_guard indexLock(indexMutex_);
    struct stat status{};
    if (::stat(file_.c_str(), &status) != 0) {
        index_.reset();
        return;
    }
    index.device = status.st_dev;
    index.inode = status.st_ino;
    index_ = std::move(index);
    saveIndexLocked();
}

void RecordLog::remove()
{
    std::unique_lock lock(mutex_);
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throw FileError("cannot remove", file_, errno);
    {
        std::lock_guard indexLock(indexMutex_);
        index_.reset();
    }
    if (indexFile_.empty()) return;
    // After a save in progress, so that no copy of the index taken before lands after; one taken
    // later finds no index until the log is written again.
    std::lock_guard writeLock(indexWriteMutex_);
    ::unlink(indexFile_.c_str());
}

} // namespace kovra
