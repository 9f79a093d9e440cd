// Reading a LevelDB folder once, as the local-storage import does: our read-only reader (every
// table and log parsed, Snappy blocks decompressed, newest write kept) against Debian's LevelDB
// opening the same folder and iterating it into the same map. The folder, written by Debian's
// LevelDB, holds 5,000 entries of local-storage size, compacted into Snappy tables, with a tail of
// about 500 writes in the log. Debian's LevelDB opens it through ReadOnlyLevelDBEnv, so every
// round of both sides reads the same bytes; the folder is checked to be unchanged after each
// round. Also: decoding a 12-part fountain-coded BC-UR text.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <leveldb/db.h>

#include "BenchRow.hpp"
#include "ReadOnlyLevelDBEnv.hpp"

#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "Storage/FileError.hpp"
#include "WalletImport/BCUR.hpp"
#include "WalletImport/LevelDB.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

Bytes fileBytes(const std::filesystem::path& file)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) throw FileError("cannot read", file, errno);
    Bytes bytes;
    uint8_t buffer[65536];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, stream)) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(stream);
    return bytes;
}

// The names and SHA-256 of every file of the folder.
std::map<std::string, Hash256> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, Hash256> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = Hashes::sha256(fileBytes(entry.path()));
    return files;
}

struct Folder {
    std::filesystem::path path;
    std::map<std::string, Hash256> contents;
    std::string failure;

    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        path /= "leveldb";
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB* db = nullptr;
        if (!leveldb::DB::Open(options, path.string(), &db).ok()) {
            failure = "Debian's LevelDB could not write the folder";
            return;
        }
        for (int i = 0; i < 5000; ++i) {
            std::string value(100 + i % 400, static_cast<char>('a' + i % 26));
            db->Put(leveldb::WriteOptions(), std::string("_app://app\0\1key-", 16) + std::to_string(i), value);
            if (i == 4500) db->CompactRange(nullptr, nullptr);
        }
        delete db; // the writes after the compaction stay in the log
        contents = snapshot(path);
    }
    ~Folder() { std::filesystem::remove_all(path.parent_path()); }
};

const Folder& folder()
{
    static const Folder shared;
    require(shared.failure.empty(), shared.failure);
    return shared;
}

std::map<std::string, std::string> readWithLevelDB()
{
    ReadOnlyLevelDBEnv env;
    leveldb::Options options;
    options.env = &env;
    options.reuse_logs = true; // its fastest open: the log's writes stay in memory, no table is built
    leveldb::DB* opened = nullptr;
    leveldb::Status status = leveldb::DB::Open(options, folder().path.string(), &opened);
    require(status.ok(), "Debian's LevelDB could not open the folder: " + status.ToString());
    std::unique_ptr<leveldb::DB> db(opened);
    leveldb::ReadOptions reading;
    reading.fill_cache = false; // one scan
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(reading));
    std::map<std::string, std::string> map;
    for (it->SeekToFirst(); it->Valid(); it->Next()) map.emplace_hint(map.end(), it->key().ToString(), it->value().ToString());
    return map;
}

// Both sides must find the same entries, or the comparison says nothing.
void checkSameEntries()
{
    static const bool same = [] {
        const auto theirs = readWithLevelDB();
        const LevelDB ours(folder().path);
        if (ours.entries().size() != theirs.size()) return false;
        auto at = theirs.begin();
        for (const auto& [key, value] : ours.entries()) {
            if (std::string(key.begin(), key.end()) != at->first || std::string(value.begin(), value.end()) != at->second)
                return false;
            ++at;
        }
        return true;
    }();
    require(same, "the two readers found different entries");
}

double readFolder(std::size_t count)
{
    checkSameEntries();
    return repeat([] {
        LevelDB database(folder().path);
        benchmark::DoNotOptimize(database.entries().size());
    })(count);
}

double readFolderWithLevelDB(std::size_t count)
{
    checkSameEntries();
    const double seconds = repeat([] { benchmark::DoNotOptimize(readWithLevelDB().size()); })(count);
    require(snapshot(folder().path) == folder().contents, "Debian's LevelDB changed the folder");
    return seconds;
}

void decodeMultiPart()
{
    static const std::string parts = [] {
        const Bytes content = fileBytes(KOVRA_BENCH_DIR "/../tests/fixtures/walletimport/bcur.json");
        // The fixture's parts are plain JSON strings; the decoder finds them in the raw text.
        const std::string text(content.begin(), content.end());
        const std::size_t from = text.find("\"mixed-only\"");
        return text.substr(from, text.find(']', from) - from);
    }();
    auto result = BCUR::decodeSyncInput(parts);
    benchmark::DoNotOptimize(result.payload.data());
}

const Rows rows{
    {.name = "read a LevelDB folder",
     .ours = readFolder,
     .reference = "Debian's LevelDB 1.23",
     .theirs = readFolderWithLevelDB,
     .target = Target::atMost(1.0)},
    {.name = "decode a 12-part BC-UR text", .ours = repeat(decodeMultiPart)},
};

} // namespace
