/*
 * Runs the settings store against real files in temporary folders and a keychain held in memory or
 * scripted. Opening reads the file first and then asks the keychain for the password; values are
 * then kept as encrypted text under dotted keys, and each change is saved at once. The tests
 * follow a value through that path and back by reopening the store or by parsing the file
 * directly. The later ones make a step fail and check that memory and file still agree on the old
 * content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Crypto/CryptoError.hpp"
#include "Fixtures.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/FileError.hpp"
#include "Storage/LegacyStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::ScriptedSecretStore;
using kovra::test::TempDir;
using kovra::test::text;
using Answer = ScriptedSecretStore::Answer;

namespace {

const std::string storeName(LegacyStorage::settingsFileName);

// The password must be in place before the store is opened, because the cipher for the stored
// values comes from it. Tests that build their own SafeStorage use the same password to predict
// the stored text.
MemorySecretStore keychainWithPassword(std::string_view password)
{
    MemorySecretStore keychain;
    keychain.write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes(password));
    return keychain;
}

// A record the way later callers keep theirs.
struct Contact {
    std::string name;
    int64_t createdAt = 0;
    static Contact fromJson(const Json& json)
    {
        const Json* name = json.find("name");
        const Json* createdAt = json.find("createdAt");
        // A missing member or one of the wrong type is an error, not a default, so a half-filled
        // record never passes as a contact with createdAt 0.
        if (!name || !name->string() || !createdAt || !createdAt->exactInt64()) throw JsonError("not a contact");
        return {*name->string(), *createdAt->exactInt64()};
    }
    Json toJson() const
    {
        Json json;
        // The order of these calls shows in the stored text: a test below expects name before
        // createdAt, so swapping them breaks it.
        json.set("name", name);
        json.set("createdAt", createdAt);
        return json;
    }
};

} // namespace

TEST(AppStore, ReadsTheSettingsFileOfTheEarlierApplicationAndKeepsItsValues)
{
    auto fixture = kovra::test::fixture("storage/settings-file.json");
    TempDir dir;
    // The store writes to its file, so the test works on a copy and the fixture stays as the
    // reference to compare with.
    std::filesystem::copy_file(std::string(KOVRA_FIXTURES_DIR) + "/storage/" + storeName, dir / storeName);
    auto keychain = keychainWithPassword(fixture["password"].get<std::string>());
    auto store = AppStore::open(dir.path(), keychain);

    std::vector<std::string> expectedKeys;
    for (const auto& [key, expected] : fixture["expected"].items()) {
        expectedKeys.push_back(key);
        // A null in the fixture stands for a key that is listed but whose value cannot be given. A
        // stored JSON null is different: it comes back as the text null.
        if (expected.is_null()) EXPECT_EQ(store->json(key), std::nullopt) << key;
        else EXPECT_EQ(text(store->json(key)), expected.get<std::string>()) << key;
    }
    // The store lists its keys in sorted order, so the expectation has to be brought into that
    // order too.
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(store->keys(), expectedKeys);
    EXPECT_EQ(store->object("count"), Json(42));
    EXPECT_EQ(store->object("nothing"), Json(nullptr));
    EXPECT_EQ(store->object("p2p.pendingPayments"), Json::emptyArray());
    EXPECT_EQ(store->object("__internal__.migrations.version"), std::nullopt); // 1.4.0 is not JSON

    // Writing one value keeps every member the earlier application wrote, in a form it reads
    // (plain JSON; the values themselves are untouched).
    store->setJSON("activeNetwork", asBytes("\"solana\""));
    auto before = nlohmann::json::parse(readFile(std::string(KOVRA_FIXTURES_DIR) + "/storage/" + storeName));
    auto after = nlohmann::json::parse(readFile(dir / storeName));
    // The written member must differ first; it is then set back to its old value, so that
    // comparing the whole documents shows that no other member moved or changed.
    EXPECT_NE(after["activeNetwork"], before["activeNetwork"]);
    after["activeNetwork"] = before["activeNetwork"];
    EXPECT_EQ(after, before);

    // The new value is what the other side's safe-storage decryption gives back.
    auto reopened = AppStore::open(dir.path(), keychain);
    EXPECT_EQ(text(reopened->json("activeNetwork")), "\"solana\"");
    // Encoding is repeatable: the same password and text give the same stored text, which is why
    // it can be compared directly.
    SafeStorage cipher(asBytes(fixture["password"].get<std::string>()));
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / storeName))["activeNetwork"].get<std::string>(),
              cipher.encodeValue(asBytes("\"solana\"")));
}

TEST(AppStore, StoresEveryValueAsEncryptedTextOfItsJSON)
{
    TempDir dir;
    auto keychain = keychainWithPassword("peanuts");
    auto store = AppStore::open(dir.path(), keychain);
    // The list mixes JSON with text that is not JSON, because setJSON stores the bytes as given
    // without checking them. The empty string stands last since the check after the loop relies on
    // it being the value left under the key.
    const char* values[] = {R"({"a":[1,2,{"b":"https://x/y"}]})", R"("bare string")", "12.5", "true", "null",
                            "[]", "not json at all", ""};
    for (const char* value : values) {
        store->setJSON("key", asBytes(value));
        EXPECT_EQ(text(store->json("key")), value);
        auto member = nlohmann::json::parse(readFile(dir / storeName))["key"].get<std::string>();
        EXPECT_EQ(member, SafeStorage(asBytes("peanuts")).encodeValue(asBytes(value)));
    }
    EXPECT_EQ(store->object("key"), std::nullopt); // "" is not JSON
    store->setJSON("key", asBytes("12.5"));
    EXPECT_EQ(store->object("key"), Json(12.5));
    store->setJSON("key", asBytes("not json at all"));
    // object() parses and gives nothing when that fails, while json() still hands back the raw
    // text.
    EXPECT_EQ(store->object("key"), std::nullopt);
    EXPECT_EQ(text(store->json("key")), "not json at all");

    store->set("contact", Contact{"Zoë", 1700000000123});
    auto contact = store->get<Contact>("contact");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->name, "Zoë");
    EXPECT_EQ(contact->createdAt, 1700000000123);
    EXPECT_EQ(text(store->json("contact")), R"({"name":"Zoë","createdAt":1700000000123})");
    // At this point the key holds text that is not JSON, and the typed read answers with nothing,
    // just as for a key that was never set.
    EXPECT_EQ(store->get<Contact>("key"), std::nullopt);
    EXPECT_EQ(store->get<Contact>("missing"), std::nullopt);
    // NaN has no JSON form. The refusal comes before anything is stored, so the key does not exist
    // afterwards.
    EXPECT_THROW(store->setObject("nan", Json(std::nan(""))), JsonError);
    EXPECT_EQ(store->json("nan"), std::nullopt);
}

TEST(AppStore, ReadsOtherStoredFormsAndNothingElse)
{
    struct Case {
        const char* member; // JSON of the member in the file
        const char* json;   // what json() gives, or nullptr for none
    };
    // A member may be encrypted, marked as plain, or bare text. The plain mark is cut off, so a
    // mark with nothing after it gives an empty value and not a missing one. Marks are matched in
    // lower case only, so the ENC form counts as bare text and comes back whole. Members that are
    // not strings, or that cannot be decrypted, read as nothing without stopping the opening.
    const Case cases[] = {
        {R"("plain:{\"a\":1}")", R"({"a":1})"},
        {R"("plain:")", ""},
        {R"("{\"bare\":1}")", R"({"bare":1})"},
        {R"("ENC:763130")", "ENC:763130"},
        {R"({"nested":"enc:00"})", nullptr}, // an object is no value
        {"42", nullptr},
        {"null", nullptr},
        {R"("enc:zz")", nullptr},                                          // not hex
        {R"("enc:763130")", nullptr},                                      // no ciphertext
        {R"("enc:7631300102030405060708090a0b0c0d0e0f10")", nullptr},      // bad padding
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the store opens it.
        std::ofstream(dir / storeName) << "{\"k\":" << c.member << "}";
        auto keychain = keychainWithPassword("peanuts");
        auto store = AppStore::open(dir.path(), keychain);
        if (c.json) EXPECT_EQ(text(store->json("k")), c.json) << c.member;
        else EXPECT_EQ(store->json("k"), std::nullopt) << c.member;
    }
}

TEST(AppStore, KeysRemoveAndClearSaveTheFile)
{
    TempDir dir;
    auto keychain = keychainWithPassword("peanuts");
    auto store = AppStore::open(dir.path(), keychain);
    store->setJSON("b", asBytes("1"));
    store->setJSON("a.z", asBytes("2"));
    store->setJSON("a.y", asBytes("3"));
    // The two keys under "a" share one nested object in the file but are listed by their full
    // dotted names, in sorted order and not in the order they were set.
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"a.y", "a.z", "b"}));

    store->remove("a.z");
    // Removing a key that was never set is no error and leaves the others alone.
    store->remove("never.set");
    EXPECT_EQ(AppStore::open(dir.path(), keychain)->keys(), (std::vector<std::string>{"a.y", "b"}));
    store->clear();
    // Clearing keeps the file and writes an empty object, which is printed with a blank line
    // between the braces.
    EXPECT_EQ(readFile(dir / storeName), "{\n\n}");
    EXPECT_TRUE(AppStore::open(dir.path(), keychain)->keys().empty());
}

TEST(AppStore, AFileThatCannotBeParsedStopsTheOpeningBeforeTheKeychainIsAsked)
{
    TempDir dir;
    // The first content is valid JSON of the wrong kind, the second breaks off inside a string.
    // They fail with different messages, and the first character tells the loop which one to
    // expect.
    for (const char* content : {"[1,2]", "{\"truncated\":\"enc:7631"}) {
        std::ofstream(dir / storeName) << content;
        ScriptedSecretStore keychain;
        std::string error = errorOf([&] { AppStore::open(dir.path(), keychain); });
        if (content[0] == '[') EXPECT_EQ(error, "bad format: kovra-desktop-store.json is not a JSON object");
        else EXPECT_EQ(error.substr(0, 14), "invalid JSON: ") << error;
        EXPECT_TRUE(keychain.calls.empty());
        // The unreadable file is left byte for byte as it was, so its content can still be
        // recovered.
        EXPECT_EQ(readFile(dir / storeName), content);
    }
}

TEST(AppStore, AKeychainThatCannotAnswerStopsTheOpening)
{
    TempDir dir;
    ScriptedSecretStore keychain;
    // A locked keychain is not the same as one without a password. Writing a new password in its
    // place would leave values encrypted with the old one unreadable, so the test checks that no
    // write is tried and no file appears.
    keychain.script("read", Answer::locked);
    EXPECT_EQ(errorOf([&] { AppStore::open(dir.path(), keychain); }), "The keychain is locked. (-25308)");
    EXPECT_EQ(keychain.count("write"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / storeName));
}

// What could not be saved is not read either: this run reads what the next start will.
TEST(AppStore, AFailedSaveIsReportedAndChangesNothing)
{
    TempDir dir;
    auto keychain = keychainWithPassword("peanuts");
    // The folder does not exist yet; the first save creates it, which is what allows it to be
    // renamed afterwards.
    auto store = AppStore::open(dir / "data", keychain);
    store->setJSON("a", asBytes("1"));
    std::filesystem::rename(dir / "data", dir / "aside");
    // With a plain file where the folder was, nothing can be created below that path, and the save
    // fails with the system's own message.
    std::ofstream(dir / "data") << "now a file";
    EXPECT_EQ(errorOf([&] { store->setJSON("b", asBytes("2")); }), "cannot save kovra-desktop-store.json: Not a directory");
    EXPECT_FALSE(store->contains("b"));
    EXPECT_EQ(store->json("b"), std::nullopt);
    // Replacing, removing, clearing and removing by condition each go through a save, so each must
    // throw and leave "a" readable with its old value.
    EXPECT_THROW(store->setJSON("a", asBytes("3")), FileError);
    EXPECT_THROW(store->remove("a"), FileError);
    EXPECT_THROW(store->clear(), FileError);
    EXPECT_THROW(store->removeWhere([](std::string_view, const std::optional<SecretBytes>&) { return true; }), FileError);
    EXPECT_EQ(text(store->json("a")), "1");
    EXPECT_EQ(store->keys(), std::vector<std::string>{"a"});

    std::filesystem::remove(dir / "data");
    std::filesystem::rename(dir / "aside", dir / "data");
    // Once the folder is back, a new save works without reopening the store. It writes "a" and "c"
    // but not "b", whose save had failed.
    store->setJSON("c", asBytes("4"));
    auto again = AppStore::open(dir / "data", keychain);
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"a", "c"}));
}

// Token tables of two RPC addresses that extend each other at a "." nest into each other in the
// file: whichever is written second is refused, and the first keeps its tokens, in the file too.
TEST(AppStore, TablesWhoseKeysNestAreRefusedNotWiped)
{
    // Keys are split at dots. The shorter one ends at the member "example"; the longer one needs
    // "example" to be an object holding "com". One member cannot be both a stored text and an
    // object.
    const std::string shorter = "token-0xA-ETH-https://rpc.example";
    const std::string longer = "token-0xA-ETH-https://rpc.example.com";
    // The two orders fail for different reasons: with the shorter key first a value blocks the
    // path, with the longer first a group would be overwritten.
    for (const auto& [first, second] : {std::pair{shorter, longer}, std::pair{longer, shorter}}) {
        TempDir dir;
        auto keychain = keychainWithPassword("peanuts");
        auto store = AppStore::open(dir.path(), keychain);
        store->setObject(first, Json::parse(R"([{"symbol":"ONE"}])"));
        const std::string saved = readFile(dir / storeName);
        EXPECT_THROW(store->setObject(second, Json::parse(R"([{"symbol":"TWO"}])")), KeyPathError) << second;
        EXPECT_EQ(store->object(first), Json::parse(R"([{"symbol":"ONE"}])")) << first;
        EXPECT_EQ(store->object(second), std::nullopt) << second;
        EXPECT_EQ(readFile(dir / storeName), saved) << second;
        EXPECT_EQ(AppStore::open(dir.path(), keychain)->object(first), Json::parse(R"([{"symbol":"ONE"}])")) << first;
    }
}

// Several values saved together: all of them, or none when one of them is refused.
TEST(AppStore, ValuesSavedTogetherGoInAllOrNone)
{
    TempDir dir;
    auto keychain = keychainWithPassword("peanuts");
    auto store = AppStore::open(dir.path(), keychain);
    store->setObject("token-0xA-ETH-https://rpc.example", Json::parse(R"([{"symbol":"ONE"}])"));
    const std::string saved = readFile(dir / storeName);
    // The entry before the refused one is acceptable by itself, so this shows that it is taken
    // back and not merely that the batch stops there.
    EXPECT_THROW(store->setObjects({{"a", Json(1)}, {"token-0xA-ETH-https://rpc.example.com", Json::emptyArray()}, {"b", Json(2)}}),
                 KeyPathError);
    EXPECT_EQ(store->object("a"), std::nullopt);
    EXPECT_EQ(readFile(dir / storeName), saved);
    store->setObject("c", Json(3)); // a later save does not take the refused batch along
    EXPECT_EQ(AppStore::open(dir.path(), keychain)->keys(),
              (std::vector<std::string>{"c", "token-0xA-ETH-https://rpc.example"}));

    store->setObjects({{"a", Json(1)}, {"b.c", Json("two")}});
    auto again = AppStore::open(dir.path(), keychain);
    EXPECT_EQ(again->object("a"), Json(1));
    EXPECT_EQ(again->object("b.c"), Json("two"));
}

// A value that would make the file larger than it can be read back is not kept even in memory:
// the value it replaced comes back, and later saves of other values go through.
TEST(AppStore, AValueTooLargeForTheFileLeavesTheOldOne)
{
    TempDir dir;
    auto keychain = keychainWithPassword("peanuts");
    auto store = AppStore::open(dir.path(), keychain);
    store->setJSON("history", asBytes("[1]"));
    // Encrypted and written as hex, half the file's limit is more than it can hold.
    const std::string huge = "\"" + std::string(JsonParseOptions{}.maxBytes / 2, 'x') + "\"";
    // Hex takes two characters for each byte. Half the limit plus two quotes, doubled, is already
    // over the limit before the cipher adds anything. The first call replaces a value and the
    // second adds a key, as undoing them differs: one must bring back the old value, the other
    // must leave no key.
    EXPECT_EQ(errorOf([&] { store->setJSON("history", asBytes(huge)); }), "cannot save kovra-desktop-store.json: File too large");
    EXPECT_EQ(errorOf([&] { store->setJSON("fresh", asBytes(huge)); }), "cannot save kovra-desktop-store.json: File too large");
    EXPECT_EQ(text(store->json("history")), "[1]");
    EXPECT_FALSE(store->contains("fresh"));
    // This save would fail as well if the oversized value were still held in memory.
    store->setJSON("other", asBytes("2"));

    auto again = AppStore::open(dir.path(), keychain);
    EXPECT_EQ(text(again->json("history")), "[1]");
    EXPECT_EQ(text(again->json("other")), "2");
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"history", "other"}));
}
