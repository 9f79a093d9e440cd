// The LevelDB reader against folders written by the LevelDB library itself (classic-level, see
// tests/fixtures/gen/leveldb-vectors.mjs), and against small folders built here to reach each
// rule and each error text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.hpp"
#include "Storage/FileError.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "WalletImport/LevelDB.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::errorOf;

// MARK: Builders of LevelDB's formats (without checksums, which the reader does not check)

void varint(Bytes& out, uint64_t value)
{
    // Seven bits go into each byte, lowest first, and the high bit says that more follow. For 300
    // the first byte is 0xAC, then 300 >> 7 = 2 is written as 0x02. Zero still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void fixed(Bytes& out, uint64_t value, int bytes)
{
    // Lowest byte first, as LevelDB stores its fixed-width numbers: the value 1 in 4 bytes is 01
    // 00 00 00. Bits beyond `bytes` are dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void prefixed(Bytes& out, std::string_view text)
{
    varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// One log fragment of the given type.
void fragment(Bytes& out, BytesView data, uint8_t type)
{
    // The header is 7 bytes: a checksum, left zero here, then a two-byte length and the type. The
    // data must therefore stay below 64 KiB, and the caller has to place fragments so that none
    // crosses a 32 KiB block.
    fixed(out, 0, 4);
    fixed(out, data.size(), 2);
    out.push_back(type);
    out.insert(out.end(), data.begin(), data.end());
}

// Type 1 marks a record held whole in one fragment. Nothing is split or padded at block
// boundaries, so the result has to fit in the first 32 KiB.
Bytes logOf(const std::vector<Bytes>& records)
{
    Bytes out;
    for (const Bytes& record : records) fragment(out, record, 1);
    return out;
}

struct Op {
    std::string key;
    std::optional<std::string> value; // none: delete
};

// Builds the payload of one log record: the sequence number of the first operation, the number of
// operations, then the operations, each taking the next sequence number. `count` lets a test put a
// number in the header that differs from what follows.
Bytes batch(uint64_t base, const std::vector<Op>& ops, std::optional<uint32_t> count = std::nullopt)
{
    Bytes out;
    fixed(out, base, 8);
    fixed(out, count.value_or(static_cast<uint32_t>(ops.size())), 4);
    for (const Op& op : ops) {
        // Kind 1 is a put and kind 0 a delete; a delete carries its key and no value.
        out.push_back(op.value ? 1 : 0);
        prefixed(out, op.key);
        if (op.value) prefixed(out, *op.value);
    }
    return out;
}

// Writes entries in the order given, with a shared length of 0, so each key stands in full. The
// block closes with a single restart point at offset 0 and the restart count 1, the least a
// LevelDB block with entries has.
Bytes blockOf(const std::vector<std::pair<Bytes, Bytes>>& entries)
{
    Bytes out;
    for (const auto& [key, value] : entries) {
        varint(out, 0);
        varint(out, key.size());
        varint(out, value.size());
        out.insert(out.end(), key.begin(), key.end());
        out.insert(out.end(), value.begin(), value.end());
    }
    fixed(out, 0, 4);
    fixed(out, 1, 4);
    return out;
}

// Tables store a key with eight more bytes, the sequence number shifted left by 8 with the kind in
// the low byte. Sequence 5 with a value is 0x501, written 01 05 and six zeros. The sequence has to
// fit in 56 bits.
Bytes internalKey(std::string_view key, uint64_t sequence, bool isValue)
{
    Bytes out = toBytes(key);
    fixed(out, sequence << 8 | (isValue ? 1 : 0), 8);
    return out;
}

// A table of one uncompressed data block (trailer type `blockType`).
Bytes tableOf(const std::vector<std::tuple<std::string, uint64_t, std::optional<std::string>>>& writes,
              uint8_t blockType = 0)
{
    // A write without a value becomes a deletion marker with an empty value. That is different
    // from a put of an empty string, which has the other kind in its key.
    std::vector<std::pair<Bytes, Bytes>> entries;
    for (const auto& [key, sequence, value] : writes)
        entries.emplace_back(internalKey(key, sequence, value.has_value()), toBytes(value.value_or("")));
    Bytes file = blockOf(entries);
    const uint64_t dataSize = file.size();
    // Five bytes follow each block, the compression type and a four-byte checksum. `dataSize` was
    // taken before they were added because a block handle does not count them.
    file.push_back(blockType);
    fixed(file, 0, 4);
    Bytes handle;
    varint(handle, 0);
    varint(handle, dataSize);
    // One index entry points at the one data block. Its key carries no eight-byte trailer; the
    // reader finds the block by the handle alone.
    const Bytes index = blockOf({{toBytes("zzzz"), handle}});
    const uint64_t indexOffset = file.size();
    file.insert(file.end(), index.begin(), index.end());
    file.push_back(0);
    fixed(file, 0, 4);
    Bytes footer;
    varint(footer, 0);
    varint(footer, 0);
    varint(footer, indexOffset);
    varint(footer, index.size());
    // The two handles, the first of them all zero, are padded to 40 bytes. The 8-byte magic number
    // makes it 48, and the reader finds the footer by that distance from the end of the file.
    footer.resize(40, 0);
    fixed(footer, 0xdb4775248b80fb57ull, 8);
    file.insert(file.end(), footer.begin(), footer.end());
    return file;
}

Bytes manifestOf(uint64_t logNumber, std::optional<uint64_t> previousLog, const std::vector<uint64_t>& tables)
{
    Bytes edit;
    // Each field is a tag followed by its data, with no overall length, so a reader must know the
    // layout of a tag to get past it. Here 1 is the comparator, 2 the current log, 9 the previous
    // log, 3 the next file number and 4 the last sequence number.
    varint(edit, 1);
    prefixed(edit, "leveldb.BytewiseComparator");
    varint(edit, 2);
    varint(edit, logNumber);
    if (previousLog) varint(edit, 9), varint(edit, *previousLog);
    varint(edit, 3);
    varint(edit, 100);
    varint(edit, 4);
    varint(edit, 50);
    for (uint64_t table : tables) {
        // Tag 7 adds a live table: its level, number, size, and first and last key. The size and
        // the key range are fixed values that do not describe the file written, so only the number
        // matters to these tests.
        varint(edit, 7);
        varint(edit, 0);
        varint(edit, table);
        varint(edit, 1000);
        prefixed(edit, "a");
        prefixed(edit, "z");
    }
    return logOf({edit});
}

// Truncates first, so a test can write the same file again and no old bytes stay behind.
void write(const fs::path& file, BytesView bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& file, std::string_view text) { write(file, asBytes(text)); }

// A temporary database folder that begins with just CURRENT and the manifest it names. Tests add
// the log and table files, whose numbers have to match those in the manifest for them to be read.
struct Folder {
    test::TempDir dir;
    explicit Folder(const Bytes& manifest)
    {
        writeText(dir / "CURRENT", "MANIFEST-000002\n");
        write(dir / "MANIFEST-000002", manifest);
    }
    const fs::path& path() const { return dir.path(); }
    // Opens the folder anew on every call, so it sees all files written up to then.
    std::map<std::string, std::string> read() const
    {
        std::map<std::string, std::string> out;
        const LevelDB database(path());
        for (const auto& [key, value] : database.entries())
            out.emplace(std::string(key.begin(), key.end()), std::string(value.begin(), value.end()));
        return out;
    }
};

using Map = std::map<std::string, std::string>;

fs::path fixtureFolder(const std::string& name) { return fs::path(KOVRA_FIXTURES_DIR) / "leveldb" / name; }

// MARK: Folders written by LevelDB

TEST(LevelDBFixtures, ReaderMatchesTheLibrarysIteration)
{
    const auto expected = test::fixture("walletimport/leveldb.json");
    // A fixture that lost its folders would otherwise make the loop pass without checking
    // anything.
    ASSERT_GE(expected.size(), 7u);
    for (const auto& [name, folder] : expected.items()) {
        SCOPED_TRACE(name);
        LevelDB database(fixtureFolder(name));
        std::vector<std::pair<std::string, std::string>> actual;
        for (const auto& [key, value] : database.entries()) actual.emplace_back(test::hexOf(key), test::hexOf(value));
        // Both sides are lists, so this checks the order of the entries as well as their content.
        // The keys from `sortedKeys` must then follow the same order.
        EXPECT_EQ(actual, (folder["entries"].get<std::vector<std::pair<std::string, std::string>>>()));
        std::vector<std::string> keys;
        for (const Bytes& key : database.sortedKeys()) keys.push_back(test::hexOf(key));
        ASSERT_EQ(keys.size(), actual.size());
        for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], actual[i].first);
    }
    EXPECT_EQ(LevelDB(fixtureFolder("log-fragmented"))["after"], toBytes("tail"));
    // A 70,000-byte value is longer than two 32 KiB log blocks, so its record has to be joined
    // from several fragments.
    EXPECT_EQ(LevelDB(fixtureFolder("log-fragmented"))["large"]->size(), 70000u);
    EXPECT_FALSE(LevelDB(fixtureFolder("log-only"))["key-0003"]);
}

// Which compression each data block of a table uses, read through the reader's own steps.
std::map<int, int> blockTypes(const fs::path& table)
{
    const std::string text = test::readFile(table);
    const Bytes file(text.begin(), text.end());
    // The last 48 bytes are the footer. Its first two numbers are the handle of a block that is
    // not needed here; the next two locate the index. They must be read in this order, since each
    // call moves the reader on.
    LevelDB::Reader footer(BytesView(file).subspan(file.size() - 48));
    footer.varint(), footer.varint();
    const uint64_t offset = *footer.varint(), size = *footer.varint();
    std::map<int, int> types;
    for (const auto& [key, handle] : LevelDB::blockEntries(LevelDB::block(file, offset, size))) {
        LevelDB::Reader h(handle);
        const uint64_t blockOffset = *h.varint(), blockSize = *h.varint();
        // The compression type is the byte right after the block's own bytes: 0 for plain, 1 for
        // Snappy.
        ++types[file[blockOffset + blockSize]];
    }
    return types;
}

TEST(LevelDBFixtures, TablesUseTheBlockFormsTheyClaim)
{
    auto snappy = blockTypes(fixtureFolder("tables-snappy") / "000005.ldb");
    EXPECT_GT(snappy[1], 1) << "the fixture should hold several Snappy blocks";
    auto plain = blockTypes(fixtureFolder("tables-uncompressed") / "000005.ldb");
    // Indexing a map adds a missing type with the count 0, so a table without any Snappy block
    // compares as 0.
    EXPECT_EQ(plain[1], 0);
    EXPECT_GT(plain[0], 1);
}

TEST(LevelDBFixtures, TableFileMissingIsSkippedAndDamagedTableFails)
{
    test::TempDir dir;
    fs::copy(fixtureFolder("tables-snappy"), dir.path());
    // The manifest still names this table, but LevelDB's files can be missing without the open
    // failing. All the entries of this folder come from the table, so nothing is left.
    fs::remove(dir / "000005.ldb");
    EXPECT_TRUE(LevelDB(dir.path()).entries().empty());

    fs::copy(fixtureFolder("tables-snappy") / "000005.ldb", dir / "000005.ldb");
    std::string table = test::readFile(dir / "000005.ldb");
    // The file ends with the magic number, so one flipped bit in the last byte is enough to spoil
    // it.
    table[table.size() - 1] ^= 1;
    writeText(dir / "000005.ldb", table);
    EXPECT_EQ(errorOf([&] { LevelDB{dir.path()}; }), "bad table magic");
    // One byte less than a footer. The length is tested before the magic number, hence the other
    // message.
    writeText(dir / "000005.ldb", table.substr(0, 47));
    EXPECT_EQ(errorOf([&] { LevelDB{dir.path()}; }), "table too short");
}

// MARK: Opening

TEST(LevelDBOpen, NotADatabase)
{
    test::TempDir dir;
    // True only for this exact error. A folder that opens, or another `LevelDBError`, gives false,
    // and an exception of another type escapes and fails the test.
    auto notADatabase = [&] {
        try {
            LevelDB database(dir.path());
        } catch (const LevelDBError& error) {
            return error == LevelDBError::notADatabase();
        }
        return false;
    };
    EXPECT_TRUE(notADatabase()); // no CURRENT
    // Nothing but white space, so no manifest name is left once it is trimmed.
    writeText(dir / "CURRENT", " \n\t\r\n");
    EXPECT_TRUE(notADatabase());
    // The byte 0xFF cannot occur in UTF-8 text.
    writeText(dir / "CURRENT", "MANIFEST-\xff\n");
    EXPECT_TRUE(notADatabase());
    // CURRENT may only name a file in its own folder; a name that leads elsewhere is refused
    // before any file is opened by it.
    for (const char* name : {"../MANIFEST-000002\n", "/etc/passwd\n", "..\n"}) {
        writeText(dir / "CURRENT", name);
        EXPECT_TRUE(notADatabase()) << name;
    }
    fs::remove(dir / "CURRENT");
    // CURRENT exists this time but is a folder, which has to count as no database and not as a
    // file error.
    fs::create_directory(dir / "CURRENT");
    EXPECT_TRUE(notADatabase());
    EXPECT_TRUE([&] {
        try {
            LevelDB database(dir / "missing-folder");
        } catch (const LevelDBError& error) {
            return error.kind() == LevelDBError::Kind::notADatabase;
        }
        return false;
    }());
}

TEST(LevelDBOpen, UnreadableFilesAreThrownAsFileErrors)
{
    test::TempDir dir;
    writeText(dir / "CURRENT", "MANIFEST-000002\n");
    // A readable CURRENT makes the folder a database, so from here on a file that cannot be read
    // is a `FileError` and no longer `notADatabase`.
    EXPECT_THROW(LevelDB{dir.path()}, FileError); // the MANIFEST is missing
    write(dir / "MANIFEST-000002", manifestOf(3, std::nullopt, {}));
    write(dir / "000003.log", logOf({batch(1, {{"k", "v"}})}));
    // Shows that the folder reads properly first, so the failures below can come only from the
    // change made to the log.
    EXPECT_EQ(LevelDB(dir.path())["k"], toBytes("v"));
    // A file over the size cap is refused before it is read (a sparse file: nothing is written).
    fs::resize_file(dir / "000003.log", LevelDB::maxFileSize + 1);
    EXPECT_EQ(errorOf([&] { LevelDB{dir.path()}; }), "cannot read 000003.log: File too large");
    // A FIFO in place of a log neither hangs nor is read.
    fs::remove(dir / "000003.log");
    // An ordinary open of a FIFO for reading waits until something opens it for writing, which
    // nothing here does.
    ASSERT_EQ(::mkfifo((dir / "000003.log").c_str(), 0600), 0);
    EXPECT_THROW(LevelDB{dir.path()}, FileError);
}

// MARK: Newest wins

TEST(LevelDBRules, NewestWriteWinsAcrossTablesAndLogs)
{
    // The current log is 4, the previous log is 1 and the live tables are 5, 6 and 9. Logs
    // numbered 4 or higher are read, and so is log 1.
    Folder folder(manifestOf(4, 1, {5, 6, 9}));
    write(folder.path() / "000005.ldb",
          tableOf({{"deleted-later", 5, "table"}, {"rewritten", 3, std::nullopt}, {"tie", 7, "table"}, {"kept", 2, "table"}}));
    write(folder.path() / "000006.sst", tableOf({{"from-sst", 8, "sst"}, {"kept", 1, "older"}}));
    // 000009 is live but has no file: skipped.
    write(folder.path() / "000004.log",
          logOf({batch(9, {{"deleted-later", std::nullopt}, {"rewritten", "log"}}), batch(7, {{"tie", "log"}}),
                 batch(20, {{"twice", "first"}, {"twice", "second"}})}));
    write(folder.path() / "000001.log", logOf({batch(30, {{"previous-log", "read"}})}));
    // Number 2 is below the current log and is not the previous one, so even its sequence number
    // 31, the highest here, counts for nothing.
    write(folder.path() / "000002.log", logOf({batch(31, {{"old-log", "ignored"}})}));
    // These names end or begin like a log's but have no file number, so they must be passed over.
    writeText(folder.path() / "LOG", "LevelDB's info log, not a write-ahead log");
    writeText(folder.path() / "LOG.old", "");
    writeText(folder.path() / "x.log", "");
    // The higher sequence number wins: the delete at 9 beats the put at 5, the log's 10 beats the
    // deletion at 3, and `kept` stays with 2 over 1. At 7 against 7 the log wins over the table.
    // Within the last batch `twice` is written at 20 and again at 21.
    EXPECT_EQ(folder.read(), (Map{{"from-sst", "sst"},
                                   {"kept", "table"},
                                   {"previous-log", "read"},
                                   {"rewritten", "log"},
                                   {"tie", "log"},
                                   {"twice", "second"}}));
}

TEST(LevelDBRules, WriteBatches)
{
    struct Case {
        const char* name;
        Bytes record;
        Map expected;
    };
    const Bytes full = batch(10, {{"a", "1"}, {"b", "2"}});
    Bytes cut = full;
    // Takes away the only byte of the second value, so its length says 1 and nothing follows.
    cut.resize(cut.size() - 1);
    const std::vector<Case> cases = {
        {"count claims more than present", batch(10, {{"a", "1"}, {"b", "2"}}, 5), {{"a", "1"}, {"b", "2"}}},
        {"count 0", batch(10, {{"a", "1"}}, 0), {}},
        {"value cut short", cut, {{"a", "1"}}},
        {"header only", Bytes(12, 0), {}},
        {"shorter than the header", Bytes(11, 1), {}},
        {"kind without key", [] { Bytes b = batch(1, {}, 1); b.push_back(1); return b; }(), {}},
        {"sequence wraps", batch(UINT64_MAX, {{"a", "1"}, {"b", "2"}}), {{"a", "1"}}},
        {"huge key length", [] { Bytes b = batch(1, {}, 1); b.push_back(1); varint(b, UINT64_MAX); return b; }(), {}},
    };
    // A damaged batch is no error: operations are applied until one cannot be read whole, and
    // those before it stay. The header count is an upper limit, so 0 applies none and 5 stops at
    // the two present. After sequence UINT64_MAX the next number would wrap to 0, so reading ends
    // there.
    for (const auto& c : cases) {
        LevelDB::WorkingMap map;
        LevelDB::readWriteBatch(c.record, map);
        Map actual;
        // The working map also keeps deletions, as records without a value, so that they can
        // outrank older writes; they are left out of the comparison.
        for (const auto& [key, record] : map.records())
            if (record.value) actual.emplace(std::string(key.begin(), key.end()), std::string(record.value->begin(), record.value->end()));
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

TEST(LevelDBRules, LogRecords)
{
    const Bytes a = toBytes("first"), b = toBytes("second");
    Bytes zeroTail;
    fragment(zeroTail, a, 1);
    // The zeros read as a header of type 0 and length 0, the mark of unused space. Reading stops
    // there, so `second`, further on in the same block, is not returned.
    zeroTail.resize(zeroTail.size() + 20, 0);
    fragment(zeroTail, b, 1);
    EXPECT_EQ(LevelDB::logRecords(zeroTail), (std::vector<Bytes>{a}));

    // First, middle and last across 32 KiB block boundaries, with a block tail too short for a header.
    Bytes big(40000, 'x');
    Bytes fragmented;
    // 32,758 bytes of data and a 7-byte header end at 32,765, three bytes before the block does.
    // Types 2, 3 and 4 are first, middle and last.
    fragment(fragmented, BytesView(big).first(32768 - 7 - 3), 2);
    fragmented.resize(fragmented.size() + 3, 0); // 3 bytes left in the block: skipped
    fragment(fragmented, BytesView(big).subspan(32758, 5000), 3);
    // Starts at 32,758 + 5,000 = 37,758 and carries the last 2,242 of the 40,000 bytes.
    fragment(fragmented, BytesView(big).subspan(37758), 4);
    fragment(fragmented, b, 1);
    EXPECT_EQ(LevelDB::logRecords(fragmented), (std::vector<Bytes>{big, b}));

    Bytes truncated;
    fragment(truncated, a, 1);
    fragment(truncated, b, 1);
    // The second header promises 6 bytes and only 4 are left. A log can end like this after an
    // interrupted write, so the record is dropped without an error and the one before it is kept.
    truncated.resize(truncated.size() - 2);
    EXPECT_EQ(LevelDB::logRecords(truncated), (std::vector<Bytes>{a}));
    EXPECT_TRUE(LevelDB::logRecords(Bytes(6, 1)).empty());
    Bytes unknownType;
    // An unknown type costs only its own fragment: its length is still used to step over it to the
    // next one.
    fragment(unknownType, a, 9);
    fragment(unknownType, b, 1);
    EXPECT_EQ(LevelDB::logRecords(unknownType), (std::vector<Bytes>{b}));
}

TEST(LevelDBRules, Manifest)
{
    auto summary = LevelDB::readManifest(manifestOf(7, 3, {4, 5}));
    EXPECT_EQ(summary.logNumber, 7u);
    EXPECT_EQ(summary.previousLogNumber, 3u);
    EXPECT_EQ(summary.tables, (std::set<uint64_t>{4, 5}));

    Bytes edits;
    varint(edits, 6), varint(edits, 0), varint(edits, 4); // deleted file 4
    // Tag 5 holds a level and a key that the reader has no use for, but it must step over them
    // correctly to arrive at the tag that follows.
    varint(edits, 5), varint(edits, 1), prefixed(edits, "pointer");
    // The edit ends straight after the file number, without size or keys. The table is counted all
    // the same.
    varint(edits, 7), varint(edits, 0), varint(edits, 8); // new file 8, then cut short
    Bytes both = manifestOf(7, 3, {4, 5});
    Bytes second = logOf({edits});
    both.insert(both.end(), second.begin(), second.end());
    summary = LevelDB::readManifest(both);
    // Edits build on one another in order: {4, 5} loses 4 and gains 8.
    EXPECT_EQ(summary.tables, (std::set<uint64_t>{5, 8}));

    // An unknown tag has no known length, so nothing after it could be read; it is an error where
    // a cut-off edit is not. 300 takes two varint bytes and shows that the whole number is decoded
    // and reported.
    for (uint64_t tag : {0, 8, 10, 300}) {
        Bytes record;
        varint(record, 2), varint(record, 1), varint(record, tag);
        EXPECT_EQ(errorOf([&] { LevelDB::readManifest(logOf({record})); }), "unknown manifest tag " + std::to_string(tag));
    }
}

// MARK: Tables and blocks

TEST(LevelDBTables, ErrorTexts)
{
    const Bytes good = tableOf({{"k", 1, "v"}});
    LevelDB::WorkingMap map;
    LevelDB::readTable(good, map);
    EXPECT_EQ(map.records().size(), 1u);

    auto tableError = [](Bytes table) {
        return errorOf([&] {
            LevelDB::WorkingMap into;
            LevelDB::readTable(table, into);
        });
    };
    // The magic number is right, so the check gets as far as the handles. A run of 0xFF bytes
    // never ends a varint, and the first handle cannot be read.
    Bytes badFooter(40, 0xFF);
    fixed(badFooter, 0xdb4775248b80fb57ull, 8);
    EXPECT_EQ(tableError(badFooter), "bad footer");
    EXPECT_EQ(tableError(Bytes(47, 0)), "table too short");
    EXPECT_EQ(tableError(Bytes(48, 0)), "bad table magic");
    EXPECT_EQ(tableError(tableOf({{"k", 1, "v"}}, 2)), "unknown block compression 2");
    EXPECT_EQ(tableError(tableOf({{"k", 1, "v"}}, 255)), "unknown block compression 255");

    // An index entry whose handle is no varint pair.
    Bytes handleTable = blockOf({{toBytes("k"), Bytes{0xFF}}});
    // The index is the whole file and starts at offset 0, so this size and a zero offset locate
    // it. Its one entry has 0xFF as its handle, a varint that announces another byte and then
    // ends.
    const uint64_t indexSize = handleTable.size();
    handleTable.push_back(0);
    fixed(handleTable, 0, 4);
    Bytes footer;
    varint(footer, 0), varint(footer, 0), varint(footer, 0), varint(footer, indexSize);
    footer.resize(40, 0);
    fixed(footer, 0xdb4775248b80fb57ull, 8);
    handleTable.insert(handleTable.end(), footer.begin(), footer.end());
    EXPECT_EQ(tableError(handleTable), "bad block handle");

    // Three bytes of data, the type 2 and four checksum bytes, 8 in all. The literal is in two
    // pieces because the `c` of `crc` would otherwise be read as part of the hex escape.
    const Bytes file = toBytes("abc\x02" "crc!");
    EXPECT_EQ(errorOf([&] { LevelDB::block(file, 0, 3); }), "unknown block compression 2");
    // The five bytes after the block must fit too: 0 + 4 + 5 = 9 is more than 8.
    EXPECT_EQ(errorOf([&] { LevelDB::block(file, 0, 4); }), "block out of range");
    EXPECT_EQ(errorOf([&] { LevelDB::block(file, 4, 0); }), "block out of range");
    // Added up in 64 bits, UINT64_MAX + 2 wraps to 1 and would seem to be in range, so the check
    // must not depend on that sum.
    EXPECT_EQ(errorOf([&] { LevelDB::block(file, UINT64_MAX, 2); }), "block out of range");
    EXPECT_EQ(errorOf([&] { LevelDB::block(file, 1, UINT64_MAX); }), "block out of range");
    EXPECT_EQ(errorOf([&] { LevelDB::block(Bytes(3, 0), 0, 0); }), "block out of range");
    EXPECT_EQ(LevelDB::block(toBytes(std::string_view("abc\0crc!", 8)), 1, 2), toBytes("bc"));
}

TEST(LevelDBTables, BlockEntries)
{
    // Fewer than four bytes cannot even hold the restart count, and the block counts as empty.
    // With room for the count, a value that needs more restart offsets than the block has is an
    // error.
    EXPECT_TRUE(LevelDB::blockEntries(Bytes{1, 2, 3}).empty());
    EXPECT_TRUE(LevelDB::blockEntries(Bytes{0, 0, 0, 0}).empty());
    EXPECT_EQ(errorOf([&] { LevelDB::blockEntries(Bytes{1, 0, 0, 0}); }), "bad restart count");
    EXPECT_EQ(errorOf([&] { LevelDB::blockEntries(Bytes{0xFF, 0xFF, 0xFF, 0xFF}); }), "bad restart count");

    // Shared prefixes rebuild keys from the previous one.
    Bytes block;
    varint(block, 0), varint(block, 5), varint(block, 1), block.insert(block.end(), {'a', 'p', 'p', 'l', 'e', '1'});
    // Takes 3 bytes, `app`, from the key before and adds `ly`; the last byte is the value `2`.
    varint(block, 3), varint(block, 2), varint(block, 1), block.insert(block.end(), {'l', 'y', '2'});
    fixed(block, 0, 4), fixed(block, 1, 4);
    EXPECT_EQ(LevelDB::blockEntries(block),
              (std::vector<std::pair<Bytes, Bytes>>{{toBytes("apple"), toBytes("1")}, {toBytes("apply"), toBytes("2")}}));

    struct Case {
        const char* name;
        Bytes entries;
    };
    const std::vector<Case> bad = {
        {"shared beyond the previous key", {1, 1, 0, 'a'}},
        {"key past the end", {0, 9, 0, 'a'}},
        {"value past the end", {0, 1, 9, 'a'}},
        {"varint cut short", {0, 0x80}},
        {"huge lengths", {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0}},
    };
    for (const auto& c : bad) {
        // A restart count of 0 makes the trailer just four bytes, so the entries end exactly where
        // the case's bytes do and nothing after them can complete a short entry.
        Bytes b = c.entries;
        fixed(b, 0, 4);
        EXPECT_EQ(errorOf([&] { LevelDB::blockEntries(b); }), "bad block entry") << c.name;
    }
}

// A small block whose entries keep sharing one long prefix could expand to gigabytes of keys.
TEST(LevelDBTables, PrefixSharingCannotExpandWithoutBound)
{
    const std::size_t keySize = 1 << 20;
    Bytes block;
    varint(block, 0), varint(block, keySize), varint(block, 0);
    block.resize(block.size() + keySize, 'k');
    // Each entry takes 5 bytes in the block and stands for a key of 1 MiB, so 500 bytes would grow
    // into another 100 MiB of keys.
    for (int i = 0; i < 100; ++i) varint(block, keySize), varint(block, 0), varint(block, 0);
    fixed(block, 0, 4);
    EXPECT_EQ(errorOf([&] { LevelDB::blockEntries(block); }), "bad block entry");
}

TEST(LevelDBReader, Varints)
{
    struct Case {
        const char* hex;
        std::optional<uint64_t> value;
    };
    const std::vector<Case> cases = {
        {"00", 0},
        {"7f", 127},
        {"8001", 128},
        {"ffffffffffffffffff01", UINT64_MAX},
        {"ffffffffffffffffff7f", UINT64_MAX}, // the 10th byte gives bit 63 only
        {"80808080808080808080", std::nullopt},
        {"80", std::nullopt},
    };
    // In `8001` the first byte gives 0 and the second 1 << 7, which is 128. Ten bytes are the most
    // a 64-bit number can take, so a tenth that still announces more is refused.
    for (const auto& c : cases) {
        Bytes bytes = test::unhex(c.hex);
        LevelDB::Reader reader(bytes);
        EXPECT_EQ(reader.varint(), c.value) << c.hex;
        if (!c.value) {
            // A failed read gives back the bytes it had looked at.
            EXPECT_EQ(reader.position, 0) << c.hex;
        }
    }
    Bytes three{1, 2, 3};
    LevelDB::Reader reader(three);
    // A request for too many bytes or a negative number takes nothing, so the `take(2)` below
    // still starts at the first byte.
    EXPECT_FALSE(reader.take(4));
    EXPECT_FALSE(reader.take(-1));
    EXPECT_FALSE(reader.fixed32());
    EXPECT_EQ(reader.take(2)->size(), 2u);
    EXPECT_EQ(reader.position, 2);
}

// A hostile local folder: a table whose index names one large block again and again. Read as it
// stands it keeps the start busy for as long as the index is long; the table's work is bounded.
TEST(LevelDBTables, AnIndexCannotReadTheSameBlockAgainAndAgain)
{
    std::vector<std::tuple<std::string, uint64_t, std::optional<std::string>>> writes;
    // 64 values of 16 KiB make a data block of about 1 MiB.
    for (int i = 0; i < 64; ++i) writes.emplace_back("key" + std::to_string(1000 + i), 1, std::string(16 << 10, 'v'));
    Bytes file = tableOf(writes);
    // The index of the table built above names its one data block; name it 10,000 times.
    LevelDB::Reader footer(BytesView(file).subspan(file.size() - 48));
    footer.varint(), footer.varint();
    const uint64_t indexOffset = *footer.varint();
    // The data block starts at offset 0 and its five trailing bytes lie between it and the index.
    const uint64_t dataSize = indexOffset - 5;
    Bytes handle;
    varint(handle, 0);
    varint(handle, dataSize);
    std::vector<std::pair<Bytes, Bytes>> entries;
    // Reading 1 MiB for each of 10,000 names would come to roughly 10 GiB of work from a file of
    // little more than 1 MiB. The keys differ, so the entries are not plain repeats of one
    // another.
    for (int i = 0; i < 10000; ++i) entries.emplace_back(toBytes("k" + std::to_string(100000 + i)), handle);
    const Bytes index = blockOf(entries);
    // Keeps the data block with its five trailing bytes and puts the long index where the old one
    // began, so the offsets stay valid.
    Bytes hostile(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(indexOffset));
    hostile.insert(hostile.end(), index.begin(), index.end());
    hostile.push_back(0);
    fixed(hostile, 0, 4);
    Bytes tail;
    varint(tail, 0), varint(tail, 0), varint(tail, indexOffset), varint(tail, index.size());
    tail.resize(40, 0);
    fixed(tail, 0xdb4775248b80fb57ull, 8);
    hostile.insert(hostile.end(), tail.begin(), tail.end());

    EXPECT_EQ(errorOf([&] {
                  LevelDB::WorkingMap into;
                  LevelDB::readTable(hostile, into);
              }),
              "table work over budget");
    // The genuine table still reads.
    LevelDB::WorkingMap map;
    // The limit must not catch an ordinary table: the same data block, named once, gives all its
    // 64 keys.
    LevelDB::readTable(file, map);
    EXPECT_EQ(map.records().size(), 64u);
}

} // namespace
} // namespace kovra
