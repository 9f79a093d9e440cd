// The market's typed data against ethers: the domain, the five structs' hashes, and each action's
// signature, for the client's own type tables.
#include <gtest/gtest.h>

#include "Encoding/Hex.hpp"
#include "Fixtures.hpp"
#include "Keys/KeyText.hpp"
#include "MarketRig.hpp"
#include "P2P/P2PClient.hpp"

using namespace kovra;

namespace {

// Goes through text because the fixture is read with nlohmann while the code under test takes the
// project's own Json. A value that is not an object or array is let through as well.
Json toJson(const nlohmann::json& value) { return Json::parse(value.dump(), {.allowFragments = true}); }
std::string hex0x(const Hash256& hash) { return "0x" + hex(hash); }

} // namespace

TEST(P2PSigning, HashesAndSignsTheFiveStructsAsEthersDoes)
{
    test::MarketBundle bundle;
    const auto fixture = test::fixture("p2p/eip712.json");
    const JsonObject domain = P2PClient::domain();
    // Exactly name, version and chainId. An extra field, such as a verifying contract, would
    // change the domain separator and with it every digest.
    EXPECT_EQ(domain.size(), 3u);
    EXPECT_EQ(*domain.find("name")->string(), fixture["domain"]["name"]);
    EXPECT_EQ(*domain.find("version")->string(), fixture["domain"]["version"]);
    EXPECT_EQ(domain.find("chainId")->exactUInt64(), fixture["domain"]["chainId"].get<uint64_t>());
    const auto key = KeyText::privateKey(fixture["privateKey"].get<std::string>());
    ASSERT_TRUE(key);

    for (const auto& c : fixture["cases"]) {
        const std::string primaryType = c["primaryType"];
        const EIP712 typed(P2PClient::domain(), P2PClient::types(primaryType));
        // The checks follow the order in which a signature is built: type tables, domain
        // separator, encoded type, struct hash, digest, signature. The first one to fail shows the
        // step that went wrong.
        EXPECT_EQ(typed.types(), EIP712::typesFromJson(toJson(c["types"]))) << primaryType;
        EXPECT_EQ(hex0x(typed.domainSeparator()), fixture["domainSeparator"]) << primaryType;
        EXPECT_EQ(EIP712::encodeType(primaryType, typed.types()), c["encodedType"]) << primaryType;
        const Json message = toJson(c["message"]);
        EXPECT_EQ(hex0x(typed.hashStruct(primaryType, message)), c["structHash"]) << primaryType;
        EXPECT_EQ(hex0x(typed.digest(primaryType, message)), c["digest"]) << primaryType;
        // Comparing signature text works only because signing is deterministic: the same key and
        // digest must give the same bytes as ethers.
        EXPECT_EQ(typed.sign(primaryType, message, *key), c["signature"]) << primaryType;
        // The primary type is worked out from the tables alone, and must match the name they were
        // requested by.
        EXPECT_EQ(typed.primaryType(), primaryType);
    }
    // Leg occurs only inside CreatePayment, so its hash is checked on its own with that action's
    // tables. A wrong leg would otherwise show up only as a wrong payment hash.
    const EIP712 payment(P2PClient::domain(), P2PClient::types("CreatePayment"));
    for (const auto& leg : fixture["legs"])
        EXPECT_EQ(hex0x(payment.hashStruct("Leg", toJson(leg["message"]))), leg["structHash"]);
    // The client has no table of its own for SignIn, and asking for one gives an empty result, not
    // an error.
    EXPECT_TRUE(P2PClient::types("SignIn").empty());
}

TEST(P2PSigning, FindsTheOnePrimaryTypeOrNamesTheCandidates)
{
    using Types = EIP712::Types;
    struct Row {
        std::string name;
        Types types;
        std::string expected; // the primary type, or the error
    };
    // The primary type is the one struct that no other struct refers to. List suffixes are ignored
    // when looking for references, so "Leg[]" counts as Leg and "A[2]" as A. With two candidates
    // the error lists them sorted, A before B; when the structs name each other no candidate is
    // left and the list is empty.
    const std::vector<Row> rows = {
        {"one struct", {{"Claim", {{"wallet", "address"}}}}, "Claim"},
        {"a struct and the one it names in a list", {{"CreatePayment", {{"legs", "Leg[]"}}}, {"Leg", {{"orderId", "string"}}}},
         "CreatePayment"},
        {"two unreferenced structs", {{"B", {{"x", "string"}}}, {"A", {{"y", "string"}}}},
         "unknown EIP-712 type ambiguous primary type: [\"A\", \"B\"]"},
        {"two structs naming each other", {{"A", {{"b", "B"}}}, {"B", {{"a", "A[2]"}}}},
         "unknown EIP-712 type ambiguous primary type: []"},
        {"no struct", {}, "unknown EIP-712 type ambiguous primary type: []"},
    };
    for (const Row& row : rows) {
        // Built outside the try block, so ambiguous or empty tables must be accepted here and
        // reported only by primaryType(). The domain can stay empty because nothing is hashed.
        EIP712 typed(JsonObject{}, row.types);
        std::string got;
        try {
            got = typed.primaryType();
        } catch (const EIP712::TypedDataError& error) {
            EXPECT_EQ(error.kind(), EIP712::TypedDataError::Kind::unknownType) << row.name;
            got = error.what();
        }
        EXPECT_EQ(got, row.expected) << row.name;
    }
}
