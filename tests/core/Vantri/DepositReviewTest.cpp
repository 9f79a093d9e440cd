// The review of a deposit's transactions as data: approvals and transfers read from the bytes
// signed, amounts in the token's units and symbol ("unlimited" for 2^256 − 1), the native value in
// the chain's coin, every address whole with its role, and the mark on an amount that is not the
// confirmed one.
#include <gtest/gtest.h>

#include "Keys/Accounts.hpp"
#include "Vantri/VantriDepositReview.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// Steps built by hand stand in for a deposit flow: call() and approve() fill in a transaction with
// its labels, and each test overrides what its case needs. The first test passes one step at a
// time through reviewOf() and compares the whole row, so an unexpected change in a field shows up.
// The second compares the rendered text of two steps, then the single-transaction question from
// feeReview(). The tests share only the constants below.
const std::string usdt = "0x55d398326f99059fF775485246999027B3197955";
// Expectations pass this address through Accounts::checksum. The token and treasury addresses are
// also compared as written, so they must keep their checksum casing.
const std::string router = "0x0000000000000000000000000000000000a00038";
const std::string treasury = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

BigUInt units(const std::string& digits)
{
    // The result is dereferenced unchecked, so the digits must be text that fromText() accepts.
    return *BigUInt::fromText(digits);
}

ReviewStep call(const std::string& to, std::string data, const std::string& value = "0x0")
{
    ReviewStep step;
    step.tx.to = to;
    step.tx.data = std::move(data);
    // The value stays text, since cases give it both as hex ("0x0") and as decimal ("1000").
    step.tx.value = Json(value);
    step.symbol = "USDT";
    step.decimals = 18;
    return step;
}

ReviewStep approve(const BigUInt& amount, std::optional<BigUInt> confirmed)
{
    // The amount goes only into the call data and moves stays unset, so the review has to decode
    // it from there.
    ReviewStep step = call(usdt, encodeCall("approve(address,uint256)", {Json(router), amount}));
    step.party = "router";
    // With nullopt there is nothing to compare with: the row expects no confirmed amount and no
    // mark.
    step.confirmed = std::move(confirmed);
    return step;
}

} // namespace

TEST(DepositReview, EachRowSaysWhatItMovesInTheTokensUnitsAndNamesEveryAddressWithItsRole)
{
    const BigUInt sixty = units("60000000000000000000");
    // At 6 decimals 25500000 reads as 25.5. The symbol comes from the step, not from the contract
    // address, which is still the USDT one.
    ReviewStep transfer = call(usdt, encodeCall("transfer(address,uint256)", {Json(treasury), units("25500000")}));
    transfer.party = "treasury";
    transfer.symbol = "USDC";
    transfer.decimals = 6;
    // A selector and one 32-byte zero word; the row is expected to show the selector alone.
    ReviewStep deposit = call(router, "0x0efe6a8b" + std::string(64, '0'));
    deposit.action = "Deposit into Ultra Safe";
    deposit.target = "router";
    deposit.moves = sixty;
    deposit.confirmed = sixty;
    ReviewStep native = call(router, "0x0efe6a8b", "0x8aafe8ce5b9ba1"); // 16,666,666,666,666,666 wei
    native.action = "Deposit into Brisel";
    native.target = "router";
    native.symbol = "BNB";
    // The amount moved is the transaction's own value, so moves stays unset.
    native.movesValue = true;
    native.confirmed = units("16666666666666666");
    ReviewStep undecoded = call(router, "0x0efe6a8b");
    undecoded.action = "Deposit into Brisel";
    undecoded.target = "router";
    // 4 USDT against 3 confirmed, so this row must carry the mark.
    undecoded.moves = units("4000000000000000000");
    undecoded.confirmed = units("3000000000000000000");
    // The flow's word never overrides the bytes: this approval is unlimited whatever it says.
    ReviewStep unlimited = approve(maxUint(), sixty);
    unlimited.moves = sixty;

    struct Case {
        std::string name;
        ReviewStep step;
        ReviewRow row;
    };
    const std::string token = Accounts::checksum(usdt), at = Accounts::checksum(router);
    // Rows are filled by position, so reordering ReviewRow's fields would shift these
    // expectations.
    const Case cases[] = {
        {"an approval", approve(sixty, sixty),
         {"Approve", "60 USDT", "", {{"spender (router)", at}, {"token", token}}, "", "", "60 USDT", false}},
        {"an unlimited approval", unlimited,
         {"Approve", "unlimited USDT", "", {{"spender (router)", at}, {"token", token}}, "", "", "60 USDT", true}},
        {"a reset", approve(BigUInt(), std::nullopt),
         {"Reset approval", "0 USDT", "", {{"spender (router)", at}, {"token", token}}, "", "", "", false}},
        {"a transfer", transfer,
         {"Transfer", "25.5 USDC", "", {{"treasury", treasury}, {"token", token}}, "", "", "", false}},
        {"a deposit of the token", deposit,
         {"Deposit into Ultra Safe", "60 USDT", "", {{"router", at}}, "0x0efe6a8b", "", "60 USDT", false}},
        {"a deposit of the coin", native,
         {"Deposit into Brisel", "0.016666666666666666 BNB", "0.016666666666666666 BNB", {{"router", at}}, "0x0efe6a8b", "",
          "0.016666666666666666 BNB", false}},
        {"a deposit above the confirmed", undecoded,
         {"Deposit into Brisel", "4 USDT", "", {{"router", at}}, "0x0efe6a8b", "", "3 USDT", true}},
        {"an unknown call", call(router, "0x12345678"), {"Call", "", "", {{"contract", at}}, "0x12345678", "", "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewRow expected = c.row;
        // No fees are passed to reviewOf() below, so every case ends with this same line.
        expected.fee = "Network fee: cannot be estimated yet; it is shown to you before this transaction is signed.";
        const DepositReview review = reviewOf(56, {c.step});
        EXPECT_EQ("Review 1 transaction on BNB Chain (chain 56) before signing:", review.title);
        // Stops the test before rows[0] could be read from an empty list.
        ASSERT_EQ(1u, review.rows.size());
        EXPECT_EQ(expected, review.rows[0]);
    }
}

TEST(DepositReview, TheTextSaysTheSameAndTheFeeQuestionNamesItsChain)
{
    ReviewStep native = call(router, "0x0efe6a8b", "1000");
    // The text below still says ETH: on chain 1 a native amount takes the chain's coin, not this
    // symbol.
    native.symbol = "BNB";
    native.action = "Deposit into Brisel";
    native.target = "router";
    native.movesValue = true;
    // One wei under the 1000 sent, enough to set the mark.
    native.confirmed = BigUInt(999);
    // 21,000 gas × 5,000,000,000 wei = 105,000,000,000,000 wei, or 0.000105 of an 18-decimal coin.
    const NetworkFee fee{UIntBytes(21'000), UIntBytes(5'000'000'000)};
    // Fees pair with steps by position: the one fee given belongs to the approval, and the second
    // step falls back to the "cannot be estimated" line.
    EXPECT_EQ("Review 2 transactions on Ethereum (chain 1) before signing:\n"
              "1. Approve: unlimited USDT\n"
              "   Spender (router): " + Accounts::checksum(router) + "\n"
              "   Token: " + usdt + "\n"
              "   Not what you confirmed (6 USDT).\n"
              "   Network fee: up to 0.000105 ETH (21000 gas at up to 5 gwei per gas).\n"
              "2. Deposit into Brisel: 0.000000000000001 ETH\n"
              "   Router: " + Accounts::checksum(router) + "\n"
              "   Native value: 0.000000000000001 ETH\n"
              "   Function: 0x0efe6a8b\n"
              "   Not what you confirmed (0.000000000000000999 ETH).\n"
              "   Network fee: cannot be estimated yet; it is shown to you before this transaction is signed.",
              reviewOf(1, {approve(maxUint(), units("6000000000000000000")), native}, {fee}).text());
    // The same step and fee on chain 56 are now priced in BNB.
    const DepositReview asked = feeReview(56, native, fee);
    EXPECT_EQ("Sign this transaction on BNB Chain (chain 56)?", asked.title);
    ASSERT_EQ(1u, asked.rows.size());
    EXPECT_EQ("Network fee: up to 0.000105 BNB (21000 gas at up to 5 gwei per gas).", asked.rows[0].fee);
    // A chain without a known coin names the value in wei.
    EXPECT_EQ("1000 wei", reviewOf(4663, {native}).rows.at(0).value);
    // Without a known name, the chain is shown by its number alone.
    EXPECT_EQ("chain 4663", chainText(4663));
}
