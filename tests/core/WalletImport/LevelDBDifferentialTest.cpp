// Random operation sequences written with Debian's LevelDB library (puts, deletes, batches,
// compactions, reopenings, with and without Snappy) and read back by our reader: its map must
// equal the library's own iteration. Built only where libleveldb-dev is installed.
#include <gtest/gtest.h>

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "TestSupport.hpp"
#include "WalletImport/LevelDB.hpp"

namespace kovra {
namespace {

using Map = std::map<std::string, std::string>;

// Wraps the raw pointer LevelDB hands out, so that resetting or dropping the result closes the
// database. A failed open throws and ends the test with the library's own message.
std::unique_ptr<leveldb::DB> open(const std::string& path, const leveldb::Options& options)
{
    leveldb::DB* db = nullptr;
    leveldb::Status status = leveldb::DB::Open(options, path, &db);
    if (!status.ok()) throw std::runtime_error(status.ToString());
    return std::unique_ptr<leveldb::DB>(db);
}

Map libraryMap(const std::string& path)
{
    leveldb::Options options;
    auto db = open(path, options);
    Map map;
    // Declared after `db` and so destroyed before it: LevelDB requires iterators to be gone before
    // their database is deleted.
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) map.emplace(it->key().ToString(), it->value().ToString());
    return map;
}

Map ourMap(const std::string& path)
{
    Map map;
    const LevelDB database(path);
    for (const auto& [key, value] : database.entries())
        map.emplace(std::string(key.begin(), key.end()), std::string(value.begin(), value.end()));
    return map;
}

// One seeded generator feeds every choice, so a seed repeats its sequence under the same compiler
// and standard library. An added or moved draw changes everything that follows it in the run.
class Writer {
public:
    explicit Writer(uint32_t seed) : random_(seed) {}

    // 151 numbers with a suffix of 0, 10, 20 or 30 letters give 604 possible keys, few enough that
    // later writes and deletes often hit a key already present.
    std::string key() { return "key-" + std::to_string(uniform(0, 150)) + std::string(uniform(0, 3) * 10, 'k'); }
    std::string value()
    {
        // About one value in 21 is large: at 20,000 to 90,000 bytes it exceeds any block size used
        // here, and it may cross LevelDB's 32 KiB log blocks or outgrow the write buffer by
        // itself.
        const std::size_t length = uniform(0, 20) == 0 ? uniform(20000, 90000) : uniform(0, 300);
        std::string text(length, ' ');
        const bool compressible = uniform(0, 1);
        // Either four repeating letters, which Snappy can shrink, or bytes of any value, which it
        // hardly can.
        for (char& c : text) c = static_cast<char>(compressible ? 'a' + uniform(0, 3) : uniform(0, 255));
        return text;
    }
    std::size_t uniform(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

private:
    std::mt19937 random_;
};

TEST(LevelDBDifferential, RandomSequencesReadAsTheLibraryReadsThem)
{
    std::size_t tables = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempDir dir;
        const std::string path = (dir / "db").string();
        Writer writer(seed);
        leveldb::Options options;
        options.create_if_missing = true;
        options.compression = seed % 2 ? leveldb::kSnappyCompression : leveldb::kNoCompression;
        // Gives 1024, 2048 or 4096 bytes. Together with the alternating compression there are six
        // combinations, and twelve seeds meet each of them twice.
        options.block_size = 1024 << (seed % 3);
        options.write_buffer_size = 64 << 10; // small, so flushes to tables happen on their own
        auto db = open(path, options);
        const std::size_t operations = 200 + writer.uniform(0, 400);
        for (std::size_t i = 0; i < operations; ++i) {
            // Of the 20 outcomes one compacts, one reopens, two write a batch, two delete and the
            // other fourteen put.
            switch (writer.uniform(0, 19)) {
            case 0:
                db->CompactRange(nullptr, nullptr);
                break;
            case 1:
                // The old handle must go first: LevelDB locks the folder while it is open, and
                // assigning directly would call `open` with the lock still held.
                db.reset();
                db = open(path, options); // recovery turns the log into a table
                break;
            case 2:
            case 3: {
                leveldb::WriteBatch batch;
                for (std::size_t n = writer.uniform(1, 8); n > 0; --n) {
                    if (writer.uniform(0, 3) == 0) batch.Delete(writer.key());
                    else batch.Put(writer.key(), writer.value());
                }
                ASSERT_TRUE(db->Write(leveldb::WriteOptions(), &batch).ok());
                break;
            }
            case 4:
            case 5:
                ASSERT_TRUE(db->Delete(leveldb::WriteOptions(), writer.key()).ok());
                break;
            default:
                ASSERT_TRUE(db->Put(leveldb::WriteOptions(), writer.key(), writer.value()).ok());
            }
        }
        // Closes the database, so that its files are at rest before they are counted and read.
        db.reset();
        for (const auto& entry : std::filesystem::directory_iterator(path)) tables += entry.path().extension() == ".ldb";
        const Map ours = ourMap(path); // read first: the library's open rewrites the folder
        const Map expected = libraryMap(path);
        // Two empty maps would be equal and prove nothing.
        EXPECT_FALSE(expected.empty());
        // Compared separately because a failure here prints both counts, while the comparison of
        // whole maps below reports only true or false.
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(ours == expected);
    }
    // Shows that tables were really read, and not only logs.
    EXPECT_GT(tables, 12u);
}

} // namespace
} // namespace kovra
