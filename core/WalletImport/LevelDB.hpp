#pragma once
// A read-only, one-shot reader of a LevelDB folder written by another program (the earlier
// application's local storage): CURRENT, the MANIFEST, the sorted tables (.ldb / .sst) and the
// write-ahead logs. It never writes to the folder and never takes its lock. Checksums, filters,
// restart points, levels and key ranges are not read; the newest write of each key wins.
// Every size read from a file is checked against the bytes present and against the caps below,
// so a damaged or hostile folder can neither crash the reader nor exhaust memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"

namespace kovra {

class LevelDBError : public Error {
public:
    enum class Kind { corrupt, notADatabase };

    // A structural error; the message is one of the reader's fixed texts ("bad table magic", …).
    static LevelDBError corrupt(std::string message) { return {Kind::corrupt, std::move(message)}; }
    static LevelDBError notADatabase() { return {Kind::notADatabase, {}}; }

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    bool operator==(const LevelDBError& other) const noexcept
    {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    LevelDBError(Kind kind, std::string message)
        : Error(kind == Kind::corrupt ? message : std::string("not a LevelDB database"))
        , kind_(kind)
        , message_(std::move(message))
    {
    }
    Kind kind_;
    std::string message_;
};

class LevelDB {
public:
    // Largest file read; local storage of one origin is a few MiB at most.
    static constexpr std::size_t maxFileSize = std::size_t{64} << 20;
    // Largest block after decompression, and the most key and value bytes one block may expand to.
    static constexpr std::size_t maxBlockSize = std::size_t{64} << 20;
    // Most key and value bytes the working map may hold over the whole folder.
    static constexpr std::size_t maxTotalBytes = std::size_t{512} << 20;
    // Most block bytes one table may decompress and read. A genuine table reads each of its
    // blocks once; an index that names the same large block again and again would otherwise keep
    // the start of the application busy for hours.
    static constexpr std::size_t maxTableWork = std::size_t{256} << 20;

    // A byte cursor over bytes owned by the caller. `take` and the fixed reads give none, without
    // moving, when too few bytes remain.
    struct Reader {
        explicit Reader(BytesView bytes) : data(bytes) {}

        BytesView data;
        std::ptrdiff_t position = 0;

        std::size_t remaining() const noexcept { return data.size() - static_cast<std::size_t>(position); }
        bool atEnd() const noexcept { return remaining() == 0; }
        std::optional<BytesView> take(int64_t count);
        std::optional<uint8_t> byte();
        std::optional<uint32_t> fixed32();
        std::optional<uint64_t> fixed64();
        // Base-128, least significant group first; none when the input ends inside it or the 10th
        // byte still has its high bit set. The 10th byte gives only bit 63.
        std::optional<uint64_t> varint();
    };

    struct Record {
        uint64_t sequence = 0;
        std::optional<Bytes> value; // none marks a deletion
    };

    // Unsigned byte-wise order, a proper prefix first (std::less of Bytes), also between views.
    struct KeyOrder {
        using is_transparent = void;
        bool operator()(BytesView a, BytesView b) const noexcept;
    };

    // Key → newest record, with a budget of stored bytes (maxTotalBytes). Each record is kept as
    // its value followed by its sequence (8 bytes) and kind (1 byte, 0 for a deletion), so that
    // release() hands the map over whole, without building a node or copying a byte again.
    class WorkingMap {
    public:
        using Records = std::map<Bytes, Record, KeyOrder>;
        // Newest wins; an equal sequence lets the later write win. False when the budget is spent
        // (nothing is changed then).
        bool apply(BytesView key, uint64_t sequence, std::optional<BytesView> value);
        // Every key's newest record, deletions included (a copy, for tests and fuzzing).
        Records records() const;
        // The newest value of each key; deleted keys are left out.
        std::map<Bytes, Bytes> release() &&;

    private:
        std::map<Bytes, Bytes> records_;
        Bytes lookup_; // the key looked up, kept to reuse its memory
        std::size_t bytes_ = 0;
    };

    struct ManifestSummary {
        std::set<uint64_t> tables;
        uint64_t logNumber = 0;
        uint64_t previousLogNumber = 0;
    };

    // Reads the folder. Throws LevelDBError, or FileError when the MANIFEST, an existing table or a
    // selected log cannot be read (or exceeds maxFileSize).
    explicit LevelDB(const std::filesystem::path& folder);

    const std::map<Bytes, Bytes>& entries() const noexcept { return entries_; }
    // Unsigned byte-wise order, a proper prefix first.
    std::vector<Bytes> sortedKeys() const;
    // The value stored under the key's UTF-8 bytes.
    std::optional<Bytes> operator[](std::string_view key) const;

    // The steps of reading, open for tests and fuzzing.
    static std::vector<Bytes> logRecords(BytesView data);
    static ManifestSummary readManifest(BytesView data);
    static void readTable(BytesView data, WorkingMap& into);
    static void readWriteBatch(BytesView record, WorkingMap& into);
    static Bytes block(BytesView file, uint64_t offset, uint64_t size);
    static std::vector<std::pair<Bytes, Bytes>> blockEntries(BytesView block);

    // A parsed block: its keys laid end to end (shared prefixes resolved), its values as views into
    // the block. Kept between blocks, so that reading a table does not allocate per entry.
    struct ParsedBlock {
        struct Entry {
            std::size_t keyAt, keySize;
            BytesView value;
        };
        Bytes keys;
        std::vector<Entry> entries;
        BytesView key(const Entry& entry) const { return BytesView(keys).subspan(entry.keyAt, entry.keySize); }
    };
    // Throws what blockEntries throws; on success `into` holds every entry of the block.
    static void parseBlock(BytesView block, ParsedBlock& into);

private:
    std::map<Bytes, Bytes> entries_;
};

} // namespace kovra
