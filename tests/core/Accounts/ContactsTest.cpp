// The address book's stored list over a temporary data folder: the address rule against ethers
// and bs58, adding and editing in place, the duplicate check, the search, deleting, and a stored
// value that cannot be read, which no change may write over.
#include <gtest/gtest.h>

#include <filesystem>

#include "Accounts/Contacts.hpp"
#include "AccountsSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::StorageFixture;

namespace {

// The creation time handed to save; the add test expects this exact number back as createdAt, and
// the edit test passes it to show that an existing time is not replaced.
constexpr int64_t kNow = 1700000000123;
// Its hex letters are all upper case, so the tests can set it against lower-case spellings of the
// same address.
constexpr std::string_view kEVM = "0x52908400098527886E0F7030069857D2E4169EE7";
constexpr std::string_view kSolana = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

// The raw file on disk, so that a test can compare its bytes without going through the JSON layer.
std::filesystem::path settingsFile(const StorageFixture& f) { return f.dir.path() / "kovra-desktop-store.json"; }

std::vector<Contact> stored(const StorageFixture& f) { return Contacts::read(&f.storage).contacts; }

} // namespace

TEST(Contacts, AddressTypesAgreeWithEthersAndBs58)
{
    // Each fixture entry holds a text and the type expected for it, or null where the text must be
    // rejected.
    Json cases = test::jsonFile(std::filesystem::path(KOVRA_FIXTURES_DIR) / "keys/contact-addresses.json");
    // Without this lower bound an empty or cut-short fixture would let the loop pass while
    // checking little or nothing.
    ASSERT_GT(cases.size(), 800u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json& c = *cases.at(i);
        const std::string& text = *c.find("text")->string();
        const Json& type = *c.find("type");
        auto expected = type.isNull() ? std::nullopt : std::optional<std::string>(*type.string());
        EXPECT_EQ(Contacts::chainType(text), expected) << "\"" << text << "\"";
    }
}

// Base58 leaves out "0", so hex text without that digit passes its character check. Forty hex
// digits must be judged as an EVM address alone: a mixed-case text with a wrong checksum gives no
// type instead of falling through to Solana.
TEST(Contacts, FortyHexDigitsAreNeverSolana)
{
    // Mixed case, not the checksum, no "0" digit: every character is Base58 too.
    EXPECT_EQ(Contacts::chainType("52918411198527886e1F7131169857D2E4169EE7"), std::nullopt);
    // The "0x" prefix is optional, and text in a single case carries no checksum to fail.
    EXPECT_EQ(Contacts::chainType("52908400098527886e0f7030069857d2e4169ee7"), "EVM");
    EXPECT_EQ(Contacts::chainType(kSolana), "NON-EVM");
}

TEST(Contacts, AddKeepsOrderIdAndCreationTime)
{
    StorageFixture f;
    // No id means a new contact, and no returned problem means it was saved. Name and address are
    // stored trimmed, so the line break after the name and the tab after the address must be gone
    // below.
    EXPECT_EQ(Contacts::save(&f.storage, std::nullopt, "  Treasury\n", std::string(" ") + std::string(kEVM) + "\t", kNow),
              std::nullopt);
    EXPECT_EQ(Contacts::save(&f.storage, std::nullopt, "Alice", kSolana, kNow + 1), std::nullopt);

    auto value = f.value("contacts");
    ASSERT_TRUE(value && value->isArray());
    ASSERT_EQ(value->size(), 2u);
    const Json& first = *value->at(0);
    EXPECT_EQ(*first.find("name")->string(), "Treasury");
    EXPECT_EQ(*first.find("address")->string(), kEVM);
    EXPECT_EQ(*first.find("chainType")->string(), "EVM");
    EXPECT_EQ(first.find("createdAt")->exactInt64(), kNow);
    const std::string& id = *first.find("id")->string();
    // The id has the text form of a random (version 4) UUID: 36 characters with hyphens at 8, 13,
    // 18 and 23, the version digit at 14, and at 19 a variant digit that can only be 8, 9, a or b.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[at], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(*value->at(1)->find("chainType")->string(), "NON-EVM");
    EXPECT_NE(*value->at(1)->find("id")->string(), id);
}

TEST(Contacts, EditChangesOnlyTheSavedContactInPlace)
{
    StorageFixture f;
    // The list mixes a member the contact format does not use ("note") and an entry without an id;
    // an edit has to carry both through.
    f.setText("contacts", R"([{"id":"a","name":"A","address":"0x52908400098527886e0f7030069857d2e4169ee7","chainType":"EVM","createdAt":1,"note":"kept"},)"
                          R"({"name":"No id","address":"x"},{"id":"b","name":"B","address":"4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T","chainType":"NON-EVM","createdAt":2}])");
    // Its own address does not count as a duplicate.
    EXPECT_EQ(Contacts::save(&f.storage, std::string("a"), "Renamed", "0x52908400098527886E0F7030069857D2E4169EE7", kNow),
              std::nullopt);
    auto value = f.value("contacts");
    ASSERT_EQ(value->size(), 3u);
    // The whole text is compared, so member order counts too: name and address are replaced where
    // they stand, createdAt stays 1 although kNow was passed, and "note" survives.
    EXPECT_EQ(value->at(0)->dump(),
              R"({"id":"a","name":"Renamed","address":"0x52908400098527886E0F7030069857D2E4169EE7","chainType":"EVM","createdAt":1,"note":"kept"})");
    EXPECT_EQ(value->at(1)->dump(), R"({"name":"No id","address":"x"})");
    EXPECT_EQ(*value->at(2)->find("name")->string(), "B");
}

TEST(Contacts, SaveProblemsInTheirOrder)
{
    StorageFixture f;
    // The saved address is in lower case while the duplicate cases use the upper-case spelling, so
    // they only match if letter case is ignored.
    f.setText("contacts", R"([{"id":"b","name":"Bob","address":"0x52908400098527886e0f7030069857d2e4169ee7"}])");
    struct Case {
        const char* name;
        std::optional<std::string> id;
        std::string contactName, address;
        std::optional<Contacts::Problem> problem;
    };
    // Each case is refused with its own title and message. The invalid address differs from the
    // valid one by a single lower-case "e", which makes it mixed case with a wrong checksum. The
    // duplicate message quotes the name of the contact already saved, not the new one.
    const Case cases[] = {
        {"line breaks only", std::nullopt, "\n\n", std::string(kSolana), Contacts::Problem{"Missing Name", "Please enter a contact name."}},
        {"no address", std::nullopt, "X", " \t", Contacts::Problem{"Missing Address", "Please enter a wallet address."}},
        {"invalid", std::nullopt, "X", "0x52908400098527886e0F7030069857D2E4169EE7",
         Contacts::Problem{"Invalid Address", "Enter a valid EVM or Solana address."}},
        {"duplicate in another case", std::nullopt, "X", std::string(kEVM),
         Contacts::Problem{"Duplicate Address", "This address is already saved as \"Bob\"."}},
        {"duplicate of another on edit", std::string("c"), "X", std::string(kEVM),
         Contacts::Problem{"Duplicate Address", "This address is already saved as \"Bob\"."}},
    };
    // Taken once for all cases, which share one folder: a refused save that wrote anything shows
    // up at the case that caused it.
    const std::string before = test::readFile(settingsFile(f));
    for (const Case& c : cases) {
        EXPECT_EQ(Contacts::save(&f.storage, c.id, c.contactName, c.address, kNow), c.problem) << c.name;
        EXPECT_EQ(test::readFile(settingsFile(f)), before) << c.name;
    }
}

TEST(Contacts, UnreadableListIsLeftByteForByte)
{
    // Three unreadable shapes: a string, a list with one element that is not an object, and an
    // object in place of the list. The single bad element makes the whole list unreadable; the
    // good contact beside it is not returned, since saving a partial list would drop the rest.
    for (const char* json : {R"("not a list")", R"([{"id":"a","name":"A","address":"x"},5])", R"({"id":"a"})"}) {
        StorageFixture f;
        f.setText("contacts", json);
        const std::string before = test::readFile(settingsFile(f));
        auto read = Contacts::read(&f.storage);
        EXPECT_TRUE(read.unreadable) << json;
        EXPECT_TRUE(read.contacts.empty()) << json;

        auto problem = Contacts::save(&f.storage, std::nullopt, "New", kSolana, kNow);
        ASSERT_TRUE(problem) << json;
        EXPECT_EQ(problem->title, "Save Failed");
        EXPECT_EQ(problem->message, ContactError::unreadable);
        // Deleting reports the same condition by throwing, whereas save returns it as a problem to
        // show.
        EXPECT_THROW(Contacts::remove(f.storage, Contact{"a", "A", "x", ""}), ContactError) << json;
        EXPECT_EQ(test::readFile(settingsFile(f)), before) << json;
    }
    // Nothing stored, or no storage at all, is not an unreadable list; otherwise the first contact
    // could never be added.
    StorageFixture missing;
    EXPECT_FALSE(Contacts::read(&missing.storage).unreadable);
    EXPECT_FALSE(Contacts::read(nullptr).unreadable);
}

TEST(Contacts, FailedWriteIsReported)
{
    StorageFixture f;
    // A folder where the settings file goes makes its atomic replacement fail, even as root.
    std::filesystem::remove(settingsFile(f));
    // The file must be removed first, because a folder cannot be created under a name that is
    // taken.
    std::filesystem::create_directory(settingsFile(f));
    // A failed write comes back as a problem and does not escape as an exception.
    auto problem = Contacts::save(&f.storage, std::nullopt, "New", kSolana, kNow);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->title, "Save Failed");
    EXPECT_FALSE(problem->message.empty());
}

TEST(Contacts, DeleteRewritesTheList)
{
    StorageFixture f;
    f.setText("contacts", R"([{"id":"a","name":"A","address":"1"},{"name":"N","address":"2"},{"id":"b","name":"B","address":"3"}])");
    // A contact read from an entry without an id has an empty one, and deleting it must take out
    // that entry and leave those with ids alone.
    Contacts::remove(f.storage, Contact{"", "N", "2", ""});
    Contacts::remove(f.storage, Contact{"a", "A", "1", ""});
    EXPECT_EQ(f.value("contacts")->dump(), R"([{"id":"b","name":"B","address":"3"}])");
    // An id already gone changes nothing.
    Contacts::remove(f.storage, Contact{"a", "A", "1", ""});
    // The count is still one: the second delete of "a" neither throws nor removes "b" in its
    // place.
    EXPECT_EQ(stored(f).size(), 1u);
}

TEST(Contacts, SearchTrimsSpacesAndTabsAndMatchesNameThenAddress)
{
    const std::vector<Contact> contacts = {{"1", "Treasury", "0xABCDEF0000000000000000000000000000000001", "EVM"},
                                           {"2", "Élodie", "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T", "NON-EVM"},
                                           {"3", "Cold", "0x1111111111111111111111111111111111111111", "EVM"}};
    struct Case {
        const char* search;
        std::vector<std::string> ids;
    };
    // Spaces and tabs around the search are dropped, so " \t " lists everything, but a line break
    // is kept and matches nothing. Case is ignored in names and addresses, even for Base58 text:
    // "4ND1MB" finds "4Nd1mB...". "o" finds Élodie and Cold by name.
    const Case cases[] = {
        {"", {"1", "2", "3"}},          {" \t ", {"1", "2", "3"}},  {"\ttreas ", {"1"}},
        {"ÉLO", {"2"}},                 {"abcdef", {"1"}},          {"4ND1MB", {"2"}},
        {"o", {"2", "3"}},              {"nobody", {}},             {"\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        // Ids are collected in the order returned, so the comparison also checks that matches keep
        // the order of the list.
        for (const Contact& contact : Contacts::filter(contacts, c.search)) ids.push_back(contact.id);
        EXPECT_EQ(ids, c.ids) << "\"" << c.search << "\"";
    }
}

// Up to 18 characters are shown whole. From 19 on, the first 8 and last 6 are joined by three
// dots, 17 characters in all, so the short form is never longer than the address it replaces.
TEST(Contacts, ShortAddressAt18And19Characters)
{
    EXPECT_EQ(Contacts::shortAddress("0123456789abcdefgh"), "0123456789abcdefgh");
    EXPECT_EQ(Contacts::shortAddress("0123456789abcdefghi"), "01234567...defghi");
    EXPECT_EQ(Contacts::shortAddress(""), "");
}
