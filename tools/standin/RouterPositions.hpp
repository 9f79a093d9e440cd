#pragma once
// What router deposits open at the portal. Each router deposit the portal records is noted in the
// wallet's book; once it has settled (the portal has had it for a while), the portfolio answers
// show it: a deposit into a strategy as a new active position of that strategy, its pools after
// the strategy's seeded ones in proportion, and a Brisel deposit as a larger vault holding. A
// withdrawal, once paid out, leaves the active positions' pools in proportion to their capital.
#include <string>

#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"

namespace kovra::standin {
class State;
}

namespace kovra::standin::RouterPositions {

// How long the portal has a recorded deposit before the portfolio counts it.
constexpr double settleSeconds = 20;
// Position ids of router deposits start here, clear of the seed's.
constexpr int64_t firstPositionId = 20001;
// The id of the ledger record that lists the Brisel vault holding among the positions.
constexpr const char* briselLedgerId = "ledger:brisel-seeker:1";

// Notes a recorded router deposit in the book ("routerDeposits": {"strategy", "usd", "chain",
// "at" (ISO time), "tx_hash"}). `strategy` is the portal's mode ("ultra_safe", "brisel_seeker"). A
// hash already noted is not noted again.
void note(Json& book, const std::string& strategy, double usd, const std::string& chain, const std::string& at,
          const std::string& hash);
// The same in the wallet's book, at the state's time now.
void note(State& state, const std::string& wallet, const std::string& strategy, double usd, const std::string& chain,
          const std::string& hash);
// The dollars of the settled Brisel deposits noted in the book that its deposit list does not hold
// (a transfer on the hub, a bridge order, the router's Brisel half, a collateral transfer to
// custody): what they add to the gross deposits.
double settledVaultDeposits(const Json& book, Clock::WallTime now);
// The wallet's book as the portfolio answers read it now: its positions with those of settled
// router deposits after them and the vault holding's ledger record last, the deposits not
// settled yet among its pending positions, its vault holding with settled Brisel deposits added,
// and the withdrawals paid out since taken from the positions a withdrawal draws on.
Json settledBook(State& state, const std::string& wallet);

// Notes a withdrawal paid out to the wallet ("deliveredWithdrawals": {"usd", "at"}): from then on
// the portfolio counts it as withdrawn.
void noteDelivered(Json& book, double usd, const std::string& at);
// The dollars of the withdrawals paid out since the seed.
double deliveredUsd(const Json& book);

} // namespace kovra::standin::RouterPositions
