// The history's index file is written beside the log, never in its way: while a save is held in
// the middle of its write, records are appended and read; a copy written late never stands over
// the index of a later state of the file, nor over a removal; and a log opened afresh over what the
// saves left reads the same history as a whole read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "Gate.hpp"
#include "Storage/AtomicFile.hpp"
#include "Storage/HistoryIndex.hpp"
#include "Storage/RecordLog.hpp"
#include "Storage/SafeStorage.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::Gate;
using kovra::test::TempDir;

namespace {

Json record(int i)
{
    return Json::objectOf({{"id", Json("r" + std::to_string(i))},
                           {"hash", Json("0x" + std::to_string(1000 + i))},
                           {"from", Json("0xabcd")},
                           {"txStatus", Json(i % 4 == 1 ? "pending" : "confirmed")}});
}

std::vector<Json> records(int from, int to)
{
    std::vector<Json> out;
    for (int i = from; i < to; ++i) out.push_back(record(i));
    return out;
}

// Every record through the index, newest first as read() gives them.
std::optional<JsonArray> throughIndex(const RecordLog& log)
{
    return log.readChosen([](const HistoryIndex& index) {
        std::vector<std::size_t> places;
        for (std::size_t i = index.entries().size(); i-- > 0;) places.push_back(i);
        return places;
    });
}

struct Folder {
    TempDir dir;
    SafeStorage cipher{asBytes("peanuts")};
    std::filesystem::path file = dir.path() / "history";
    std::filesystem::path index = dir.path() / "history.index";

    // The index file as it stands; none when it is missing or not a whole index.
    std::optional<HistoryIndex> saved() const
    {
        if (!std::filesystem::exists(index)) return std::nullopt;
        const std::string sealed = kovra::test::readFile(index);
        try {
            return HistoryIndex::parse(cipher.decrypt(asBytes(sealed)));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    uint64_t fileSize() const { return std::filesystem::file_size(file); }
    uint64_t fileInode() const
    {
        struct stat status{};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // A log opened afresh over the files as they are reads what a whole read gives.
    void expectReopenedAgrees(const std::string& when) const
    {
        SCOPED_TRACE(when);
        const RecordLog log(file, cipher, index);
        const auto whole = log.read();
        ASSERT_TRUE(whole);
        EXPECT_EQ(throughIndex(log), whole);
    }
};

// Writes the index files as the log does, holding the first write at a gate, and notes what each
// write covered of the log, in order.
struct HeldWriter {
    Gate gate;
    const SafeStorage& cipher;
    std::mutex mutex;
    std::vector<uint64_t> covered;

    explicit HeldWriter(const SafeStorage& c) : cipher(c) {}
    RecordLog::IndexWrite write()
    {
        return [this, hold = gate.waiter()](const std::filesystem::path& path, std::string_view sealed) {
            if (written() == 0) hold();
            const bool done = AtomicFile::writeUnsynced(path, sealed, 0600);
            const auto index = HistoryIndex::parse(cipher.decrypt(asBytes(sealed)));
            std::lock_guard lock(mutex);
            covered.push_back(index ? index->covered : 0);
            return done;
        };
    }
    std::size_t written()
    {
        std::lock_guard lock(mutex);
        return covered.size();
    }
};

} // namespace

TEST(RecordLogIndex, AppendsAndReadsGoOnWhileTheIndexIsWritten)
{
    Folder f;
    HeldWriter writer(f.cipher);
    {
        RecordLog log(f.file, f.cipher, f.index, writer.write());
        log.append(records(0, 10));
        ASSERT_EQ(throughIndex(log)->size(), 10u); // builds the index, and asks for its save
        ASSERT_TRUE(writer.gate.held(1));
        // The save is held in its write: every record goes in and reads back meanwhile, past the
        // point where the next save is asked for.
        for (int i = 10; i < 80; ++i) log.append(record(i));
        const auto whole = log.read();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), 80u);
        EXPECT_EQ(throughIndex(log), whole);
        EXPECT_EQ(writer.written(), 0u) << "an append or a read waited for the index file";
        writer.gate.open();
    }
    // The log's end waited for the save asked for last, which took what came after the held one.
    ASSERT_EQ(writer.written(), 2u);
    EXPECT_LT(writer.covered[0], writer.covered[1]);
    ASSERT_TRUE(f.saved());
    EXPECT_EQ(f.saved()->covered, f.fileSize());
    EXPECT_EQ(f.saved()->entries().size(), 80u);
    f.expectReopenedAgrees("after the saves");
}

// A copy of the index that was being written when the file changed under it is written before the
// index of the new state, never over it, and never after a removal.
TEST(RecordLogIndex, ASaveHeldAcrossAChangeNeverStandsOverTheNewerState)
{
    struct Case {
        std::string name;
        std::function<void(RecordLog&, Gate&)> change; // done while the first save is held
        bool indexLeft;                                // whether an index file is there at the end
    };
    const std::vector<Case> cases = {
        {"the list written again", [](RecordLog& log, Gate&) {
             JsonArray newestFirst;
             for (int i = 14; i >= 3; --i) newestFirst.push_back(record(i));
             log.replace(newestFirst);
             log.append(record(100));
         },
         true},
        // remove() takes the log away at once, and the index file once the held write is done.
        {"removed", [](RecordLog& log, Gate& gate) {
             std::thread removing([&] { log.remove(); });
             while (log.exists()) std::this_thread::yield();
             gate.open();
             removing.join();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        HeldWriter writer(f.cipher);
        {
            RecordLog log(f.file, f.cipher, f.index, writer.write());
            log.append(records(0, 20));
            ASSERT_EQ(throughIndex(log)->size(), 20u);
            ASSERT_TRUE(writer.gate.held(1));
            c.change(log, writer.gate);
            EXPECT_EQ(throughIndex(log), log.read());
            writer.gate.open();
        }
        EXPECT_EQ(writer.written(), 1u + (c.indexLeft ? 1 : 0));
        if (c.indexLeft) {
            // The late copy of the old file came first; what stands is the index of the new one.
            ASSERT_TRUE(f.saved());
            EXPECT_EQ(f.saved()->inode, f.fileInode());
            EXPECT_EQ(f.saved()->covered, f.fileSize());
            EXPECT_EQ(writer.covered.back(), f.fileSize());
            f.expectReopenedAgrees("after the change");
        } else {
            EXPECT_FALSE(std::filesystem::exists(f.index));
            EXPECT_FALSE(std::filesystem::exists(f.file));
        }
        {
            // Appending on, with a log opened afresh: its index catches up with the file.
            RecordLog log(f.file, f.cipher, f.index);
            log.append(records(200, 270));
            ASSERT_TRUE(throughIndex(log));
        }
        f.expectReopenedAgrees("appended after the change");
    }
}
