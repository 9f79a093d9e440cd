/*
 * Checks how a wallet account and the record of all accounts turn into JSON and back, and how the
 * record picks a list for an account type. One helper builds an account in memory for encoding and
 * list tests; the other builds account text in which one member can be swapped or left out, for
 * the decoding tests. The record's decoding cases embed that same text, so an account that stopped
 * decoding would fail them too. Decoding is strict throughout: one bad account makes the whole
 * record unreadable.
 */
#include <gtest/gtest.h>

#include "Accounts/WalletAccount.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;

namespace {

// The test of error texts searches for the first digits of this key, so the two must be changed
// together or that check passes without proving anything.
constexpr const char* kKey = "0x4f1707fc96ddd677a70b016954d2d6bbb7441db96effe6e4a7b6f5d31fbe664a";

WalletAccount account(std::string name, std::string type, std::string publicKey)
{
    WalletAccount a;
    a.privateKey = SecretString(kKey);
    a.publicKey = std::move(publicKey);
    a.accountName = std::move(name);
    a.type = std::move(type);
    a.createdAt = 1700000000123;
    a.icon = "data:image/svg+xml;base64,AA==";
    a.createdFromSeed = true;
    return a;
}

// Builds the JSON text of one account. The replacement goes in as raw JSON, so a string needs its
// own quotes: 1.5 gives a number and "1.5" in quotes a string. A named member with an empty
// replacement is left out, and with no arguments the account is complete.
std::string accountText(std::string_view replaceMember = {}, std::string_view replacement = {})
{
    const std::pair<const char*, std::string> members[] = {
        {"privateKey", std::string("\"") + kKey + "\""},
        {"publicKey", "\"0x96AC99c472Db7D0b1dC9E4EF8183fA5931230268\""},
        {"accountName", "\"Main\""},
        {"type", "\"EVM\""},
        {"createdAt", "1700000000123"},
        {"icon", "\"\""},
        {"createdFromSeed", "false"},
    };
    std::string text = "{";
    for (const auto& [name, value] : members) {
        if (name == replaceMember && replacement.empty()) continue;
        // The comma depends on what has been written, not on the position in the list, so the text
        // stays valid when the first member is the one left out.
        if (text.size() > 1) text += ",";
        text += "\"" + std::string(name) + "\":" + (name == replaceMember ? std::string(replacement) : value);
    }
    return text + "}";
}

} // namespace

TEST(WalletAccount, EncodesSevenMembersInOrderAndDecodesThemBack)
{
    WalletAccount a = account("Main", "EVM", "0x96AC99c472Db7D0b1dC9E4EF8183fA5931230268");
    // Compared as text because the order and spelling of the members are part of the stored
    // format.
    EXPECT_EQ(a.toJson().dump(),
              std::string(R"({"privateKey":")") + kKey +
                  R"(","publicKey":"0x96AC99c472Db7D0b1dC9E4EF8183fA5931230268","accountName":"Main","type":"EVM",)"
                  R"("createdAt":1700000000123,"icon":"data:image/svg+xml;base64,AA==","createdFromSeed":true})");
    EXPECT_EQ(WalletAccount::fromJson(a.toJson()), a);
    // Members in another order and unknown members do not matter to a reader.
    auto shuffled = Json::parse(R"({"createdFromSeed":false,"icon":"","createdAt":5,"type":"NON-EVM",)"
                                R"("accountName":" x ","publicKey":"pk","privateKey":"sk","extra":[1]})");
    WalletAccount decoded = WalletAccount::fromJson(shuffled);
    // The spaces stay: decoding returns the name as stored and does not trim it.
    EXPECT_EQ(decoded.accountName, " x ");
    EXPECT_EQ(decoded.createdAt, 5);
    EXPECT_EQ(decoded.privateKey.reveal(), "sk");
}

TEST(WalletAccount, EveryMemberIsRequiredWithItsType)
{
    struct Case {
        const char* member;
        const char* replacement; // empty: the member is left out
    };
    // Each member is tried missing and with a wrong type. Nothing is converted: 1 and "true" are
    // not booleans, digits in quotes are not a number, and 1.5 is not cut to 1.
    const Case cases[] = {
        {"privateKey", ""},      {"privateKey", "null"},    {"publicKey", ""},         {"publicKey", "7"},
        {"accountName", ""},     {"accountName", "[]"},     {"type", ""},              {"type", "true"},
        {"createdAt", ""},       {"createdAt", "\"1700000000123\""}, {"createdAt", "1.5"}, {"createdAt", "null"},
        {"icon", ""},            {"icon", "{}"},            {"createdFromSeed", ""},   {"createdFromSeed", "1"},
        {"createdFromSeed", "\"true\""},
    };
    // The unchanged text must decode, so that each failure below comes from the one member that
    // was altered.
    EXPECT_NO_THROW(WalletAccount::fromJson(Json::parse(accountText())));
    for (const auto& c : cases) {
        std::string error = errorOf([&] { WalletAccount::fromJson(Json::parse(accountText(c.member, c.replacement))); });
        EXPECT_NE(error, "<no error>") << c.member << " = " << c.replacement;
        // The error names the member, never a stored value.
        EXPECT_EQ(error.find("4f1707fc"), std::string::npos) << error;
    }
    // An integral number written with a fraction is still the same integer.
    EXPECT_EQ(WalletAccount::fromJson(Json::parse(accountText("createdAt", "1700000000123.0"))).createdAt, 1700000000123);
}

TEST(Wallets, EmptyRecordRoundTrip)
{
    // With no active account, ACTIVE is written as null and not left out.
    EXPECT_EQ(Wallets().toJson().dump(), R"({"Ulvar":[],"EVM":[],"NON-EVM":[],"ACTIVE":null})");
    EXPECT_EQ(Wallets::fromJson(Json::parse(R"({"Ulvar":[],"EVM":[],"NON-EVM":[],"ACTIVE":null})")), Wallets());
}

TEST(Wallets, DecodingRules)
{
    const std::string a = accountText();
    struct Case {
        std::string text;
        bool readable;
        bool active;
    };
    // All three lists are required and must be arrays, while ACTIVE may be missing or null. An
    // ACTIVE that is present must be a complete account: a bad one is an error and is not treated
    // as none.
    const Case cases[] = {
        {R"({"Ulvar":[],"EVM":[],"NON-EVM":[]})", true, false},
        {R"({"Ulvar":[],"EVM":[],"NON-EVM":[],"ACTIVE":null})", true, false},
        {R"({"Ulvar":[],"EVM":[)" + a + R"(],"NON-EVM":[],"ACTIVE":)" + a + "}", true, true},
        {R"({"Ulvar":[],"EVM":[]})", false, false},
        {R"({"Ulvar":[],"NON-EVM":[]})", false, false},
        {R"({"EVM":[],"NON-EVM":[]})", false, false},
        {R"({"Ulvar":[],"EVM":{},"NON-EVM":[]})", false, false},
        {R"({"Ulvar":[],"EVM":[)" + a + R"(,{}],"NON-EVM":[]})", false, false},
        {R"({"Ulvar":[],"EVM":[],"NON-EVM":[],"ACTIVE":{"publicKey":"x"}})", false, false},
        {R"({"Ulvar":[],"EVM":[],"NON-EVM":[],"ACTIVE":"x"})", false, false},
        {R"([])", false, false},
    };
    for (const auto& c : cases) {
        std::optional<Wallets> decoded;
        try {
            // Only JsonError counts as unreadable; any other exception escapes and fails the test.
            decoded = Wallets::fromJson(Json::parse(c.text));
        } catch (const JsonError&) {
        }
        EXPECT_EQ(decoded.has_value(), c.readable) << c.text;
        if (decoded) {
            EXPECT_EQ(decoded->ACTIVE.has_value(), c.active) << c.text;
        }
    }
}

TEST(Wallets, LookupByTypeAndAllAccountsInListOrder)
{
    Wallets wallets;
    // Pairs each type with the member list it must select. Only the exact spellings "EVM" and
    // "Ulvar" have lists of their own; everything else here, even "evm" and the empty type, falls
    // to nonEVM.
    const struct {
        const char* type;
        std::vector<WalletAccount> Wallets::*list;
    } lookups[] = {
        {"EVM", &Wallets::EVM},       {"Ulvar", &Wallets::Ulvar}, {"NON-EVM", &Wallets::nonEVM},
        {"Solana", &Wallets::nonEVM}, {"evm", &Wallets::nonEVM},  {"ulvar", &Wallets::nonEVM},
        {"", &Wallets::nonEVM},
    };
    for (const auto& lookup : lookups) {
        // Addresses are compared, not contents: all the lists are still empty and would be equal.
        // The returned list must be the record's own, or the accounts pushed through it below
        // would be lost.
        EXPECT_EQ(&wallets.list(lookup.type), &(wallets.*lookup.list)) << lookup.type;
        // The same lookup through a const record, which selects the const overload.
        EXPECT_EQ(&std::as_const(wallets).list(lookup.type), &(wallets.*lookup.list)) << lookup.type;
    }

    // Created in the order NON-EVM, Ulvar, EVM, Solana-typed, EVM.
    wallets.list("NON-EVM").push_back(account("s1", "NON-EVM", "S1"));
    wallets.list("Ulvar").push_back(account("u1", "Ulvar", "U1"));
    wallets.list("EVM").push_back(account("e1", "EVM", "E1"));
    wallets.list("Solana").push_back(account("s2", "Solana", "S2"));
    wallets.list("EVM").push_back(account("e2", "EVM", "E2"));
    std::vector<std::string> names;
    for (const auto& a : wallets.all()) names.push_back(a.accountName);
    // The order is EVM, Ulvar, then nonEVM, whatever the order of creation, and it differs from
    // the JSON, where Ulvar comes first. "s2" sits behind "s1" because its type shares the nonEVM
    // list.
    EXPECT_EQ(names, (std::vector<std::string>{"e1", "e2", "u1", "s1", "s2"}));

    wallets.ACTIVE = wallets.EVM[1];
    // The trip goes through text, and "s2" must come back in the same list with its type still
    // "Solana".
    EXPECT_EQ(Wallets::fromJson(Json::parse(wallets.toJson().dump())), wallets);
    Wallets other = wallets;
    // Only the active account of the copy changes and its lists stay equal, so the records differ
    // only if comparison covers ACTIVE as well.
    other.ACTIVE->createdFromSeed = false;
    EXPECT_NE(other, wallets);
}
