/*
 * Checks EIP-712 typed-data hashing and signing, first against recorded documents and then by
 * hand-built cases. The fixture test turns a JSON document into an EIP712 object and follows it
 * from type text to type hash, struct hash, domain separator, digest and signature. The remaining
 * tests mostly wrap one value in a struct "T" with a single field "v", so that a hash or an error
 * can be traced to that value alone. Refusals are compared as TypedDataError objects or by their
 * kind, field and type, since callers can read all three.
 */
#include <gtest/gtest.h>

#include "Crypto/Hashes.hpp"
#include "Fixtures.hpp"
#include "Keys/Secp256k1.hpp"
#include "Signing/EIP712.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::hexOf;
using kovra::test::unhex;
using Kind = EIP712::TypedDataError::Kind;

namespace {

// Goes through text: the fixture value is dumped and parsed again, because EIP712 takes the
// project's own Json and the fixtures are read with nlohmann.
Json toJson(const nlohmann::json& value) { return Json::parse(value.dump(), {.allowFragments = true}); }
std::string prefixed(const Hash256& hash) { return "0x" + hexOf(hash); }

// The domain must be a JSON object, since the result of object() is dereferenced without a check.
EIP712 fromDocument(const nlohmann::json& doc)
{
    return EIP712(*toJson(doc["domain"]).object(), EIP712::typesFromJson(toJson(doc["types"])));
}

// One struct "T" with one field "v" of the given type.
EIP712 single(const std::string& type, const EIP712::Types& extra = {})
{
    // Works on a copy, so the caller's map stays as it was. "T" is assigned afterwards and would
    // replace a "T" given in extra.
    EIP712::Types types = extra;
    types["T"] = {{"v", type}};
    // A valid domain is needed here: domain errors are reported before message errors, so a bad
    // one would hide the error a test is after.
    JsonObject domain;
    domain.set("chainId", Json(1));
    return EIP712(domain, types);
}

// Builds {"v": value}, the message shape that the struct from single() expects.
Json message(Json value)
{
    Json m = Json::emptyObject();
    m.set("v", std::move(value));
    return m;
}

// Returns the error raised by digest, which covers the domain as well as the message. If nothing
// is thrown, the failure is recorded and a placeholder error is returned, so the caller's
// comparisons still run. ADD_FAILURE is used because the fatal gtest macros work only in functions
// returning void.
EIP712::TypedDataError errorOf(const EIP712& typed, const std::string& primary, const Json& data)
{
    try {
        typed.digest(primary, data);
    } catch (const EIP712::TypedDataError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted " << data.dump();
    return EIP712::TypedDataError::unknownType("none");
}

} // namespace

TEST(EIP712, MailExampleAndRandomDocumentsMatchEthers)
{
    auto cases = fixture("signing/eip712.json")["cases"];
    // Pins the size of the fixture; with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(cases.size(), 21u);
    EXPECT_EQ(cases[0]["primaryType"], "Mail");
    // This is the digest of the Mail example in the EIP-712 standard, so the fixture itself is
    // tied to a published value.
    EXPECT_EQ(cases[0]["digest"], "0xbe609aee343fb3c4b28e1df9e632fca64fcfaede20f02e86244efddf30957bd2");
    for (const auto& c : cases) {
        EIP712 typed = fromDocument(c);
        std::string primary = c["primaryType"];
        Json data = toJson(c["message"]);
        // Each stage is compared on its own, in the order in which the digest is built. The first
        // mismatch therefore shows whether the type text, the struct hash, the domain or the final
        // step is wrong.
        EXPECT_EQ(EIP712::encodeType(primary, typed.types()), c["encodedType"]);
        EXPECT_EQ(prefixed(Hashes::keccak256(asBytes(EIP712::encodeType(primary, typed.types())))), c["typeHash"]);
        EXPECT_EQ(prefixed(typed.hashStruct(primary, data)), c["structHash"]) << c["encodedType"];
        EXPECT_EQ(prefixed(typed.domainSeparator()), c["domainSeparator"]);
        EXPECT_EQ(prefixed(typed.digest(primary, data)), c["digest"]);
        Bytes key = unhex(c["privateKey"].get<std::string>().substr(2));
        std::string signature = typed.sign(primary, data, key);
        EXPECT_EQ(signature, c["signature"]);
        // Signing again must give the same text, which holds only while the nonce is derived from
        // the inputs and not drawn at random.
        EXPECT_EQ(typed.sign(primary, data, key), signature);
        // The last byte is the recovery value, 27 (1b) or 28 (1c), in lower-case hex.
        EXPECT_TRUE(signature.ends_with("1b") || signature.ends_with("1c"));
    }
}

// The two domains differ in key order, in the address's letter case, in chainId as number or text,
// and in one unknown key. They must still give one separator, so the fields are taken in a fixed
// order and unknown keys are dropped.
TEST(EIP712, DomainFieldsInFixedOrder)
{
    JsonObject ordered, reversed;
    ordered.set("chainId", Json(1));
    ordered.set("verifyingContract", Json("0xCcCCccccCCCCcCCCCCCcCcCccCcCCCcCcccccccC"));
    reversed.set("verifyingContract", Json("0xcccccccccccccccccccccccccccccccccccccccc"));
    reversed.set("extra", Json("ignored"));
    reversed.set("chainId", Json("1"));
    // This declared domain type has only "name", which neither domain sets. Equal separators show
    // that a declaration supplied by the caller does not change the result.
    EIP712::Types withOwnDomain = {{"EIP712Domain", {{"name", "string"}}}};
    EIP712 a(ordered, {}), b(reversed, withOwnDomain);
    EXPECT_EQ(a.domainSeparator(), b.domainSeparator());
    EIP712::Types domainType = {{"EIP712Domain", {{"chainId", "uint256"}, {"verifyingContract", "address"}}}};
    EXPECT_EQ(EIP712::encodeType("EIP712Domain", domainType), "EIP712Domain(uint256 chainId,address verifyingContract)");
}

// The requested type comes first and the structs it reaches follow, sorted by name and written
// once each. Zone is reached through both Order and Item but appears once, Item's link back to
// Order adds nothing, Person is found behind "[2][]", and Unused is left out.
TEST(EIP712, EncodedTypeOrder)
{
    EIP712::Types types = {
        {"Order", {{"zone", "Zone"}, {"items", "Item[]"}, {"buyer", "Person[2][]"}}},
        {"Zone", {{"id", "uint8"}}},
        {"Item", {{"zone", "Zone"}, {"back", "Order"}}},
        {"Person", {{"name", "string"}}},
        {"Unused", {{"x", "bool"}}},
    };
    EXPECT_EQ(EIP712::encodeType("Order", types),
              "Order(Zone zone,Item[] items,Person[2][] buyer)Item(Zone zone,Order back)Person(string name)Zone(uint8 id)");
    EXPECT_EQ(EIP712::encodeType("Zone", types), "Zone(uint8 id)");
    // Sorting goes by byte value, so "C" (0x43) comes before "b" (0x62). A struct without fields
    // is written with empty parentheses.
    EIP712::Types lower = {{"a", {{"b", "b"}, {"c", "C"}}}, {"b", {}}, {"C", {}}};
    EXPECT_EQ(EIP712::encodeType("a", lower), "a(b b,C c)C()b()");
}

TEST(EIP712, ValueEncodings)
{
    // Gives the hash of "T" holding the value. For one type the type hash is the same, so equal
    // results mean equally encoded values.
    auto word = [](const std::string& type, Json value, const EIP712::Types& extra = {}) {
        EIP712 typed = single(type, extra);
        return typed.hashStruct("T", message(std::move(value)));
    };
    // 31 as hex text, spaced decimal text and a number give one word.
    EXPECT_EQ(word("uint256", Json("0x1f")), word("uint256", Json(" 31\t")));
    EXPECT_EQ(word("uint256", Json(31)), word("uint256", Json("31")));
    EXPECT_EQ(word("uint256", Json(31.0)), word("uint256", Json("0X1F")));
    EXPECT_EQ(word("uint8", Json(300)), word("uint8", Json("300"))); // width not checked
    // Letter case in an address does not matter, whether in the prefix or in the digits.
    EXPECT_EQ(word("address", Json("0X5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED")),
              word("address", Json("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed")));
    // hashStruct of T(<type> v) whose one word is `encoded`.
    auto withWord = [](const std::string& type, BytesView encoded) {
        // Builds the expected hash without EIP712: Keccak-256 over the 32-byte type hash followed
        // by the 32-byte word.
        Hash256 typeHash = Hashes::keccak256(asBytes("T(" + type + " v)"));
        Bytes data(typeHash.begin(), typeHash.end());
        data.insert(data.end(), encoded.begin(), encoded.end());
        return Hashes::keccak256(data);
    };
    Hash256 ofNothing = Hashes::keccak256({});
    EXPECT_EQ(word("bytes", Json("0x")), withWord("bytes", ofNothing));
    EXPECT_EQ(word("string", Json("")), withWord("string", ofNothing));
    // An empty array hashes to Keccak-256 of nothing.
    EXPECT_EQ(word("uint256[]", Json::emptyArray()), withWord("uint256[]", ofNothing));
    // A bool is encoded as a number, right-aligned: 31 zero bytes and then 1.
    Bytes trueWord(32, 0);
    trueWord[31] = 1;
    EXPECT_EQ(word("bool", Json(true)), withWord("bool", trueWord));
    // Fixed-size bytes are left-aligned instead, so 0xab lands in byte 0 and zeros fill the rest.
    Bytes fixed(32, 0);
    fixed[0] = 0xab;
    EXPECT_EQ(word("bytes1", Json("0xab")), withWord("bytes1", fixed));
    // 64 f digits are 2^256 - 1, the largest value that fits; RefusedValues has the next one up.
    Json max = Json("0x" + std::string(64, 'f'));
    EXPECT_NO_THROW(word("uint256", max));
}

// An unknownType error leaves the field empty and names only the type, while a badValue error
// names the field "v" and the type that rejected the value.
TEST(EIP712, RefusedValues)
{
    struct Case {
        std::string type;
        Json value;
        Kind kind;
        std::string field;
        // Can differ from the declared type: a bad element of "uint256[]" is reported as
        // "uint256", but a value that is no array at all is reported as "uint256[]".
        std::string errorType;
    } cases[] = {
        {"int256", Json(1), Kind::unknownType, "", "int256"},
        {"bytes0", Json("0x"), Kind::unknownType, "", "bytes0"},
        {"bytes33", Json("0x00"), Kind::unknownType, "", "bytes33"},
        {"Nobody", Json::emptyObject(), Kind::unknownType, "", "Nobody"},
        {"bytes32", Json("0x" + std::string(62, 'a')), Kind::badValue, "v", "bytes32"},
        {"bytes32", Json(std::string(64, 'a')), Kind::badValue, "v", "bytes32"},
        {"bytes", Json("abcd"), Kind::badValue, "v", "bytes"},
        {"bytes", Json("0Xabcd"), Kind::badValue, "v", "bytes"},
        {"bytes", Json("0xabc"), Kind::badValue, "v", "bytes"},
        {"bool", Json("true"), Kind::badValue, "v", "bool"},
        {"bool", Json(1), Kind::badValue, "v", "bool"},
        {"string", Json(5), Kind::badValue, "v", "string"},
        {"address", Json("0x1234"), Kind::badValue, "v", "address"},
        {"address", Json(5), Kind::badValue, "v", "address"},
        {"uint256", Json(-1), Kind::badValue, "v", "uint256"},
        {"uint256", Json(1.5), Kind::badValue, "v", "uint256"},
        {"uint256", Json("12ab"), Kind::badValue, "v", "uint256"},
        {"uint256", Json("-1"), Kind::badValue, "v", "uint256"},
        {"uint256", Json(true), Kind::badValue, "v", "uint256"},
        {"uint256", Json("0x1" + std::string(64, '0')), Kind::badValue, "v", "uint256"},
        {"uint256", Json(1e20), Kind::badValue, "v", "uint256"},
        {"uint256[]", Json("1"), Kind::badValue, "v", "uint256[]"},
        {"uint256[]", Json(JsonArray{Json(1), Json("x")}), Kind::badValue, "v", "uint256"},
        {"uint256]", Json(JsonArray{}), Kind::unknownType, "", "uint256]"},
        {"S", Json("x"), Kind::badValue, "v", "S"},
    };
    // Serves the "S" row, where the struct is known but its value is text and not an object.
    EIP712::Types extra = {{"S", {{"a", "bool"}}}};
    for (const auto& c : cases) {
        auto error = errorOf(single(c.type, extra), "T", message(c.value));
        EXPECT_EQ(error.kind(), c.kind) << c.type << " " << c.value.dump();
        EXPECT_EQ(error.field(), c.field) << c.type;
        EXPECT_EQ(error.type(), c.errorType) << c.type;
    }
}

TEST(EIP712, MissingAndExtraValues)
{
    EIP712 typed = single("string");
    EXPECT_EQ(errorOf(typed, "T", Json::emptyObject()), EIP712::TypedDataError::missingValue("v"));
    // A key the type does not declare is ignored, so the hash equals that of the message without
    // it.
    Json extra = message(Json("a"));
    extra.set("other", Json(1));
    EXPECT_EQ(typed.hashStruct("T", extra), typed.hashStruct("T", message(Json("a"))));
    EXPECT_EQ(errorOf(typed, "Missing", extra), EIP712::TypedDataError::unknownType("Missing"));
    // Domain errors come before message errors.
    JsonObject badDomain;
    badDomain.set("chainId", Json("x"));
    // Two faults at once: chainId is not a number and the message lacks "v". The expected error
    // names chainId.
    EIP712 both(badDomain, {{"T", {{"v", "string"}}}});
    EXPECT_EQ(errorOf(both, "T", Json::emptyObject()), EIP712::TypedDataError::badValue("chainId", "uint256"));
}

// A type may refer to itself through an array, and an empty array ends the data. The nesting of
// the data is bounded, so a very deep message gives a TypedDataError and not unlimited recursion.
TEST(EIP712, SelfReferenceAndDepthBound)
{
    EIP712::Types types = {{"Node", {{"next", "Node[]"}}}};
    EXPECT_EQ(EIP712::encodeType("Node", types), "Node(Node[] next)");
    JsonObject domain;
    EIP712 typed(domain, types);
    Json deep = Json::emptyObject();
    deep.set("next", Json::emptyArray());
    // Each pass wraps the previous value in one more node, so ten passes give 11 nested nodes,
    // which must be accepted.
    for (int i = 0; i < 10; ++i) {
        Json outer = Json::emptyObject();
        outer.set("next", Json(JsonArray{deep}));
        deep = outer;
    }
    EXPECT_NO_THROW(typed.digest("Node", deep));
    // Continues from the same value up to 111 nodes. The exact limit is left open between the two
    // depths.
    for (int i = 0; i < 100; ++i) {
        Json outer = Json::emptyObject();
        outer.set("next", Json(JsonArray{deep}));
        deep = outer;
    }
    EXPECT_THROW(typed.digest("Node", deep), EIP712::TypedDataError);
}

TEST(EIP712, TypesFromJson)
{
    // Three wrong shapes are refused: a top level that is not an object, a field without "type",
    // and fields given as an object where an array is expected.
    EXPECT_THROW(EIP712::typesFromJson(Json::parse("[]")), EIP712::TypedDataError);
    EXPECT_THROW(EIP712::typesFromJson(Json::parse(R"({"A": [{"name": "x"}]})")), EIP712::TypedDataError);
    EXPECT_THROW(EIP712::typesFromJson(Json::parse(R"({"A": {"name": "x"}})")), EIP712::TypedDataError);
    // A struct with an empty field list is valid and keeps its entry, hence the count of two.
    auto types = EIP712::typesFromJson(Json::parse(R"({"A": [{"name": "x", "type": "uint8"}], "B": []})"));
    EXPECT_EQ(types.size(), 2u);
    EXPECT_EQ(types["A"], (std::vector<EIP712::Field>{{"x", "uint8"}}));
}
