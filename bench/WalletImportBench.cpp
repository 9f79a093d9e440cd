// Reading a LevelDB folder once, as the local-storage import does: our read-only reader (every
// table and log parsed, Snappy blocks decompressed, newest write kept) against Debian's LevelDB
// opening the same folder and iterating it into the same map. The folder holds 5,000 entries of
// local-storage size, compacted into Snappy tables, with a tail of writes in the log. Without
// libleveldb-dev only our side runs. The BC-UR benchmark decodes a 12-part fountain-coded text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#ifdef KOVRA_BENCH_HAS_LEVELDB
#include <leveldb/db.h>
#endif

#include "WalletImport/BCUR.hpp"
#include "WalletImport/LevelDB.hpp"

using namespace kovra;

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        path /= "leveldb";
#ifdef KOVRA_BENCH_HAS_LEVELDB
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB* db = nullptr;
        if (!leveldb::DB::Open(options, path.string(), &db).ok()) return;
        for (int i = 0; i < 5000; ++i) {
            std::string value(100 + i % 400, static_cast<char>('a' + i % 26));
            db->Put(leveldb::WriteOptions(), std::string("_app://app\0\1key-", 16) + std::to_string(i), value);
            if (i == 4500) db->CompactRange(nullptr, nullptr);
        }
        delete db;
#endif
    }
    ~Folder() { std::filesystem::remove_all(path.parent_path()); }
};

Folder& folder()
{
    static Folder shared;
    return shared;
}

void readFolderOurs(benchmark::State& state)
{
    if (!std::filesystem::exists(folder().path / "CURRENT")) return state.SkipWithError("no LevelDB to write the folder");
    for (auto _ : state) {
        LevelDB database(folder().path);
        benchmark::DoNotOptimize(database.entries().size());
    }
}

#ifdef KOVRA_BENCH_HAS_LEVELDB
void readFolderDirect(benchmark::State& state)
{
    leveldb::Options options;
    for (auto _ : state) {
        leveldb::DB* db = nullptr;
        if (!leveldb::DB::Open(options, folder().path.string(), &db).ok()) return state.SkipWithError("open failed");
        std::map<std::string, std::string> map;
        leveldb::Iterator* it = db->NewIterator(leveldb::ReadOptions());
        for (it->SeekToFirst(); it->Valid(); it->Next()) map.emplace(it->key().ToString(), it->value().ToString());
        delete it;
        delete db;
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(readFolderDirect)->Name("levelDBReadFolder/direct")->Unit(benchmark::kMillisecond);
#endif

void decodeMultiPart(benchmark::State& state)
{
    std::ifstream in(std::string(KOVRA_BENCH_DIR) + "/../tests/fixtures/walletimport/bcur.json");
    std::stringstream content;
    content << in.rdbuf();
    // The fixture's parts are plain JSON strings; the decoder finds them in the raw text.
    const std::string text = content.str();
    const std::size_t from = text.find("\"mixed-only\"");
    const std::string parts = text.substr(from, text.find(']', from) - from);
    for (auto _ : state) {
        auto result = BCUR::decodeSyncInput(parts);
        benchmark::DoNotOptimize(result.payload.data());
    }
}

} // namespace

BENCHMARK(readFolderOurs)->Name("levelDBReadFolder/kovra")->Unit(benchmark::kMillisecond);
BENCHMARK(decodeMultiPart)->Name("bcurDecodeMixedParts")->Unit(benchmark::kMicrosecond);
