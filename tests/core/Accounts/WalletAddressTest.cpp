// The one rule by which wallet addresses are the same: hex addresses in any case and with or
// without "0x", Base58 keys exactly, white space at the ends never counting.
#include <gtest/gtest.h>

#include <string>

#include "Accounts/WalletAddress.hpp"

using namespace kovra;

namespace {

// The same 20-byte address in mixed case here and in lower case below. The expected values in the
// tables are built from these, so the two must stay equal but for the case of their letters.
const std::string checksummed = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
const std::string lowered = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
// Mixed case on purpose: lowering this text would give a different string, so a rule that folded
// the case of all input would fail the Base58 rows.
const std::string solana = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

} // namespace

// Checks the text that two addresses are compared by. A hex address comes out as "0x" and
// lower-case digits, whatever form it went in as. Text that fits neither form is trimmed but
// otherwise returned as it is, so "0xZZ" keeps its capitals. The 39-digit row drops "0x" and the
// first digit with substr(3), and gets no prefix added.
TEST(WalletAddress, ComparableText)
{
    struct Case {
        const char* name;
        std::string address;
        std::string comparable;
    };
    const Case cases[] = {
        {"EIP-55", checksummed, lowered},
        {"lower case", lowered, lowered},
        {"upper case", "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266", lowered},
        {"upper-case prefix", "0XF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266", lowered},
        {"without 0x", "f39Fd6e51aad88F6F4ce6aB8827279cffFb92266", lowered},
        {"blanks and line breaks", " \t" + checksummed + "\r\n", lowered},
        {"Unicode spaces", "\u00a0" + checksummed + "\u3000", lowered},
        {"Base58 keeps its case", solana, solana},
        {"Base58 trimmed", "\n" + solana + " ", solana},
        {"39 digits without 0x are no EVM address", lowered.substr(3), lowered.substr(3)},
        {"not hex after 0x", "0xZZ", "0xZZ"},
        {"only 0x", "0x", "0x"},
        {"blank", " \t\n", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WalletAddress::comparable(c.address), c.comparable) << c.name;
}

// Two blank texts have equal comparable forms, yet they are not the same wallet: an empty form
// matches nothing, not even itself. The "one digit off" row keeps 41 characters and turns the last
// digit from 6 to 7.
TEST(WalletAddress, Same)
{
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"itself", checksummed, checksummed, true},
        {"EIP-55 and lower case", checksummed, lowered, true},
        {"with and without 0x", checksummed, lowered.substr(2), true},
        {"upper-case prefix", "0X" + lowered.substr(2), checksummed, true},
        {"trimmed", " " + checksummed + "\n", "\t" + lowered, true},
        {"another address", checksummed, "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", false},
        {"one digit off", lowered, lowered.substr(0, 41) + "7", false},
        {"Base58 exactly", solana, " " + solana, true},
        {"Base58 in another case is another key", solana, "9wzdxwbbmkg8ztbnmquxvqrayrzzdsgydlvl9zytawwm", false},
        {"Base58 against hex", solana, lowered, false},
        {"empty names nothing", "", "", false},
        {"blank names nothing", " ", "\n", false},
        {"blank and an address", "", lowered, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WalletAddress::same(c.a, c.b), c.same) << c.name;
        // Swapping the arguments must not change the answer, which matters for rows such as a
        // blank against an address.
        EXPECT_EQ(WalletAddress::same(c.b, c.a), c.same) << c.name << " (turned round)";
    }
}
