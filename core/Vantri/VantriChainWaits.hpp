#pragma once
// The deposit engine's chain operations around its signer: loose quantities, allowance and balance
// reads through "eth_call", pointing the signer at a quote's chain, sending with a buffered gas
// estimate, and the three polling waits (broadcast, allowance, swap). The waits poll a fixed number
// of attempts with a fixed pause, pause only through Waits, and count a failed read as no answer
// yet. Blocking; called from the run's worker one at a time.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriLocalWallet.hpp"

namespace kovra::VantriNewPosition {

// A wait that ran out after a send: the transaction may still be mined, so the run reports it
// pending (with its hash), never failed. The sentence is the wait's own.
class StillPending : public Failure {
public:
    StillPending(std::string sentence, std::string transaction) : Failure(std::move(sentence)), hash(std::move(transaction)) {}
    std::string hash;
};

// The one pause of every wait: the run's cancellable sleep (a test's recorded instant one).
struct Waits {
    std::function<void(double seconds)> pause;
};

// A JSON-RPC quantity or an integer (number or text); anything unreadable is 0.
BigUInt bigint(const Json* value);

// The ERC-20 allowance owner → spender on the signer's current chain; maxUint for the native coin
// (no token, or isNative) without a request. Errors of the call pass.
BigUInt readAllowance(LocalWallet& wallet, const std::string& owner, const std::optional<TokenCfg>& token,
                      const std::string& spender);
BigUInt readTokenBalance(LocalWallet& wallet, const std::string& owner, const std::string& token);

// Makes the signer use the chain (a number, decimal text or "0x" text), adding the Ulvar network's
// endpoint (extraRpcs, by "0x" chain id) when the signer has none for it. Throws Failure "No network endpoint is configured for
// chain <as given>. Please try again later." otherwise.
void ensureChain(LocalWallet& wallet, const Json* chainId,
                 const std::map<std::string, std::string, std::less<>>& extraRpcs = addChainRpc());

// The transaction with the node's estimate plus its buffer as its gas limit. A failed estimate
// passes the node's reason and a null one fails.
TxParams withEstimatedGas(LocalWallet& wallet, const TxParams& transaction);
// Sends with the estimate plus its buffer as the gas limit (the caller's "gas" is replaced). A
// failed estimate passes the node's reason and a null one fails: nothing is signed with a guess.
std::string sendWithEstimatedGas(LocalWallet& wallet, const TxParams& transaction);

// Attempts of a wait: maxWait × 0.5 (2 s pauses) or maxWait ÷ 2.5 (the swap's), rounded up.
int broadcastAttempts(double maxWait);
int swapAttempts(double maxWait);

// Until the node knows the transaction or its receipt; then StillPending "Transaction was not
// broadcast by your wallet. Please try again." (the send may yet reach it).
void waitForBroadcast(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait);
// Until the allowance covers amountRaw (decimal or "0x" text). A failed approval receipt ends it at
// once ("Approval transaction failed on-chain."); running out says whether the approval was seen
// mined, as StillPending with the approval's hash when there is one. Returns at once for the native coin.
void waitForAllowance(LocalWallet& wallet, const std::string& owner, const std::optional<TokenCfg>& token,
                      const std::string& spender, const std::string& amountRaw, const std::optional<std::string>& approval,
                      const Waits& waits, double maxWait);
// True only when the transaction's receipt says it reverted ("0x0"): a receipt not there yet, or a
// read that fails, is no proof of failure, since the transaction may still be mined.
bool revertedOnChain(LocalWallet& wallet, const std::string& hash);
// Until the swap's receipt has status "0x1"; "0x0" fails at once; running out is StillPending.
void waitForSwap(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait);
// The same for an approval whose effect cannot be read as a rise (a reset to 0): "Approval
// transaction failed on-chain." at once, StillPending with the approval-pending sentence at the end.
void waitForApproval(LocalWallet& wallet, const std::string& hash, const Waits& waits, double maxWait);

} // namespace kovra::VantriNewPosition
