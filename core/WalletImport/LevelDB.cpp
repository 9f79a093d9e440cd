/*
 * Loads a whole LevelDB folder into memory as a map of its live keys, without writing to it. The
 * constructor follows CURRENT to the manifest, which tells the tables and logs that count, and
 * feeds both into one WorkingMap. There the higher sequence wins whatever the reading order, and
 * deletions stay as records until release() strips them. One FileBytes buffer serves each file in
 * turn, so a view into it ends with the next read and anything kept must be copied. A damaged
 * manifest tag or table throws, while a torn log tail just ends the reading of that log.
 */
#include "WalletImport/LevelDB.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Encoding/UTF8.hpp"
#include "Storage/FileError.hpp"
#include "WalletImport/Snappy.hpp"

namespace kovra {

namespace {

constexpr uint64_t tableMagic = 0xdb4775248b80fb57ull;
// Two block handles padded to 40 bytes together, then the eight-byte magic.
constexpr std::size_t footerSize = 48;
// One compression byte and a four-byte checksum follow each block's contents.
constexpr std::size_t blockTrailerSize = 5;
constexpr std::size_t logBlockSize = 32768;
// A checksum of four bytes, a length of two and a type of one.
constexpr std::size_t logHeaderSize = 7;

// The bytes of the file read last. One buffer serves every file of a folder in turn, and is not
// cleared before a file is read into it: each large allocation is fresh memory whose every page
// costs a fault, and clearing it would cost about as much as the read itself.
class FileBytes {
public:
    // The view dies when room() has to grow the buffer and is overwritten when another file is
    // read.
    BytesView view() const noexcept { return {data_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }
    void clear() noexcept { size_ = 0; }
    // Room for `count` more bytes after the last read; a file that outgrows its size found doubles
    // the buffer.
    uint8_t* room(std::size_t count)
    {
        if (capacity_ - size_ < count) {
            // An empty buffer gets just the size asked for, since there is nothing to carry over.
            // The doubling stops at the file cap unless the bytes needed go beyond it.
            const std::size_t grown =
                size_ ? std::max(size_ + count, std::min(LevelDB::maxFileSize, capacity_ * 2)) : count;
            auto larger = std::make_unique_for_overwrite<uint8_t[]>(grown);
            if (size_) std::memcpy(larger.get(), data_.get(), size_);
            data_ = std::move(larger);
            capacity_ = grown;
        }
        return data_.get() + size_;
    }
    // The caller must first have written these bytes at the address room() returned.
    void added(std::size_t count) noexcept { size_ += count; }

private:
    std::unique_ptr<uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads the whole file into `into`; false when it does not exist. Other failures, and files over
// the cap, throw.
bool readWhole(const std::filesystem::path& file, FileBytes& into)
{
    // Done before opening, so a missing file leaves an empty view and not the previous file's
    // bytes.
    into.clear();
    // Non-blocking, so that a FIFO put in place of a file cannot hang the start of the application.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw FileError("cannot read", file, errno);
    }
    // Closes the descriptor on the throwing paths as well as on return.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw FileError("cannot read", file, errno);
    if (S_ISDIR(info.st_mode)) throw FileError("cannot read", file, EISDIR);
    // The non-blocking open succeeds on a FIFO, so it is turned away here by its type.
    if (!S_ISREG(info.st_mode)) throw FileError("cannot read", file, EINVAL);
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > LevelDB::maxFileSize)
        throw FileError("cannot read", file, EFBIG);
    // Read straight into place. Past the size found, reads go to a small buffer first: most files
    // end there, and one that grows while it is read is read on, still held to the cap.
    const auto found = static_cast<std::size_t>(info.st_size);
    uint8_t more[4096];
    while (true) {
        // A 10-byte file takes one read of 10 in place and one into the small buffer, which
        // returns 0 and ends the loop. A file that shrinks meanwhile ends earlier with what it
        // had.
        const bool inPlace = into.size() < found;
        const std::size_t wanted = inPlace ? found - into.size() : sizeof more;
        ssize_t count = ::read(fd, inPlace ? into.room(wanted) : more, wanted);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", file, errno);
        }
        if (count == 0) return true;
        const auto got = static_cast<std::size_t>(count);
        if (!inPlace) {
            // Written as a subtraction, since the size already held is never over the cap and the
            // difference cannot wrap.
            if (got > LevelDB::maxFileSize - into.size()) throw FileError("cannot read", file, EFBIG);
            std::memcpy(into.room(got), more, got);
        }
        into.added(got);
    }
}

// For files the folder itself has named or listed: absence is an error here, not an answer.
BytesView readExisting(const std::filesystem::path& file, FileBytes& into)
{
    if (!readWhole(file, into)) throw FileError("cannot read", file, ENOENT);
    return into.view();
}

// Pads to six digits, so 7 becomes "000007.ldb"; larger numbers keep their full length.
std::string numberedName(uint64_t number, const char* extension)
{
    char name[48];
    std::snprintf(name, sizeof name, "%06llu.%s", static_cast<unsigned long long>(number), extension);
    return name;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

} // namespace

// MARK: Reader

std::optional<BytesView> LevelDB::Reader::take(int64_t count)
{
    // The sign is tested before the cast, which would turn −1 into a huge count. A refused take
    // leaves the position where it was.
    if (count < 0 || static_cast<uint64_t>(count) > remaining()) return std::nullopt;
    BytesView bytes = data.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
    position += static_cast<std::ptrdiff_t>(count);
    return bytes;
}

std::optional<uint8_t> LevelDB::Reader::byte()
{
    if (atEnd()) return std::nullopt;
    return data[static_cast<std::size_t>(position++)];
}

std::optional<uint32_t> LevelDB::Reader::fixed32()
{
    auto bytes = take(4);
    if (!bytes) return std::nullopt;
    uint32_t value = 0;
    // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
    // order.
    for (std::size_t i = 0; i < 4; ++i) value |= uint32_t{(*bytes)[i]} << (8 * i);
    return value;
}

std::optional<uint64_t> LevelDB::Reader::fixed64()
{
    auto bytes = take(8);
    if (!bytes) return std::nullopt;
    uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= uint64_t{(*bytes)[i]} << (8 * i);
    return value;
}

std::optional<uint64_t> LevelDB::Reader::varint()
{
    // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300. If the data ends
    // early or ten bytes bring no end, the position returns here and nothing is consumed.
    const std::ptrdiff_t start = position;
    uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        auto next = byte();
        if (!next) break;
        value |= uint64_t{*next & 0x7Fu} << (7 * i); // the 10th byte's shift of 63 keeps bit 0 only
        if (!(*next & 0x80)) return value;
    }
    position = start;
    return std::nullopt;
}

// MARK: Working map

bool LevelDB::KeyOrder::operator()(BytesView a, BytesView b) const noexcept
{
    // Compares bytes as unsigned, with a prefix before its extensions: "ab" sorts before "abc".
    // apply() mixes this with the order of records_ itself, so the two must agree. memcmp is
    // avoided at length 0, where the pointers may be null.
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return order < 0 || (order == 0 && a.size() < b.size());
}

namespace {

// The sequence and kind after a working record's value.
constexpr std::size_t recordTail = 9;

uint64_t recordSequence(const Bytes& record)
{
    uint64_t sequence = 0;
    for (std::size_t i = 0; i < 8; ++i) sequence |= uint64_t{record[record.size() - recordTail + i]} << (8 * i);
    return sequence;
}

// The last byte tells a deletion from a value, so an empty value still counts as one.
bool recordHoldsValue(const Bytes& record) { return record.back() != 0; }

} // namespace

// False means that the total size would pass maxTotalBytes, and the map is then unchanged. A
// record older than the stored one is ignored but still returns true.
bool LevelDB::WorkingMap::apply(BytesView key, uint64_t sequence, std::optional<BytesView> value)
{
    // A table hands its keys over in ascending order: most of them belong at the end.
    const KeyOrder less;
    auto at = records_.end();
    bool found = false;
    if (!records_.empty() && !less(std::prev(records_.end())->first, key)) {
        // The map searches by Bytes, so the view is copied into a buffer kept between calls
        // instead of a fresh allocation each time.
        lookup_.assign(key.begin(), key.end());
        at = records_.lower_bound(lookup_);
        found = at != records_.end() && !less(key, at->first);
    }
    // On an equal sequence the record applied later replaces the earlier one.
    if (found && recordSequence(at->second) > sequence) return true;
    const std::size_t newSize = value ? value->size() : 0;
    const std::size_t oldSize = found ? at->second.size() - recordTail : 0;
    const std::size_t keyCost = found ? 0 : key.size();
    // bytes_ already includes oldSize, so the subtraction cannot wrap. Replacing a 100-byte value
    // by 30 bytes lowers the total by 70, and the key is not counted again.
    const std::size_t after = bytes_ - oldSize + newSize + keyCost;
    if (after > maxTotalBytes) return false;
    bytes_ = after;
    Bytes record;
    // A known key has its record rewritten in place, reusing the memory it holds.
    Bytes& into = found ? at->second : record;
    into.clear();
    into.reserve(newSize + recordTail);
    if (value) into.insert(into.end(), value->begin(), value->end());
    for (std::size_t i = 0; i < 8; ++i) into.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
    into.push_back(value ? 1 : 0);
    if (!found) records_.emplace_hint(at, Bytes(key.begin(), key.end()), std::move(record));
    return true;
}

// Copies the state out, deletions included as records without a value, and leaves the map usable.
LevelDB::WorkingMap::Records LevelDB::WorkingMap::records() const
{
    Records out;
    for (const auto& [key, record] : records_) {
        std::optional<Bytes> value;
        if (recordHoldsValue(record)) value.emplace(record.begin(), record.end() - recordTail);
        out.emplace_hint(out.end(), key, Record{recordSequence(record), std::move(value)});
    }
    return out;
}

std::map<Bytes, Bytes> LevelDB::WorkingMap::release() &&
{
    // Deletions can go only now, when reading is over. Had one at sequence 9 been dropped at once,
    // a value at sequence 5 read from another file afterwards would have come back to life.
    for (auto it = records_.begin(); it != records_.end();) {
        if (!recordHoldsValue(it->second)) {
            it = records_.erase(it);
            continue;
        }
        // Cuts the sequence and kind off in place, so live values are moved out and not copied.
        it->second.resize(it->second.size() - recordTail);
        ++it;
    }
    bytes_ = 0;
    return std::move(records_);
}

// MARK: Logs

namespace {

// Hands each complete record of a log to `take`: a whole fragment as a view into the data, a
// record in pieces once assembled.
template <typename Take>
void forEachLogRecord(BytesView data, Take take)
{
    Bytes pending;
    std::size_t offset = 0;
    while (data.size() - offset >= logHeaderSize) {
        // A header never straddles two log blocks: fewer than seven bytes at a block's end are
        // padding. At most six are skipped while at least seven remain, so the offset cannot pass
        // the end.
        if (offset % logBlockSize > logBlockSize - logHeaderSize) {
            offset += logBlockSize - offset % logBlockSize;
            continue;
        }
        const std::size_t length = data[offset + 4] | std::size_t{data[offset + 5]} << 8;
        const uint8_t type = data[offset + 6];
        // Type 0 marks zero-filled space beyond the written records.
        if (type == 0) break;
        const std::size_t start = offset + logHeaderSize;
        // The last write may have been cut short; its incomplete record is dropped.
        if (length > data.size() - start) break;
        BytesView fragment = data.subspan(start, length);
        // Type 1 is a whole record; 2, 3 and 4 are the first, middle and last pieces of one. A new
        // first piece replaces any unfinished record before it.
        switch (type) {
        case 1:
            take(fragment);
            pending.clear();
            break;
        case 2:
            pending.assign(fragment.begin(), fragment.end());
            break;
        case 3:
            pending.insert(pending.end(), fragment.begin(), fragment.end());
            break;
        case 4:
            pending.insert(pending.end(), fragment.begin(), fragment.end());
            take(BytesView(pending));
            pending.clear();
            break;
        default:
            break;
        }
        offset = start + length;
    }
}

} // namespace

std::vector<Bytes> LevelDB::logRecords(BytesView data)
{
    std::vector<Bytes> records;
    // Copied, because the buffer for assembled records is reused for the next one.
    forEachLogRecord(data, [&](BytesView record) { records.emplace_back(record.begin(), record.end()); });
    return records;
}

// MARK: Manifest

LevelDB::ManifestSummary LevelDB::readManifest(BytesView data)
{
    // The manifest is a log of edits replayed in order, so a later edit overrides an earlier one:
    // a table added by one record and removed by a later one is gone from the summary.
    ManifestSummary summary;
    for (const Bytes& record : logRecords(data)) {
        Reader reader(record);
        auto skipBytes = [&] {
            auto length = reader.varint();
            // The bound comes before the cast, since take() counts in signed numbers.
            return length && *length <= INT64_MAX && reader.take(static_cast<int64_t>(*length));
        };
        bool intact = true;
        // A field that cannot be read ends this record only; the next record starts with a fresh
        // reader.
        while (intact && !reader.atEnd()) {
            auto tag = reader.varint();
            if (!tag) break;
            // Fields carry no common length, so even those not needed here must be parsed to find
            // the next tag. That is also why an unknown tag cannot be stepped over and throws.
            switch (*tag) {
            case 1:
                intact = skipBytes();
                break;
            case 2:
                if (auto number = reader.varint()) summary.logNumber = *number;
                else intact = false;
                break;
            case 3:
            case 4:
                intact = reader.varint().has_value();
                break;
            case 5:
                intact = reader.varint() && skipBytes();
                break;
            // The level is read but not kept: sequences decide which record wins, so the number
            // alone identifies a table.
            case 6: {
                auto level = reader.varint();
                auto number = level ? reader.varint() : std::nullopt;
                if (number) summary.tables.erase(*number);
                else intact = false;
                break;
            }
            case 7: {
                auto level = reader.varint();
                auto number = level ? reader.varint() : std::nullopt;
                if (!number) {
                    intact = false;
                    break;
                }
                summary.tables.insert(*number);
                // Steps over the table's file size and its smallest and largest keys.
                intact = reader.varint() && skipBytes() && skipBytes();
                break;
            }
            case 9:
                if (auto number = reader.varint()) summary.previousLogNumber = *number;
                else intact = false;
                break;
            default:
                throw LevelDBError::corrupt("unknown manifest tag " + std::to_string(*tag));
            }
        }
    }
    return summary;
}

// MARK: Tables

namespace {

// The contents of a block: a view into the file when it is stored plain, else decompressed into
// `scratch` (which keeps its memory from block to block).
BytesView blockContents(BytesView file, uint64_t offset, uint64_t size, Bytes& scratch)
{
    const uint64_t length = file.size();
    // Offset and size are each held to the file length first, so their sum cannot wrap. In a
    // 100-byte file they may reach 95 together, leaving five for the trailer.
    if (offset > length || size > length || offset + size > length - std::min<uint64_t>(length, blockTrailerSize) ||
        length < blockTrailerSize)
        throw LevelDBError::corrupt("block out of range");
    BytesView contents = file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    const uint8_t type = file[static_cast<std::size_t>(offset + size)];
    switch (type) {
    case 0:
        return contents;
    case 1:
        Snappy::decompress(contents, scratch);
        // The view ends when the next block is decompressed into the same scratch.
        return scratch;
    default:
        throw LevelDBError::corrupt("unknown block compression " + std::to_string(type));
    }
}

} // namespace

Bytes LevelDB::block(BytesView file, uint64_t offset, uint64_t size)
{
    Bytes scratch;
    const BytesView contents = blockContents(file, offset, size, scratch);
    // Equal addresses show that the contents were decompressed into scratch; otherwise they lie in
    // the file and need a copy.
    if (contents.data() == scratch.data()) return scratch;
    return Bytes(contents.begin(), contents.end());
}

// Splits a block into entries. Values are views into the block, which must outlive `into`; keys
// are rebuilt in one shared buffer and kept as offsets, because that buffer moves as it grows.
void LevelDB::parseBlock(BytesView block, ParsedBlock& into)
{
    into.keys.clear();
    into.entries.clear();
    if (block.size() < 4) return;
    Reader tail(block.subspan(block.size() - 4));
    const uint64_t restarts = *tail.fixed32();
    // The block ends with an array of four-byte restart offsets and their count. A 40-byte block
    // with 2 restarts has its entries in the first 28 bytes. The sum is taken in 64 bits, so a
    // large count cannot wrap it.
    if (4 + 4 * restarts > block.size()) throw LevelDBError::corrupt("bad restart count");
    Reader reader(block.first(block.size() - 4 - 4 * static_cast<std::size_t>(restarts)));
    // Prefix sharing lets a small block name long keys again and again; the expansion is capped.
    std::size_t expanded = 0;
    std::size_t previousAt = 0, previousSize = 0;
    while (!reader.atEnd()) {
        auto shared = reader.varint();
        auto unshared = shared ? reader.varint() : std::nullopt;
        auto valueLength = unshared ? reader.varint() : std::nullopt;
        // An entry can share no more than the previous key holds, so the first one must share
        // nothing.
        if (!valueLength || *shared > previousSize || *unshared > reader.remaining())
            throw LevelDBError::corrupt("bad block entry");
        auto suffix = reader.take(static_cast<int64_t>(*unshared));
        if (*valueLength > reader.remaining()) throw LevelDBError::corrupt("bad block entry");
        auto value = reader.take(static_cast<int64_t>(*valueLength));
        expanded += static_cast<std::size_t>(*shared) + suffix->size() + value->size();
        // Checked on each entry, before the key buffer grows for it.
        if (expanded > maxBlockSize) throw LevelDBError::corrupt("bad block entry");
        // The key is the shared part of the previous key and the suffix, laid after the others.
        const std::size_t at = into.keys.size();
        const auto sharedSize = static_cast<std::size_t>(*shared);
        into.keys.resize(at + sharedSize + suffix->size());
        // Both addresses are taken after the resize, which may have moved the buffer. After
        // "apple", sharing 3 with the suffix "ly" gives "apply".
        std::memcpy(into.keys.data() + at, into.keys.data() + previousAt, sharedSize);
        if (!suffix->empty()) std::memcpy(into.keys.data() + at + sharedSize, suffix->data(), suffix->size());
        previousAt = at;
        previousSize = sharedSize + suffix->size();
        into.entries.push_back({at, previousSize, *value});
    }
}

// Gives owned copies of keys and values, so the result can outlive the block.
std::vector<std::pair<Bytes, Bytes>> LevelDB::blockEntries(BytesView block)
{
    ParsedBlock parsed;
    parseBlock(block, parsed);
    std::vector<std::pair<Bytes, Bytes>> entries;
    entries.reserve(parsed.entries.size());
    for (const auto& entry : parsed.entries) {
        BytesView key = parsed.key(entry);
        entries.emplace_back(Bytes(key.begin(), key.end()), Bytes(entry.value.begin(), entry.value.end()));
    }
    return entries;
}

// Works from the end of the file: the footer locates the index block, whose values are handles to
// the data blocks, and their entries go into the working map.
void LevelDB::readTable(BytesView data, WorkingMap& into)
{
    if (data.size() < footerSize) throw LevelDBError::corrupt("table too short");
    Reader magic(data.subspan(data.size() - 8));
    // Reading through the optional is sound because the size check above guarantees the eight
    // bytes.
    if (*magic.fixed64() != tableMagic) throw LevelDBError::corrupt("bad table magic");
    Reader footer(data.subspan(data.size() - footerSize));
    const LevelDBError badFooter = LevelDBError::corrupt("bad footer");
    // The footer's first handle, offset and size, belongs to the metaindex, which is not used.
    if (!footer.varint() || !footer.varint()) throw badFooter;
    auto indexOffset = footer.varint();
    auto indexSize = indexOffset ? footer.varint() : std::nullopt;
    if (!indexSize) throw badFooter;

    // The data blocks of a table are disjoint: together they never take more than the file.
    const LevelDBError overBudget = LevelDBError::corrupt("table work over budget");
    // Counts block sizes as they lie in the file, so handles naming one block again and again soon
    // exceed it; `work` counts the bytes after decompression.
    uint64_t stored = 0;
    std::size_t work = 0;
    // The index needs its own buffer: its handles are views into it while dataBlock is overwritten
    // in each round.
    Bytes indexBlock, dataBlock;
    ParsedBlock index, entries;
    parseBlock(blockContents(data, *indexOffset, *indexSize, indexBlock), index);
    for (const auto& handle : index.entries) {
        Reader handleReader(handle.value);
        auto offset = handleReader.varint();
        auto size = offset ? handleReader.varint() : std::nullopt;
        if (!size) throw LevelDBError::corrupt("bad block handle");
        if (*size > data.size() - stored) throw overBudget;
        stored += *size;
        const BytesView contents = blockContents(data, *offset, *size, dataBlock);
        if (contents.size() > maxTableWork - work) throw overBudget;
        work += contents.size();
        parseBlock(contents, entries);
        for (const auto& entry : entries.entries) {
            const BytesView internalKey = entries.key(entry);
            // A table key is the user's key followed by eight bytes holding sequence and kind. A
            // tag of 0x0501 means sequence 5, kind 1, a value; other kinds are applied as
            // deletions.
            if (internalKey.size() < 8) continue;
            Reader tagReader(internalKey.subspan(internalKey.size() - 8));
            const uint64_t tag = *tagReader.fixed64();
            BytesView userKey = internalKey.first(internalKey.size() - 8);
            const bool isValue = (tag & 0xFF) == 1;
            if (!into.apply(userKey, tag >> 8, isValue ? std::optional<BytesView>(entry.value) : std::nullopt))
                throw LevelDBError::corrupt("bad block entry");
        }
    }
}

// MARK: Write batches

void LevelDB::readWriteBatch(BytesView record, WorkingMap& into)
{
    // A batch starts with its first sequence and a count, and its operations take consecutive
    // sequences: base 100 with three operations gives 100, 101 and 102.
    Reader reader(record);
    auto base = reader.fixed64();
    auto count = base ? reader.fixed32() : std::nullopt;
    if (!count || *count == 0) return;
    auto lengthPrefixed = [&]() -> std::optional<BytesView> {
        auto length = reader.varint();
        if (!length || *length > reader.remaining()) return std::nullopt;
        return reader.take(static_cast<int64_t>(*length));
    };
    for (uint32_t i = 0; i < *count; ++i) {
        // LevelDB's sequences have 56 bits; a batch that would wrap cannot be genuine.
        if (*base > UINT64_MAX - i) return;
        auto kind = reader.byte();
        // At least the key's length has to follow the kind.
        if (!kind || reader.atEnd()) return;
        auto key = lengthPrefixed();
        if (!key) return;
        // Stays empty for kinds other than 1, which apply() records as a deletion.
        std::optional<BytesView> value;
        if (*kind == 1) {
            value = lengthPrefixed();
            if (!value) return;
        }
        if (!into.apply(*key, *base + i, value)) return;
    }
}

// MARK: Folder

LevelDB::LevelDB(const std::filesystem::path& folder)
{
    FileBytes file;
    bool current = false;
    try {
        current = readWhole(folder / "CURRENT", file);
    } catch (const FileError&) {
        throw LevelDBError::notADatabase();
    }
    if (!current || !UTF8::isValid(file.view())) throw LevelDBError::notADatabase();
    // Copied out of the buffer, since reading the manifest overwrites the bytes this name is
    // trimmed from.
    const std::string manifestName(
        trimmed(std::string_view(reinterpret_cast<const char*>(file.view().data()), file.size())));
    // CURRENT names a file of this folder; anything that reaches elsewhere is not a usable CURRENT.
    if (manifestName.empty() || manifestName == "." || manifestName == ".." ||
        manifestName.find('/') != std::string::npos || manifestName.find('\0') != std::string::npos)
        throw LevelDBError::notADatabase();

    // The summary holds numbers and no views, so the buffer is free again for the tables.
    const ManifestSummary summary = readManifest(readExisting(folder / manifestName, file));
    WorkingMap working;
    for (uint64_t number : summary.tables) {
        // Tables are looked for under the current extension first, then under the one older
        // LevelDB releases used.
        if (readWhole(folder / numberedName(number, "ldb"), file) || readWhole(folder / numberedName(number, "sst"), file))
            readTable(file.view(), working);
    }

    // A set, so that logs are replayed in ascending order of their numbers.
    std::set<uint64_t> logs;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 4 || !name.ends_with(".log")) continue;
        std::string_view digits(name.data(), name.size() - 4);
        uint64_t number = 0;
        auto [last, status] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole stem must be a number that fits 64 bits: "12a.log" is passed over.
        if (status != std::errc() || last != digits.data() + digits.size()) continue;
        // Logs below logNumber have already been written into tables; the previous log is the one
        // exception the manifest can name.
        if (number >= summary.logNumber || number == summary.previousLogNumber) logs.insert(number);
    }
    // Records reach readWriteBatch as views, and apply() copies what it keeps, so the next log may
    // reuse the buffer.
    for (uint64_t number : logs)
        forEachLogRecord(readExisting(folder / numberedName(number, "log"), file),
                         [&](BytesView record) { readWriteBatch(record, working); });

    entries_ = std::move(working).release();
}

std::vector<Bytes> LevelDB::sortedKeys() const
{
    std::vector<Bytes> keys;
    keys.reserve(entries_.size());
    // The map is ordered by key, so no sort is needed.
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
}

// Matches the key byte for byte. A key stored with an empty value gives empty Bytes, not nullopt.
std::optional<Bytes> LevelDB::operator[](std::string_view key) const
{
    auto found = entries_.find(toBytes(key));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

} // namespace kovra
