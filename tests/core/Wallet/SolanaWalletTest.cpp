// The Solana engine's reading of base-unit amount texts.
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;

TEST(SolanaWallet, IntegerReadsBaseUnitTexts)
{
    struct Case {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"1", 1},
        {"1000000", 1'000'000},
        {"1e6", 1'000'000},
        {"2.5e6", 2'500'000},
        {"+7", 7},
        {"18446744073709551615", UINT64_MAX}, // exact, where a double would round up
        {"9007199254740993", 9'007'199'254'740'993},
        {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(SolanaWallet::integer(c.text), c.value) << c.text;
}

TEST(SolanaWallet, IntegerRefusesWhatWouldSendAnAmountNeverGiven)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        // Zero and unreadable text are refused rather than turned into one base unit.
        {"0", "Invalid amount."},
        {"0.0", "Invalid amount."},
        {"-0", "Invalid amount."},
        {"", "Invalid amount."},
        {"abc", "Invalid amount."},
        {" 5", "Invalid amount."},
        {"5 ", "Invalid amount."},
        {"1,5", "Invalid amount."},
        {"0x10", "Invalid amount."},
        {"+-1", "Invalid amount."},
        {"--1", "Invalid amount."},
        {"0.5", "RangeError"},
        {"-1", "RangeError"},
        {"NaN", "RangeError"},
        {"Infinity", "RangeError"},
        {"18446744073709551616", "RangeError"},
        {"1.8446744073709552e19", "RangeError"},
        {"1e400", "RangeError"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(SolanaWallet::integer(c.text), WalletError) << c.text;
        EXPECT_EQ(errorOf([&] { SolanaWallet::integer(c.text); }), c.error) << c.text;
    }
}
