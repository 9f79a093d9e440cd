// The one-time import of the earlier application's local storage, over a Chromium-layout folder
// written by LevelDB itself (tests/fixtures/leveldb/chromium-localstorage), and the pending-payment
// store it fills.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Storage/AppStore.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/P2PPaymentStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "WalletImport/ChromeLocalStorage.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::string>;

// Some tests read this folder in place, so nothing may write to it; the ones that mark or damage a
// folder work on a copy.
const fs::path chromiumFixture = fs::path(KOVRA_FIXTURES_DIR) / "leveldb" / "chromium-localstorage";

// Matches the fixture's uuid-1 field for field, so a changed value here breaks the comparison with
// the imported record. lastError, done and registered keep their defaults for the tests to set.
P2PPayment::Pending pending(const std::string& uuid)
{
    P2PPayment::Pending p;
    p.paymentUuid = uuid;
    p.buyer = "0xb0b";
    p.token = "0x70";
    p.payTo = "0xse11";
    p.chainId = 7001;
    p.grossWei = "1000000000000000000";
    p.txHash = "0xabc";
    p.signedTx = "0xf86c";
    p.createdAt = 1712000000000;
    p.broadcast = true;
    return p;
}

TEST(ChromeLocalStorage, KeyAndValueForms)
{
    EXPECT_EQ(ChromeLocalStorage::key("app://app", "x"), toBytes(std::string_view("_app://app\0\1x", 13)));
    struct Case {
        const char* hex;
        std::optional<std::string> text;
    };
    // The first byte picks the form: 01 is Latin-1 with one byte a character, 00 is UTF-16 with
    // the low byte first. So 00 61 00 62 00 holds the units 0061 and 0062, "ab", and 00 3d d8 00
    // de holds the pair D83D DE00, a single character. A form byte alone is a valid empty string,
    // which differs from nullopt, the answer for bytes that cannot be decoded.
    const std::vector<Case> cases = {
        {"01616263", "abc"},
        {"0061006200", "ab"},
        {"01e9ff", "\xC3\xA9\xC3\xBF"},                   // Latin-1 é ÿ
        {"00e900df00", "\xC3\xA9\xC3\x9F"},               // UTF-16 é ß
        {"003dd800de", "\xF0\x9F\x98\x80"},               // a surrogate pair
        {"01", ""},
        {"00", ""},
        {"", std::nullopt},
        {"0261", std::nullopt},
        {"00610062", std::nullopt},                       // odd UTF-16 length
        {"0000dc", std::nullopt},                         // a lone low surrogate
        {"003dd86100", std::nullopt},                     // a high surrogate without its pair
        {"003dd8", std::nullopt},
    };
    for (const auto& c : cases) {
        const Bytes bytes = *c.hex ? test::unhex(c.hex) : Bytes{};
        EXPECT_EQ(ChromeLocalStorage::decode(bytes), c.text) << c.hex;
    }
}

TEST(ElectronLocalStorage, ValuesOfTheAppOriginOnly)
{
    const Values values = ElectronLocalStorage::values(chromiumFixture);
    Values names;
    for (const auto& [name, value] : values) names.emplace(name, "");
    EXPECT_EQ(names, (Values{{"p2p.pendingPayments", ""},
                             {"platformTouch:lastSent:0xaaaa", ""},
                             {"platformTouch:lastSent:0xbbbb", ""},
                             {"platformTouch:lastSent:0xcccc", ""},
                             {"platformTouch:lastSent:0xdddd", ""},
                             {"platformTouch:lastSent:0xeeee", ""},
                             {"vantri_announcement_seen_ids", ""}}));
    EXPECT_EQ(values.at("vantri_announcement_seen_ids"), "[\"x\",5,\"y\",\"x\",\"ann-\xC3\x9F\"]");
    // Values come back as raw text: this -5 and the 5 among the ids above are still there, and
    // importValues is what drops them.
    EXPECT_EQ(values.at("platformTouch:lastSent:0xeeee"), "-5");
    EXPECT_NE(values.at("p2p.pendingPayments").find("r\xC3\xA9seau"), std::string::npos);
    EXPECT_EQ(values.at("p2p.pendingPayments").find("uuid-9"), std::string::npos);

    test::TempDir dir;
    // A missing folder and an empty one both mean that there is nothing to import, while a folder
    // with files but no CURRENT is an error, as the importOnce test checks.
    EXPECT_TRUE(ElectronLocalStorage::values(dir / "missing").empty());
    EXPECT_TRUE(ElectronLocalStorage::values(dir.path()).empty());
}

TEST(ElectronLocalStorage, ImportsPaymentsIdsAndTouchTimes)
{
    auto store = P2PPayment::Store::memory();
    // Payments go straight into the store, whereas the ids and times are only returned, leaving
    // their merge to the caller.
    const auto imported = ElectronLocalStorage::importValues(ElectronLocalStorage::values(chromiumFixture), *store);
    ElectronLocalStorage::Imported expected;
    expected.payments = 2;
    expected.seenAnnouncementIds = {"x", "y", "x", "ann-\xC3\x9F"};
    expected.touchTimes = {{"platformTouch:lastSent:0xaaaa", 950}, {"platformTouch:lastSent:0xcccc", 1500}};
    EXPECT_EQ(imported, expected);

    auto second = pending("uuid-2");
    second.lastError = "r\xC3\xA9seau indisponible";
    EXPECT_EQ(store->get("uuid-1"), pending("uuid-1"));
    EXPECT_EQ(store->get("uuid-2"), second);
    for (const char* skipped : {"uuid-3", "uuid-other", "uuid-4", "uuid-5", "uuid-6", "uuid-9"})
        EXPECT_FALSE(store->get(skipped)) << skipped;

    // A repeated import adds nothing and overwrites nothing.
    EXPECT_EQ(ElectronLocalStorage::importValues(ElectronLocalStorage::values(chromiumFixture), *store).payments, 0);
}

TEST(ElectronLocalStorage, AStoredPaymentIsNeverOverwritten)
{
    auto store = P2PPayment::Store::memory();
    auto mine = pending("uuid-1");
    // Makes the stored record differ from the fixture's uuid-1; with equal records an overwrite
    // would go unseen.
    mine.done = true;
    store->put(mine);
    const auto imported = ElectronLocalStorage::importValues(ElectronLocalStorage::values(chromiumFixture), *store);
    // The count is of payments added, not found, so uuid-2 alone makes it 1.
    EXPECT_EQ(imported.payments, 1);
    EXPECT_EQ(store->get("uuid-1"), mine);
}

TEST(ElectronLocalStorage, LooseValues)
{
    struct Case {
        const char* name;
        Values values;
        int64_t payments;
        std::vector<std::string> ids;
        std::map<std::string, double> times;
    };
    const std::string record = pending("u").toJson().dump();
    // Badly shaped values yield nothing and do not throw. Payments must be an object keyed by
    // uuid: the same sound record counts as 1 under "u" and as 0 in an array. Of the ids, only the
    // strings are kept. Touch times are read the way JavaScript reads a number, so "0x10" is 16,
    // and those that are not finite and above 0 are dropped. The name needs the full prefix but
    // nothing after it: "platformTouch:lastSent:" passes, "platformTouch:lastSen" does not.
    const std::vector<Case> cases = {
        {"nothing", {}, 0, {}, {}},
        {"payments not JSON", {{"p2p.pendingPayments", "{"}}, 0, {}, {}},
        {"payments an array", {{"p2p.pendingPayments", "[" + record + "]"}}, 0, {}, {}},
        {"payments a bare string", {{"p2p.pendingPayments", "\"x\""}}, 0, {}, {}},
        {"one payment", {{"p2p.pendingPayments", "{\"u\":" + record + "}"}}, 1, {}, {}},
        {"ids not an array", {{"vantri_announcement_seen_ids", "{\"a\":\"b\"}"}}, 0, {}, {}},
        {"ids not JSON", {{"vantri_announcement_seen_ids", "x,y"}}, 0, {}, {}},
        {"ids of several kinds", {{"vantri_announcement_seen_ids", "[\"x\",5,\"y\",null,[\"z\"]]"}}, 0, {"x", "y"}, {}},
        {"touch times",
         {{"platformTouch:lastSent:a", "950"},
          {"platformTouch:lastSent:b", "0"},
          {"platformTouch:lastSent:c", "0x10"},
          {"platformTouch:lastSent:d", "Infinity"},
          {"platformTouch:lastSent:e", "NaN"},
          {"platformTouch:lastSent:f", ""},
          {"platformTouch:lastSent:", "7"},
          {"platformTouch:lastSen", "8"},
          {"other", "9"}},
         0,
         {},
         {{"platformTouch:lastSent:a", 950}, {"platformTouch:lastSent:c", 16}, {"platformTouch:lastSent:", 7}}},
    };
    for (const auto& c : cases) {
        auto store = P2PPayment::Store::memory();
        const auto imported = ElectronLocalStorage::importValues(c.values, *store);
        EXPECT_EQ(imported.payments, c.payments) << c.name;
        EXPECT_EQ(imported.seenAnnouncementIds, c.ids) << c.name;
        EXPECT_EQ(imported.touchTimes, c.times) << c.name;
    }
}

TEST(ElectronLocalStorage, ImportsOnceAndMarksEveryAttempt)
{
    test::TempDir data;
    fs::create_directories(data / "Local Storage");
    fs::copy(chromiumFixture, ElectronLocalStorage::folder(data.path()));
    EXPECT_EQ(ElectronLocalStorage::folder(data.path()), data / "Local Storage" / "leveldb");

    auto store = P2PPayment::Store::memory();
    EXPECT_FALSE(ElectronLocalStorage::alreadyImported(data.path()));
    // The first call fills the store and writes the marker; the second one below finds the marker
    // and returns an empty optional.
    const auto first = ElectronLocalStorage::importOnce(data.path(), *store);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payments, 2);
    EXPECT_TRUE(fs::is_regular_file(data / "kovra-native-localstorage-imported"));
    EXPECT_EQ(fs::file_size(data / "kovra-native-localstorage-imported"), 0u);
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(data.path()));
    EXPECT_FALSE(ElectronLocalStorage::importOnce(data.path(), *store));
    // The earlier application's folder is left as it was.
    for (const auto& entry : fs::directory_iterator(chromiumFixture)) {
        // LevelDB's own open writes to its folder, so equal bytes here check that the import reads
        // the files without opening the database that way.
        const auto copy = ElectronLocalStorage::folder(data.path()) / entry.path().filename();
        EXPECT_EQ(test::readFile(copy), test::readFile(entry.path())) << copy;
    }

    // No earlier application at all: nothing found, and the marker is still written.
    test::TempDir empty;
    auto none = ElectronLocalStorage::importOnce(empty.path(), *store);
    // A result with zero counts says that an import ran and found nothing; the empty optional
    // stands for one skipped because of the marker.
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, ElectronLocalStorage::Imported{});
    EXPECT_TRUE(ElectronLocalStorage::alreadyImported(empty.path()));

    // A folder that is there but cannot be read is no "nothing to import": it throws, and leaves
    // no marker, so the next start reads it again.
    struct Spoiled {
        const char* name;
        std::function<void(const fs::path& folder)> spoil;
        const char* reason;
    };
    const Spoiled spoiled[] = {
        {"no CURRENT", [](const fs::path& folder) { fs::remove(folder / "CURRENT"); },
         "not a LevelDB database"},
        {"a damaged table",
         [](const fs::path& folder) {
             // 64 bytes are more than the 48 of a LevelDB table footer, so the file fails on the
             // magic number at its end and not on its length.
             for (const auto& entry : fs::directory_iterator(folder))
                 if (entry.path().extension() == ".ldb") test::writeFile(entry.path(), std::string(64, 'x'));
         },
         "bad table magic"},
        {"a file, not a folder", [](const fs::path& folder) {
             // A plain file in the folder's place counts as present but unreadable, unlike a
             // missing path.
             fs::remove_all(folder);
             test::writeFile(folder, "x");
         },
         "not a LevelDB database"},
    };
    for (const auto& c : spoiled) {
        test::TempDir broken;
        fs::create_directories(broken / "Local Storage");
        fs::copy(chromiumFixture, ElectronLocalStorage::folder(broken.path()));
        c.spoil(ElectronLocalStorage::folder(broken.path()));
        auto untouched = P2PPayment::Store::memory();
        try {
            ElectronLocalStorage::importOnce(broken.path(), *untouched);
            // Reached only when nothing was thrown. It records the failure without ending the
            // test, so the marker, the store and the remaining cases are still checked.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string(ElectronLocalStorage::unreadableMessage) + " (" + c.reason + ")")
                << c.name;
        }
        EXPECT_FALSE(ElectronLocalStorage::alreadyImported(broken.path())) << c.name;
        EXPECT_FALSE(untouched->get("uuid-1")) << c.name;
    }

    // A marker that cannot be written is ignored: the next start imports again.
    ElectronLocalStorage::markImported(empty / "no-such-folder");
    EXPECT_FALSE(ElectronLocalStorage::alreadyImported(empty / "no-such-folder"));
}

TEST(P2PPayment, PendingRecordsDecodeStrictly)
{
    auto full = pending("u");
    full.lastError = "timeout";
    EXPECT_EQ(P2PPayment::Pending::fromJson(full.toJson()), full);
    EXPECT_EQ(P2PPayment::Pending::fromJson(pending("u").toJson()), pending("u"));
    // An unset lastError is left out of the JSON rather than written as null, though a null is
    // read back as unset, as the end of this test checks.
    EXPECT_FALSE(pending("u").toJson().find("lastError"));

    struct Case {
        const char* key;
        Json value;
    };
    // Each value is of the wrong kind for its field, and nothing is converted: "7001" is no
    // number, 1.5 no whole number and 1 no boolean. A null is refused for txHash, though lastError
    // may hold one.
    const std::vector<Case> bad = {{"chainId", "7001"}, {"chainId", 1.5},     {"createdAt", true}, {"done", 1},
                                   {"buyer", 5},        {"lastError", false}, {"txHash", nullptr}};
    for (const auto& c : bad) {
        Json json = pending("u").toJson();
        json.set(c.key, c.value);
        EXPECT_THROW(P2PPayment::Pending::fromJson(json), JsonError) << c.key;
    }
    Json missing = pending("u").toJson();
    missing.object()->erase("signedTx");
    EXPECT_THROW(P2PPayment::Pending::fromJson(missing), JsonError);
    Json nullError = pending("u").toJson();
    nullError.set("lastError", nullptr);
    EXPECT_EQ(P2PPayment::Pending::fromJson(nullError), pending("u"));
}

TEST(P2PPayment, SettingsFileStoreKeepsTheMap)
{
    test::TempDir dir;
    MemorySecretStore keychain;
    std::shared_ptr<AppStore> app = AppStore::open(dir.path(), keychain);
    P2PPayment::Store store(app);
    EXPECT_FALSE(store.get("a"));
    store.put(pending("a"));
    store.put(pending("b"));
    // The uuid is that of the first record, so this put replaces it, and three puts leave a map of
    // two.
    auto replaced = pending("a");
    replaced.registered = true;
    store.put(replaced);
    EXPECT_EQ(store.get("a"), replaced);
    EXPECT_EQ(store.get("b"), pending("b"));

    // The first store is still held here, so its records have to be visible to a second open
    // without the first being closed.
    std::shared_ptr<AppStore> reopened = AppStore::open(dir.path(), keychain);
    auto map = reopened->object("p2p.pendingPayments");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(P2PPayment::Store(reopened).get("a"), replaced);
}

// Stored records that no longer decode were replaced wholesale by the next put, losing every
// pending payment kept there. They are now left as they are.
TEST(P2PPayment, UndecodableStoredBytesAreNeverOverwritten)
{
    for (std::string stored : {std::string("not json"), std::string("[1]")}) {
        std::optional<Bytes> held = toBytes(stored);
        int writes = 0;
        // The lambdas hold both variables by reference, so these must outlive the store. The
        // counter tells a put that wrote nothing from one that wrote the same bytes again.
        P2PPayment::Store store([&] { return held; }, [&](const Bytes& bytes) { held = bytes, ++writes; });
        EXPECT_FALSE(store.get("a"));
        store.put(pending("b"));
        EXPECT_EQ(writes, 0) << stored;
        EXPECT_EQ(held, toBytes(stored));
    }
    // One record that does not decode is kept as it was beside the new one.
    std::optional<Bytes> held = toBytes("{\"a\":{\"paymentUuid\":\"a\"}}");
    P2PPayment::Store mixed([&] { return held; }, [&](const Bytes& bytes) { held = bytes; });
    EXPECT_TRUE(mixed.put(pending("b")));
    // The record under a has only its uuid, so get cannot decode it, yet put has carried its JSON
    // over instead of dropping it.
    EXPECT_FALSE(mixed.get("a"));
    EXPECT_EQ(mixed.get("b"), pending("b"));
    const Json kept = Json::parse(std::string(held->begin(), held->end()));
    EXPECT_EQ(*kept.find("a"), Json::objectOf({{"paymentUuid", "a"}}));
    // A failing write is reported, and nothing is thrown.
    P2PPayment::Store failing([] { return std::nullopt; }, [](const Bytes&) { throw std::runtime_error("disk full"); });
    // The false result is the caller's only sign that the payment was not kept, so it has to be
    // checked.
    EXPECT_FALSE(failing.put(pending("c")));
}

} // namespace
} // namespace kovra
