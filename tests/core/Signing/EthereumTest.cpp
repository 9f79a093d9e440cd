/*
 * Checks Ethereum transaction signing, personal messages and ERC-20 call data, without a node.
 * Recorded fixtures cover many transactions and messages, while one fixed example transaction is
 * altered field by field to pin the byte layout, the width of v and the accepted recipient forms.
 * Signing the same input must give the same bytes, which lets whole results be compared. Error
 * tests also fix which check comes first when several inputs are bad.
 */
#include <gtest/gtest.h>

#include "Crypto/Hashes.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Signing/Ethereum.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

// The fixture keeps quantities as text, since they may not fit in 64 bits. The text must be a
// valid number, because the parse result is dereferenced unchecked.
UIntBytes number(const nlohmann::json& text) { return *UIntBytes::fromText(text.get<std::string>()); }
// Drops the first two characters without looking, so the text has to start with "0x".
Bytes prefixedHex(const std::string& text) { return unhex(std::string_view(text).substr(2)); }

Ethereum::Transaction fromFixture(const nlohmann::json& c)
{
    Ethereum::Transaction tx;
    tx.chainId = std::stoull(c["chainId"].get<std::string>());
    tx.nonce = std::stoull(c["nonce"].get<std::string>());
    tx.gasLimit = number(c["gasLimit"]);
    tx.to = c["to"];
    tx.value = number(c["value"]);
    tx.data = prefixedHex(c["data"]);
    // Type 0 carries a single gas price; each other type in the fixture is read as EIP-1559, with
    // the fee cap first and the priority fee second.
    if (c["type"] == 0) tx.fees = Ethereum::Transaction::Legacy{number(c["gasPrice"])};
    else tx.fees = Ethereum::Transaction::EIP1559{number(c["maxFeePerGas"]), number(c["maxPriorityFeePerGas"])};
    return tx;
}

const Bytes exampleKey = unhex("4646464646464646464646464646464646464646464646464646464646464646");

// The worked example of EIP-155: with the key above, its signed form is published in the standard.
Ethereum::Transaction exampleTransaction()
{
    Ethereum::Transaction tx;
    tx.chainId = 1;
    tx.nonce = 9;
    tx.gasLimit = UIntBytes(21000);
    tx.to = "0x3535353535353535353535353535353535353535";
    tx.value = *UIntBytes::fromText("1000000000000000000");
    tx.fees = Ethereum::Transaction::Legacy{*UIntBytes::fromText("20000000000")};
    return tx;
}

// Catches SigningError alone; another exception, such as a KeyError, passes through and fails the
// test. If nothing is thrown, a placeholder is returned after the failure is recorded.
template <typename F>
Ethereum::SigningError signingErrorOf(F&& call)
{
    try {
        call();
    } catch (const Ethereum::SigningError& error) {
        return error;
    }
    ADD_FAILURE() << "no SigningError";
    return Ethereum::SigningError::invalidHex("none");
}

} // namespace

TEST(Ethereum, EIP155Example)
{
    auto signed_ = Ethereum::sign(exampleTransaction(), exampleKey);
    // After the to, value and empty data fields comes v as 25, which is 37 = 2·1 + 35 + 0 for
    // chain 1 and recovery id 0.
    EXPECT_EQ(signed_.raw,
              "0xf86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a76400008025a028ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb703304b3800ccf555c9f3dc64214b297fb1966a3b6d83");
    // The hash covers the signed bytes, signature included.
    EXPECT_EQ(signed_.hash, "0x" + hexOf(Hashes::keccak256(prefixedHex(signed_.raw))));
    EXPECT_EQ(Ethereum::sign(exampleTransaction(), exampleKey), signed_);
}

TEST(Ethereum, MatchesEthersOnRandomTransactions)
{
    auto cases = fixture("signing/evm-transactions.json")["cases"];
    ASSERT_EQ(cases.size(), 101u);
    int leadingZeros = 0;
    for (const auto& c : cases) {
        auto signed_ = Ethereum::sign(fromFixture(c), prefixedHex(c["privateKey"]));
        EXPECT_EQ(signed_.raw, c["raw"]) << c["note"];
        EXPECT_EQ(signed_.hash, c["hash"]) << c["note"];
        // Counts the cases with a special note; the total of 5 below keeps them from dropping out
        // of the fixture unnoticed.
        if (c["note"] != "random") ++leadingZeros;
    }
    EXPECT_EQ(leadingZeros, 5);
}

TEST(Ethereum, TypeTwoLayout)
{
    Ethereum::Transaction tx = exampleTransaction();
    // Zero is written as an empty string, 80 in RLP, and not as a 00 byte.
    tx.nonce = 0;
    tx.fees = Ethereum::Transaction::EIP1559{UIntBytes(100), UIntBytes(2)};
    std::string raw = Ethereum::sign(tx, exampleKey).raw;
    // 0x02, list header, then chainId 01, nonce 80, priority 02, cap 64, gas 825208, to, value,
    // data 80, access list c0, y-parity, r, s.
    EXPECT_EQ(raw.substr(0, 6), "0x02f8");
    // Skips the length byte at offset 6 and stops before the signature. The priority fee 2 comes
    // before the cap 100 (64 in hex), the reverse of the order in the struct above.
    EXPECT_EQ(raw.substr(8, 78), "01800264825208943535353535353535353535353535353535353535880de0b6b3a764000080c0");
}

TEST(Ethereum, LargeChainIdsGetAWiderV)
{
    // v = 2·chainId + 35 + recovery id needs a ninth byte here: 0x02 0000000000000021 (+ id).
    Ethereum::Transaction tx = exampleTransaction();
    // 2·(2^64 - 1) + 35 is 2^65 + 33, which would wrap in 64-bit arithmetic. In the bytes searched
    // for, 89 announces nine bytes and a0 starts r.
    tx.chainId = UINT64_MAX;
    std::string raw = Ethereum::sign(tx, exampleKey).raw;
    EXPECT_TRUE(raw.find("89020000000000000021a0") != std::string::npos
                || raw.find("89020000000000000022a0") != std::string::npos)
        << raw;
}

// An upper-case prefix and a missing prefix both give the same signed transaction as the usual
// form.
TEST(Ethereum, RecipientForms)
{
    Ethereum::Transaction tx = exampleTransaction();
    tx.to = "0X3535353535353535353535353535353535353535";
    EXPECT_EQ(Ethereum::sign(tx, exampleKey), Ethereum::sign(exampleTransaction(), exampleKey));
    tx.to = "3535353535353535353535353535353535353535";
    EXPECT_EQ(Ethereum::sign(tx, exampleKey), Ethereum::sign(exampleTransaction(), exampleKey));

    for (std::string to : {std::string(), std::string("0x"), "0x" + std::string(39, '3'), "0x" + std::string(41, '3'),
                           "0x" + std::string(38, '3') + "zz", " 0x" + std::string(40, '3'), "0x0x" + std::string(38, '3')}) {
        // The last form, "0x0x…", still has 40 characters once one prefix is removed, so only the
        // digit check can refuse it.
        tx.to = to;
        auto error = signingErrorOf([&] { Ethereum::sign(tx, Bytes(32, 0)); }); // the address is checked before the key
        EXPECT_EQ(error.kind(), Ethereum::SigningError::Kind::invalidAddress);
        EXPECT_EQ(error.payload(), to);
    }
    tx = exampleTransaction();
    // The address is valid now, so the key is reached: a zero scalar and a 31-byte key are both
    // refused, with a KeyError.
    EXPECT_THROW(Ethereum::sign(tx, Bytes(32, 0)), Secp256k1::KeyError);
    EXPECT_THROW(Ethereum::sign(tx, Bytes(31, 1)), Secp256k1::KeyError);
}

TEST(Ethereum, PersonalMessagesMatchEthers)
{
    auto cases = fixture("signing/personal-messages.json")["cases"];
    ASSERT_EQ(cases.size(), 10u);
    for (const auto& c : cases) {
        std::string message = c["message"];
        Bytes key = prefixedHex(c["privateKey"]);
        EXPECT_EQ("0x" + hexOf(Ethereum::personalMessageHash(asBytes(message))), c["hash"]) << message;
        EXPECT_EQ(Ethereum::signMessage(message, key), c["signature"]) << message;
        // 65 signature bytes make 130 hex digits, plus "0x".
        EXPECT_EQ(Ethereum::signMessage(message, key).size(), 132u);
    }
    // The empty message: the 26 prefix bytes and the digit 0.
    EXPECT_EQ(Ethereum::personalMessageHash({}), Hashes::keccak256(asBytes("\x19" "Ethereum Signed Message:\n0")));
    // Byte length, not characters: "é" is two bytes.
    EXPECT_EQ(Ethereum::personalMessageHash(asBytes("\u00e9")), Hashes::keccak256(asBytes("\x19" "Ethereum Signed Message:\n2\u00e9")));
    EXPECT_THROW(Ethereum::signMessage("x", Bytes(32, 0)), Secp256k1::KeyError);
}

TEST(Ethereum, ERC20TransferData)
{
    std::string to = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
    auto data = Ethereum::erc20TransferData(to, UIntBytes(1000));
    EXPECT_EQ(hexOf(data), "a9059cbb0000000000000000000000005aaeb6053f3e94c9b9a09f33669435e7ef1beaed"
                           "00000000000000000000000000000000000000000000000000000000000003e8");
    auto max = UIntBytes::fromBigEndian(Bytes(32, 0xff));
    // The amount starts at digit 72: 8 digits of selector and 64 of padded address.
    EXPECT_EQ(hexOf(Ethereum::erc20TransferData(to, max)).substr(72), std::string(64, 'f'));
    // 33 bytes with a leading 1 are 2^256, one more than fits.
    Bytes tooBig(33, 0);
    tooBig[0] = 1;
    // The amount error is expected for the bad recipient too, so the amount is checked before the
    // address.
    for (std::string recipient : {to, std::string("bad")}) {
        auto error = signingErrorOf([&] { Ethereum::erc20TransferData(recipient, UIntBytes::fromBigEndian(tooBig)); });
        EXPECT_EQ(error.kind(), Ethereum::SigningError::Kind::invalidHex);
        EXPECT_EQ(error.payload(), "amount exceeds uint256");
    }
    EXPECT_EQ(signingErrorOf([] { Ethereum::erc20TransferData("0x12", UIntBytes(1)); }).kind(),
              Ethereum::SigningError::Kind::invalidAddress);
    EXPECT_EQ(hexOf(Ethereum::addressBytes("0X" + to.substr(2))), "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed");
}
