#pragma once
// A list of JSON records in a file of its own, one line per record: the safe-storage "enc:" text
// of the record's compact JSON, oldest first. Adding a record appends one line and syncs it, so it
// costs the same at any length of the list, and no size limit of a whole file applies. Replacing
// the list writes a new file and renames it over the old one. A list that cannot be read (a line
// that does not decode to a JSON object, a file that cannot be opened) is never replaced; an
// append writes after what is there. A line that a crash left unfinished held a record never
// reported as recorded: readers pass over it, and the next append closes it with a mark.
//
// A log given an index file keeps a HistoryIndex of its records there (rebuilt from the file when
// it is missing, damaged or of another state of the file), so that readChosen() decodes only the
// records a reader picks; the file's format stays as it is. The index file is written again on a
// thread of the log's own, from a copy of the index taken when that thread comes to it: no reader
// or writer of the log waits for the write, saves never overlap, and the last one asked for is
// written before the log is destroyed; none taken before remove() is written after it.
//
// Safe to use from several threads: readers share the file, a writer has it alone, and neither
// takes the lock of the settings file.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "Encoding/Json.hpp"
#include "Storage/HistoryIndex.hpp"

namespace kovra {

class SafeStorage;

class RecordLog {
public:
    // Puts the sealed index in place of the index file, whole or not at all, and gives whether it
    // is there; AtomicFile::writeUnsynced when none is given.
    using IndexWrite = std::function<bool(const std::filesystem::path& indexFile, std::string_view sealed)>;

    // The cipher must outlive the log. Without an index file the index lives in memory only.
    RecordLog(std::filesystem::path file, const SafeStorage& cipher, std::filesystem::path indexFile = {},
              IndexWrite writeIndex = {});
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;
    // Waits for the index save asked for last.
    ~RecordLog();

    const std::filesystem::path& file() const noexcept { return file_; }

    // Whether the file is there, readable or not.
    bool exists() const;
    // Every record, newest first; empty when there is no file; none when it cannot be read.
    std::optional<JsonArray> read() const;
    // The records `choose` picks, in the order it gives them: it is given the index of every
    // record in the file and gives places in its entries(). Only those records are decoded. Empty
    // when there is no file; none when it cannot be read.
    using Choose = std::function<std::vector<std::size_t>(const HistoryIndex&)>;
    std::optional<JsonArray> readChosen(const Choose& choose) const;
    // Writes the record's line after what is there (closing an unfinished last line first),
    // syncs the file's data, and for a file it created, the folder. Throws FileError when the file
    // cannot be opened, written, synced or closed. What the list then holds depends on where it
    // stopped: nothing new, an unfinished last line that no reader takes for a record, or the
    // whole line, which readers take for the record although it may not outlive a crash.
    void append(const Json& record);
    // The records' lines, in that order, in one write and one sync: after a crash the list may
    // hold the first of them without the others.
    void append(const std::vector<Json>& records);
    // Writes the list (newest first) in place of the file; the caller has read what it replaces.
    // Throws FileError, leaving the file as it was.
    void replace(const JsonArray& newestFirst);
    // Removes the file and the index file (after a save in progress); a missing one is no error.
    void remove();

private:
    std::optional<JsonArray> readLocked() const;
    std::optional<Json> decode(std::string_view line) const;
    // The caller holds mutex_ and indexMutex_. Brings index_ up to the file: kept, taken from the
    // index file (unless `fromFile`), or built from the file; false when the file cannot be read.
    bool indexLocked(bool fromFile) const;
    // The records of those lines; none when one is not where the index says.
    std::optional<JsonArray> readLines(const std::vector<HistoryIndex::Entry>& lines) const;
    // The caller holds indexMutex_: asks the saving thread to write index_ (starting it first).
    void saveIndexLocked() const;
    // The saving thread: writes a copy of index_ each time a save is asked for, until destroyed.
    void saveIndexes() const;

    std::filesystem::path file_;
    const SafeStorage& cipher_;
    std::filesystem::path indexFile_;
    IndexWrite writeIndex_;
    mutable std::shared_mutex mutex_;
    mutable std::mutex indexMutex_;
    mutable std::optional<HistoryIndex> index_;
    mutable std::size_t unsaved_ = 0; // records indexed since a save was last asked for
    mutable std::size_t uncopied_ = 0; // records indexed since the saver last copied the index

    mutable std::mutex saverMutex_; // guards saveWanted_, stopping_ and saver_
    mutable std::condition_variable saverWake_;
    mutable bool saveWanted_ = false;
    bool stopping_ = false;
    mutable std::thread saver_;
    // Held by the saving thread from its copy of the index (taking indexMutex_ inside it) to the
    // file's rename, and by remove() while it removes the file; never taken under indexMutex_.
    mutable std::mutex indexWriteMutex_;
};

} // namespace kovra
