/*
 * Checks how EVM and Solana accounts come out of a recovery phrase with an index, or out of an
 * imported private key. Accounts::evm and Accounts::solana are overloaded for both routes, and the
 * tests require that importing a derived key gives back an equal account. Other tests cover the
 * accepted spellings of key texts, the index range, the checksum casing of addresses, and errors
 * that must not carry key digits. Expected values come from a fixture file and from constants in
 * the tests.
 */
#include <gtest/gtest.h>

#include "Encoding/Base58.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/HDKey.hpp"
#include "Keys/Secp256k1.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::unhex;

namespace {

// 32 bytes of 0x46. The repetition matters in KeyTextsStayOutOfErrors, which searches messages for
// a piece of it.
const std::string keyHex = "4646464646464646464646464646464646464646464646464646464646464646";
const std::string keyAddress = "0x9d8A62f656a8d1615C1294fd71e9CFb3E4855A4F";

} // namespace

TEST(Accounts, MatchEthersAndWeb3)
{
    auto accounts = fixture("keys/accounts.json")["accounts"];
    ASSERT_EQ(accounts.size(), 50u);
    for (const auto& a : accounts) {
        std::string phrase = a["phrase"];
        int64_t index = a["index"];
        auto evm = Accounts::evm(phrase, index);
        EXPECT_EQ(evm.privateKey.reveal(), a["evm"]["privateKey"]) << phrase;
        EXPECT_EQ(evm.address, a["evm"]["address"]);
        auto solana = Accounts::solana(phrase, index);
        EXPECT_EQ(solana.privateKey.reveal(), a["solana"]["privateKey"]);
        EXPECT_EQ(solana.publicKey, a["solana"]["publicKey"]);
        // Feeds the printed key back in: importing it must rebuild the whole account, public key
        // included, without the phrase.
        EXPECT_EQ(Accounts::solana(solana.privateKey.reveal()), solana);
        EXPECT_EQ(Accounts::evm(evm.privateKey.reveal()), evm);
    }
}

TEST(Accounts, EvmKeyTextForms)
{
    // Blanks around the key are trimmed, including the no-break and the ideographic space; the
    // "0x" prefix is optional.
    for (std::string text : {keyHex, "0x" + keyHex, " \t0x" + keyHex + "  ", "\u00a0" + keyHex + "\u3000"}) {
        auto account = Accounts::evm(std::string_view(text));
        EXPECT_EQ(account.privateKey.reveal(), "0x" + keyHex);
        EXPECT_EQ(account.address, keyAddress);
        // The same address in lower case, without the checksum casing that address carries.
        EXPECT_EQ(account.ulvarAddress(), "0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f");
    }
    // Capital hex digits are accepted and the key is printed back in lower case. Only the prefix
    // has to be a small "0x".
    auto upper = Accounts::evm(std::string_view("0xABCDEFabcdef0000000000000000000000000000000000000000000000000001"));
    EXPECT_EQ(upper.privateKey.reveal(), "0xabcdefabcdef0000000000000000000000000000000000000000000000000001");

    // In turn: a line break, a capital prefix, 31 bytes, 33 bytes, an odd digit count, nothing, a
    // bare prefix, and letters that are not hex.
    for (std::string text : {keyHex + "\n", "0X" + keyHex, keyHex.substr(2), keyHex + "46", keyHex.substr(1), std::string(),
                             std::string("0x"), "0x" + keyHex.substr(0, 62) + "zz"}) {
        EXPECT_THROW(Accounts::evm(std::string_view(text)), Accounts::AccountError) << text;
    }
    // Both texts are well-formed 32-byte hex, so they pass the text check and fail as keys. A
    // secp256k1 key lies between 1 and the group order minus 1; these are 0 and the order itself.
    EXPECT_THROW(Accounts::evm(std::string_view(std::string(64, '0'))), Secp256k1::KeyError);
    EXPECT_THROW(Accounts::evm(std::string_view("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141")),
                 Secp256k1::KeyError);
}

TEST(Accounts, KeyTextsStayOutOfErrors)
{
    try {
        Accounts::evm(std::string_view(keyHex + "00"));
        FAIL();
    } catch (const std::exception& error) {
        // The key is 46 repeated, so a copied run of five digits or more would contain 4646
        // wherever it began.
        EXPECT_EQ(std::string(error.what()).find("4646"), std::string::npos);
    }
}

TEST(Accounts, EvmIndexOutOfRange)
{
    const std::string phrase = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    EXPECT_EQ(Accounts::evm(phrase, 0).address, "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    // The index is 64 bits wide so that these values arrive unchanged. Cut to 32 bits, −1 would be
    // 0xFFFFFFFF, and both 2^31 and −2^31 would be 0x80000000, which is a hardened index.
    for (int64_t index : {int64_t{-1}, int64_t{2147483648}, int64_t{-2147483648}}) {
        try {
            Accounts::evm(phrase, index);
            ADD_FAILURE() << index;
        } catch (const HDKey::PathError& error) {
            // The error names the path with the index as the caller gave it.
            EXPECT_EQ(error.path(), "m/44'/60'/0'/0/" + std::to_string(index));
        }
    }
    EXPECT_NO_THROW(Accounts::evm(phrase, 2147483647));
    EXPECT_THROW(Accounts::solana(phrase, -1), Accounts::AccountError);
    // The low 32 bits of 2^32 are zero, so a narrowing before the range check would quietly return
    // account 0.
    EXPECT_THROW(Accounts::solana(phrase, int64_t{1} << 32), Accounts::AccountError);
}

TEST(Accounts, SolanaKeyTexts)
{
    // A BytesView passes the raw 32-byte seed, while a string_view passes Base58 text of the
    // 64-byte secret key.
    auto account = Accounts::solana(BytesView(unhex(keyHex)));
    auto secret = *Base58::decode(account.privateKey.reveal());
    ASSERT_EQ(secret.size(), 64u);
    // The second half of the secret key is the public key, so the account's public key must be its
    // Base58 text.
    EXPECT_EQ(Base58::encode(BytesView(secret).subspan(32)), account.publicKey);

    EXPECT_EQ(Accounts::solana(std::string_view(" " + std::string(account.privateKey.reveal()) + "\t")), account);
    EXPECT_THROW(Accounts::solana(std::string_view(std::string(account.privateKey.reveal()) + "\n")), Accounts::AccountError);
    Bytes tampered = secret;
    // Byte 40 lies in the public half. The seed is unchanged, but the two halves no longer belong
    // together and the key is refused.
    tampered[40] ^= 1;
    EXPECT_THROW(Accounts::solana(std::string_view(Base58::encode(tampered))), Accounts::AccountError);
    EXPECT_THROW(Accounts::solana(std::string_view(Base58::encode(BytesView(secret).first(32)))), Accounts::AccountError);
    // These are the four characters that the Base58 alphabet leaves out.
    EXPECT_THROW(Accounts::solana(std::string_view("0OIl")), Accounts::AccountError);
    EXPECT_THROW(Accounts::solana(BytesView(Bytes(31, 1))), Accounts::AccountError);
}

TEST(Accounts, ChecksumsOfTheStandard)
{
    // The examples of EIP-55.
    for (std::string address : {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
                                "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
                                "0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
                                "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26"}) {
        std::string lower = address, upper = address;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Starts after the prefix, because "0X" is not accepted in an address.
        for (std::size_t i = 2; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
        // The result depends on the digits alone: right casing, lower case, upper case and a
        // missing prefix all give the same text with "0x".
        EXPECT_EQ(Accounts::checksum(address), address);
        EXPECT_EQ(Accounts::checksum(lower), address);
        EXPECT_EQ(Accounts::checksum(upper), address);
        EXPECT_EQ(Accounts::checksum(lower.substr(2)), address);
        EXPECT_TRUE(Accounts::isEVMAddress(address));
        EXPECT_TRUE(Accounts::isEVMAddress(lower));
        EXPECT_TRUE(Accounts::isEVMAddress(upper));
        EXPECT_TRUE(Accounts::isEVMAddress(upper.substr(2)));
    }
    EXPECT_EQ(Accounts::address(Secp256k1::publicKey(unhex(keyHex), false)), keyAddress);
}

TEST(Accounts, AddressTest)
{
    // Letters of one case carry no checksum and pass; mixed case must match the checksum exactly.
    // The first refused text differs from the accepted one above it only in its last letter, and
    // the second only in its first letter. The digits-only address has no casing to check. The
    // other refusals are a capital prefix, 38 and 41 digits, a "g", and empty text.
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed", true},
        {"0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", true},
        {"5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", true},
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", true},
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD", false},
        {"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", false},
        {"0X5aaeb6053f3e94c9b9a09f33669435e7ef1beaed", false},
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1bea", false},
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed0", false},
        {"0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg", false},
        {"0x1234567890123456789012345678901234567890", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Accounts::isEVMAddress(c.text), c.valid) << c.text;
}
